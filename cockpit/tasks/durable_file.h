#pragma once
// Writing a scan's file so that it is either complete and on the disk, or not there at all: every
// read, write, flush and sync is checked (a full disk shows up as a short write, a failed close or
// a failed fsync, never as a silently shorter file).

#include <filesystem>
#include <string>
#include <system_error>

namespace qx {

// A copy is written under this suffix and renamed into place once it is complete and synced.
inline constexpr const char* kPartSuffix = ".part";

// A copy that failed: on the file it names, with the errno as its code; Reading() when it was the
// source that could not be read (the target side was fine).
class EFileCopy : public std::filesystem::filesystem_error {
 public:
  EFileCopy(const std::string& what, const std::filesystem::path& file, std::error_code code,
            bool reading)
      : std::filesystem::filesystem_error(what, file, code), reading_(reading) {}
  bool Reading() const { return reading_; }

 private:
  bool reading_;
};

// Copies `source` (through a link) to `target` by way of `target` + ".part": checked read/write
// loop, fsync of the copy, rename into place (replacing `target`), fsync of its folder. Throws
// EFileCopy and leaves neither the part nor `target` behind when any step fails.
void CopyFileDurably(const std::filesystem::path& source, const std::filesystem::path& target);

// Writes `text` as the whole of `path` the same way (part file, checked writes, sync, rename,
// folder sync). Throws EFileCopy (a std::filesystem::filesystem_error), leaving nothing
// behind, on failure.
void WriteFileDurably(const std::filesystem::path& path, const std::string& text);

// fsync of a file or folder. Throws std::filesystem::filesystem_error when it fails, except where
// the file system cannot sync at all (it then gives no stronger promise anyway).
void CheckedSync(const std::filesystem::path& path);

// The same where a failure changes nothing that could be done about it (an entry removed for
// good, the folder a file was taken from): errors are ignored.
void SyncPath(const std::filesystem::path& path);

}  // namespace qx
