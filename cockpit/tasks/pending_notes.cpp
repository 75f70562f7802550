// Notes of pending entries: small files beside the pending folder's entries that say what was
// done for a scan already, so that a scan handled again after a kill does not do it twice.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tasks/pending_scans.h"

namespace qx {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotesFolder = "notes";

fs::path NotePath(const fs::path& entry, const std::string& name) {
  return entry.parent_path() / kNotesFolder / (entry.filename().string() + "." + name);
}

[[noreturn]] void RaiseErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The whole text written and synced, then renamed into place: a note is there complete or not.
void WriteDurably(const fs::path& path, const std::string& text) {
  const fs::path part = path.string() + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) RaiseErrno("cannot write " + part.string());
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(part.c_str());
      throw std::system_error(error, std::generic_category(), "cannot write " + part.string());
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(part.c_str());
    throw std::system_error(error, std::generic_category(), "cannot sync " + part.string());
  }
  fs::rename(part, path);
  SyncPath(path.parent_path());
}

}  // namespace

std::optional<std::string> TPendingClaim::Note(const std::string& name) const {
  std::ifstream in(NotePath(entry_, name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TPendingClaim::SetNote(const std::string& name, const std::string& value) {
  const fs::path path = NotePath(entry_, name);
  std::error_code ec;
  if (fs::create_directories(path.parent_path(), ec)) SyncPath(entry_.parent_path());
  if (ec) throw fs::filesystem_error("cannot create", path.parent_path(), ec);
  WriteDurably(path, value);
}

void RemoveNotes(const fs::path& entry) {
  std::error_code ec;
  const std::string prefix = entry.filename().string() + ".";
  const fs::path folder = entry.parent_path() / kNotesFolder;
  for (const auto& note : fs::directory_iterator(folder, ec))
    if (note.path().filename().string().starts_with(prefix)) fs::remove(note.path(), ec);
  fs::remove(folder, ec);  // only once empty: the pending folder holds nothing but entries then
}

void RemoveOrphanNotes(const fs::path& pendingFolder) {
  std::error_code ec;
  for (const auto& note : fs::directory_iterator(pendingFolder / kNotesFolder, ec)) {
    const std::string name = note.path().filename().string();
    // "<entry name>.<note name>": the entry's name is all but the last part.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !fs::exists(pendingFolder / name.substr(0, dot), ec))
      fs::remove(note.path(), ec);
  }
}

}  // namespace qx
