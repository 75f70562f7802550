/*
 * Reads and writes whole text files. The reader loads the bytes in binary mode and drops a UTF-8
 * byte-order mark. It keeps the bytes when IsValidUtf8 accepts them and otherwise passes them
 * through Windows1252ToUtf8, which uses iconv and falls back to AppendUtf8 for bytes iconv
 * rejects. The writer fills a fresh temporary file next to the target and renames it over the
 * target, so the target holds either the old or the new content. Every failure is rethrown with
 * the path in its message.
 */
#include "text/text_files.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qx {

// Walks one sequence at a time, the lead byte giving its length; a missing or malformed
// continuation byte ends the walk with false. An empty text is valid.
bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0, n = bytes.size();
  auto cont = [&](std::size_t k) {
    return k < n && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
  };
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
        return false;  // overlong, UTF-16 surrogates
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {
// Handles code points up to 0xFFFF only. Its one caller passes a single byte value, so at most two
// bytes are written.
void AppendUtf8(std::string& out, unsigned codepoint) {
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
  } else if (codepoint < 0x800) {
    out += static_cast<char>(0xC0 | (codepoint >> 6));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codepoint >> 12));
    out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  }
}
}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's failure
    throw std::runtime_error(std::string("cannot convert from Windows-1252: ") +
                             std::strerror(errno));
  std::string out;
  // Most Windows-1252 bytes become one or two UTF-8 bytes, so twice the input size usually avoids
  // regrowth.
  out.reserve(bytes.size() * 2);
  char buffer[4096];
  auto* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // iconv moves in and inLeft past what it converted and fills buffer. E2BIG only means the
    // buffer is full, so the loop appends what was written and calls again.
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (r == static_cast<std::size_t>(-1) && errno == EILSEQ) {
      // The five bytes Windows-1252 leaves undefined map to the C1 controls of the same value,
      // as Windows itself converts them.
      AppendUtf8(out, static_cast<unsigned char>(*in));
      ++in;
      --inLeft;
    } else if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      iconv_close(cd);
      throw std::runtime_error(std::string("cannot convert from Windows-1252: ") +
                               std::strerror(errno));
    }
  }
  iconv_close(cd);
  return out;
}

std::string ReadTextFile(const std::string& path) {
  std::string bytes;
  try {
    std::ifstream in(path, std::ios::binary);
    // Thrown inside the try so the catch below adds the path to the message.
    if (!in) throw std::runtime_error(std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("read failed");
    bytes = std::move(content).str();
  } catch (const std::exception& e) {
    throw std::runtime_error("Error reading file " + path + ": " + e.what());
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (IsValidUtf8(bytes)) return bytes;
  try {
    return Windows1252ToUtf8(bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error("Error reading file " + path + ": " + e.what());
  }
}

void WriteTextFile(const std::string& path, std::string_view text) {
  auto fail = [&](const std::string& reason) {
    throw std::runtime_error("Error writing file " + path + ": " + reason);
  };
  static std::atomic<unsigned> counter{0};
  // The process id plus a per-process counter keeps concurrent writers, whether threads or
  // processes, from picking the same temporary name. O_EXCL below turns a clash into an error
  // instead of a shared file.
  std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(std::strerror(errno));
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      // An interrupted write is retried; a short write advances p, and the loop writes the rest.
      if (errno == EINTR) continue;
      std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      fail(reason);
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // close can report a delayed write error, so it is checked before rename replaces the target. A
  // rename within one folder swaps the file atomically on POSIX.
  if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    fail(reason);
  }
}

}  // namespace qx
