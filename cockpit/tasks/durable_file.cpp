#include "tasks/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qx {
namespace fs = std::filesystem;

namespace {

std::error_code ErrnoCode(int error) {
  return {error, std::generic_category()};
}

// fsync cannot be done on this file system (a pipe, some FUSE mounts): nothing to wait for.
bool CannotSync(int error) {
  return error == EINVAL || error == ENOTSUP;
}

// The copy being written: removed unless it was renamed into place.
class TPartFile {
 public:
  explicit TPartFile(fs::path path) : path_(std::move(path)) {}
  ~TPartFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TPartFile(const TPartFile&) = delete;
  TPartFile& operator=(const TPartFile&) = delete;

  bool Create() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  int Fd() const { return fd_; }
  // Close reports what the file system kept back until then (NFS, a full disk).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { kept_ = true; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
  bool kept_ = false;
};

class TSourceFile {
 public:
  explicit TSourceFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~TSourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Writes all of `size` bytes; false with errno set otherwise.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {  // no progress on a regular file: there is no room
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void CheckedSync(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw fs::filesystem_error("cannot open to sync", path, ErrnoCode(errno));
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && !CannotSync(error))
    throw fs::filesystem_error("cannot sync", path, ErrnoCode(error));
}

void SyncPath(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

namespace {

[[noreturn]] void FailWriting(const char* what, const fs::path& file) {
  throw EFileCopy(what, file, ErrnoCode(errno), false);
}

// The end of every durable write: the part synced and closed, renamed to `target`, the folder
// synced. A failing step leaves neither the part nor `target` behind.
void PutInPlace(TPartFile& part, const fs::path& target) {
  if (::fsync(part.Fd()) != 0 && !CannotSync(errno)) FailWriting("cannot sync", part.Path());
  if (!part.Close()) FailWriting("cannot write", part.Path());
  if (::rename(part.Path().c_str(), target.c_str()) != 0) FailWriting("cannot rename", target);
  part.Keep();
  try {
    CheckedSync(target.parent_path());
  } catch (const fs::filesystem_error& e) {
    // The name may not survive a power cut: the file counts as not written.
    ::unlink(target.c_str());
    throw EFileCopy("cannot sync", e.path1(), e.code(), false);
  }
}

}  // namespace

void CopyFileDurably(const fs::path& source, const fs::path& target) {
  TSourceFile in(source);
  if (in.Fd() < 0) throw EFileCopy("cannot open", source, ErrnoCode(errno), true);
  TPartFile part(target.string() + kPartSuffix);
  if (!part.Create()) FailWriting("cannot create", part.Path());
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    const ssize_t got = ::read(in.Fd(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EFileCopy("cannot read", source, ErrnoCode(errno), true);
    if (got == 0) break;
    if (!WriteAll(part.Fd(), buffer.data(), static_cast<std::size_t>(got)))
      FailWriting("cannot write", part.Path());
  }
  PutInPlace(part, target);
}

void WriteFileDurably(const fs::path& path, const std::string& text) {
  TPartFile part(path.string() + kPartSuffix);
  if (!part.Create()) FailWriting("cannot create", part.Path());
  if (!WriteAll(part.Fd(), text.data(), text.size())) FailWriting("cannot write", part.Path());
  PutInPlace(part, path);
}

}  // namespace qx
