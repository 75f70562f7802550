#include "desktop_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace qx {

namespace fs = std::filesystem;

std::string DesktopProgramPath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const fs::path& candidate :
       {exe.parent_path().parent_path() / "libexec" / "qxcockpit" / "qxcockpit-desktop",
        exe.parent_path() / "qxcockpit-desktop"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

void ExecDesktopProgram(char** argv) {
  const std::string program = DesktopProgramPath();
  if (program.empty()) {
    std::cerr << "qxcockpit: the desktop program qxcockpit-desktop is not installed" << std::endl;
    return;
  }
  execv(program.c_str(), argv);
  std::cerr << "qxcockpit: cannot start " << program << ": " << std::strerror(errno) << std::endl;
}

}  // namespace qx
