#pragma once
// Stateless text, number and date helpers shared by the scan parsers, the conversions, the folder
// watcher, the command documents and the design documents. Safe on any thread.

#include <chrono>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

using DateTime = std::chrono::system_clock::time_point;

// A one-character text gets a leading "0" ("5" -> "05"); anything else is returned as it is.
std::string PadTwoDigits(std::string_view text);

// Instrument times such as "1:05:09 PM" become 24-hour "13:05:09"; texts without AM/PM are kept
// (trimmed). Any error gives "invalid-date".
std::string NormalizeTime(std::string_view text);

// "2023-10-16 ..." (three "-"-separated parts) gives "2023-10-16T"; "10/16/2023" (month/day/year;
// a bad date counts as today) gives "2023-10-16T"; other texts give "".
std::string NormalizeDate(std::string_view text);

// Local time as yyyy-mm-ddThh:nn:ss, or yyyy-mm-ddThh:nn:ss.zzz with withMilliseconds; no zone.
std::string DateTimeText(DateTime value, bool withMilliseconds = false);
std::string NowText(bool withMilliseconds = false);

// An ISO 8601 / XML date-time ("2023-10-16T13:05:09", optional fraction, optional "Z" or
// "+hh:mm"); a text without zone is local time. Raises std::invalid_argument naming the text.
DateTime ReadXmlTime(std::string_view text);

// Reads a number written with "," or "." as decimal separator, whatever the process locale:
// the first "," becomes "." and the text is read; when that fails, the first "." becomes "," and
// the text is read again, giving `fallback` when that fails too.
double ReadNumberTolerant(std::string_view text, double fallback);

// A number in the general form with 15 significant digits and "." as decimal separator:
// 1.5 -> "1.5", 100 -> "100", 0.00001 -> "0.00001", 0.000009 -> "9E-6", 1e20 -> "1E20"
// (fixed form for magnitudes from 0.00001 up to 15 integer digits, else scientific).
std::string PointNumberText(double value);

// True when text equals one of the candidates exactly (case-sensitive).
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> candidates);
bool IsOneOf(std::string_view text, std::span<const std::string> candidates);
// True when text begins with one of the prefixes.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);
bool StartsWithAny(std::string_view text, std::span<const std::string> prefixes);

// A text resource compiled into the program (see qx_add_resources in common/CMakeLists.txt),
// with every CR, LF and TAB removed. Raises std::out_of_range for an unknown name.
std::string ResourceText(std::string_view name);
// Used by the generated resource tables; a later registration of the same name replaces it.
void RegisterResource(std::string_view name, std::string_view text);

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

// ASCII whitespace trimmed from both ends.
std::string_view Trim(std::string_view text);
// ASCII letters in lower case; every other byte (UTF-8 included) unchanged.
std::string LowerAscii(std::string_view text);

}  // namespace qx
