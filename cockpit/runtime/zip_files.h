#pragma once
// Zip files (libzip, deflate): a folder into a zip file, and named texts into a zip in memory.
// Safe on any thread (each call has an archive of its own).

#include <string>
#include <utility>
#include <vector>

namespace qx {

// Zips every file and folder below `folder` into zipPath, which may lie inside it (it is not
// packed into itself). Raises std::runtime_error with libzip's reason.
void ZipFolder(const std::string& folder, const std::string& zipPath);

// One file of a zip made in memory: its name in the zip ("a/b.txt") and its bytes.
using TZipEntry = std::pair<std::string, std::string>;
// The bytes of a zip holding `entries` in their order (a later entry of the same name replaces
// the earlier). Raises std::runtime_error with libzip's reason.
std::string ZipBytes(const std::vector<TZipEntry>& entries);

}  // namespace qx
