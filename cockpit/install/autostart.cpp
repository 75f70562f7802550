/*
 * Writes, reads and removes a freedesktop.org autostart entry under the user's configuration
 * folder. SetAutostart(true) finds the program to start, writes the entry to a ".new" file and
 * renames it over the entry, so the entry path never holds a partly written file;
 * SetAutostart(false) deletes the entry. IsAutostartOn only reads the entry back, line by line.
 */
#include "autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qx {

namespace fs = std::filesystem;

namespace {

std::string ConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only as an absolute path; otherwise HOME plus "/.config" is used, and
  // without HOME the result is "/.config".
  if (config && *config == '/') return config;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/.config";
}

// The Exec key's quoting of the freedesktop.org desktop entry format: a path with reserved
// characters goes in double quotes with ", `, $ and \ escaped.
std::string ExecArgument(const std::string& path) {
  // A path with none of these characters is written unquoted; for example, /usr/bin/qxcockpit
  // stays as it is.
  if (path.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos) return path;
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
    quoted += c;
  }
  return quoted + "\"";
}

// The program the entry starts: this one, but qxcockpit rather than the desktop program it hands
// over to (<prefix>/libexec/qxcockpit/qxcockpit-desktop, or beside it in a build folder).
fs::path ProgramToStart() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable /proc/self/exe, the bare name is written and left to the session's lookup.
  if (ec) return "qxcockpit";
  // For the desktop program a launcher is looked for: /opt/q/libexec/qxcockpit/qxcockpit-desktop
  // tries /opt/q/libexec/qxcockpit/qxcockpit, then /opt/q/bin/qxcockpit, else keeps itself.
  if (exe.filename() != "qxcockpit-desktop") return exe;
  for (const fs::path& launcher :
       {exe.parent_path() / "qxcockpit",
        exe.parent_path().parent_path().parent_path() / "bin" / "qxcockpit"}) {
    if (fs::is_regular_file(launcher, ec)) return launcher;
  }
  return exe;
}

}  // namespace

std::string AutostartEntryPath() {
  return ConfigFolder() + "/autostart/qxcockpit.desktop";
}

bool IsAutostartOn() {
  std::ifstream in(AutostartEntryPath());
  if (!in) return false;
  std::string line;
  while (std::getline(in, line))
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  return true;
}

void SetAutostart(bool on) {
  const fs::path path = AutostartEntryPath();
  std::error_code ec;
  if (!on) {
    // Removing an entry that is not there is no error, so switching off twice succeeds.
    fs::remove(path, ec);
    if (ec) throw std::runtime_error("cannot remove " + path.string() + ": " + ec.message());
    return;
  }
  const fs::path program = ProgramToStart();
  fs::create_directories(path.parent_path(), ec);
  // A sibling file renamed over the entry replaces it in one step on the same file system.
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=QXCockpit\n"
           "Comment=The press colour-control bar, started at login\n"
           "Exec="
        << ExecArgument(program.string())
        << "\n"
           "Icon=qxcockpit\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, path, ec);
  if (ec) throw std::runtime_error("cannot write " + path.string() + ": " + ec.message());
}

}  // namespace qx
