#pragma once
// Text files read as UTF-8 with a Windows-1252 fallback and written atomically, and the two
// encoding helpers the reader uses. Safe on any thread.

#include <string>
#include <string_view>

namespace qx {

// The whole file as UTF-8 text (a UTF-8 byte-order mark is dropped). Bytes that are not valid
// UTF-8 are read as Windows-1252, the code page of the instruments' Windows PCs. Any other
// failure raises std::runtime_error "Error reading file " + path + ": " + reason.
std::string ReadTextFile(const std::string& path);
// Writes text as UTF-8 without byte-order mark, replacing the file (through a temporary file in
// the same folder, so a failure leaves the old file whole). Raises std::runtime_error
// "Error writing file " + path + ": " + reason.
void WriteTextFile(const std::string& path, std::string_view text);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes as UTF-8 text.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace qx
