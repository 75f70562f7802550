/*
 * Keeps a small file under XDG_RUNTIME_DIR that holds a page address with its secret token.
 * WritePageAddressFile checks that the qxcockpit folder belongs to this user and is closed to
 * others, then writes the address to a temporary file and renames it into place.
 * RemovePageAddressFile deletes the file only while it still holds the same address, and
 * AddressWithoutToken masks the token for logs.
 */
#include "page_address_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qx {

std::string PageAddressFilePath(const std::string& fileName) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute XDG_RUNTIME_DIR is accepted; otherwise the empty path tells callers to write
  // nothing.
  if (runtime == nullptr || *runtime != '/') return {};
  return std::string(runtime) + "/qxcockpit/" + fileName;
}

bool WritePageAddressFile(const std::string& address, std::string& error,
                          const std::string& fileName) {
  const std::string path = PageAddressFilePath(fileName);
  if (path.empty()) {
    error = "XDG_RUNTIME_DIR is not set";
    return false;
  }
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat info {};
  // EEXIST is accepted here, and the lstat check below decides whether an existing folder may be
  // used.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + std::strerror(errno);
    return false;
  }
  // A folder someone else made, or one others can enter, would show the token to them.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    error = folder + " is not a folder of this user closed to others";
    return false;
  }
  const std::string temporary = path + ".new";
  // A ".new" file left by an interrupted earlier write is removed so that O_EXCL can create it
  // afresh.
  unlink(temporary.c_str());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + temporary + ": " + std::strerror(errno);
    return false;
  }
  const std::string line = address + "\n";
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  // rename replaces the old file in one step, so a reader sees either the old address or the new
  // one, never a partial line.
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RemovePageAddressFile(const std::string& address, const std::string& fileName) {
  const std::string path = PageAddressFilePath(fileName);
  if (path.empty()) return;
  std::ifstream in(path);
  std::string line;
  // Only the first line is compared, after getline has dropped its newline.
  if (std::getline(in, line) && line == address) unlink(path.c_str());
}

std::string AddressWithoutToken(const std::string& address) {
  const std::size_t token = address.find("token=");
  if (token == std::string::npos) return address;
  // 6 is the length of "token=". Everything up to the next '&' or '#', or to the end, is masked,
  // so "a?token=abc&x=1" becomes "a?token=…&x=1".
  const std::size_t start = token + 6;
  const std::size_t end = address.find_first_of("&#", start);
  return address.substr(0, start) + "\u2026" +
         (end == std::string::npos ? std::string() : address.substr(end));
}

}  // namespace qx
