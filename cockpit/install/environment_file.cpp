/*
 * Reads and writes KEY=VALUE settings files in systemd's EnvironmentFile= form.
 * EnvironmentFilePath picks the file's location from XDG_CONFIG_HOME or HOME. ParseEnvironmentText
 * splits text into lines, skips blanks and comments, and turns each remaining line into a name and
 * an unquoted value through Trim, IsNameChar and ReadValue. ApplyEnvironmentFile puts the parsed
 * entries into the process environment without overriding variables that are already set.
 * CreateEnvironmentFile writes a file only when none exists.
 */
#include "environment_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qx {

namespace {

// Letters and '_' are allowed anywhere and digits only after the first character, so "2KEY" is
// refused.
bool IsNameChar(char c, bool first) {
  return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (!first && c >= '0' && c <= '9');
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  // A trailing '\r' is dropped too, so files with CRLF line ends parse like LF ones.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A value as systemd reads it: quoted (the quotes removed) or plain.
bool ReadValue(std::string_view raw, std::string& value) {
  value.clear();
  // An unquoted value is taken as it is, inner spaces and quotes included, and an empty value is
  // allowed.
  if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) {
    value = raw;
    return true;
  }
  const char quote = raw.front();
  // A lone quote, or a value whose last character differs from the opening quote, is refused.
  if (raw.size() < 2 || raw.back() != quote) return false;
  raw = raw.substr(1, raw.size() - 2);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Inside double quotes a backslash is dropped and the next character is taken literally, so
    // the inner text a\"b gives a"b; a backslash as the last inner character stays. Single quotes
    // have no escapes, and an unescaped inner quote of either kind refuses the line.
    if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size())
      ++i;
    else if (raw[i] == quote)
      return false;
    value += raw[i];
  }
  return true;
}

}  // namespace

std::string EnvironmentFilePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  // Only an absolute XDG_CONFIG_HOME is used. Without HOME the folder falls back to "/.config".
  if (config && *config == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && *home ? home : "") + "/.config";
  }
  return folder + "/qxcockpit/qxcockpit.env";
}

TEnvironmentEntries ParseEnvironmentText(std::string_view text) {
  TEnvironmentEntries entries;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // The last line needs no newline: when find returns npos, substr takes the rest of the text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    // Lines are trimmed first, so an indented "# x" is skipped as a comment too.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    const std::string_view name = Trim(line.substr(0, equals));
    bool valid = equals != std::string_view::npos && !name.empty();
    for (std::size_t i = 0; valid && i < name.size(); ++i)
      valid = IsNameChar(name[i], i == 0);
    std::string value;
    // A line without '=' makes valid false, so the short-circuit skips line.substr(equals + 1).
    if (!valid || !ReadValue(Trim(line.substr(equals + 1)), value))
      throw std::runtime_error("line " + std::to_string(lineNumber) +
                               " is not of the form NAME=VALUE");
    entries.emplace_back(std::string(name), std::move(value));
  }
  return entries;
}

void ApplyEnvironmentFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return;
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  }
  std::ostringstream text;
  text << in.rdbuf();
  TEnvironmentEntries entries;
  try {
    entries = ParseEnvironmentText(text.str());
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  for (const auto& [name, value] : entries)
    setenv(name.c_str(), value.c_str(), 0);
}

bool CreateEnvironmentFile(const std::string& path, const TEnvironmentEntries& entries,
                           std::string_view header) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // Only the innermost folder gets mode 0700, through mkdir; its parents come from
    // create_directories with default permissions.
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + folder.string() + ": " + std::strerror(errno));
  }
  // O_EXCL: an existing file (an administrator's edits) is never overwritten; 0600 from the
  // first byte, whatever the umask.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  }
  std::string text(header);
  for (const auto& [name, value] : entries)
    text += name + "=" + value + "\n";
  // errno is saved before close so that the message reports the write's own failure. A partial
  // write removes the file, leaving no truncated settings behind.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  close(fd);
  if (!written) {
    unlink(path.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
  return true;
}

}  // namespace qx
