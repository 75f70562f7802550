#include "desktop_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "runtime/platform_paths.h"

namespace qx {

std::string DesktopProgramPath() {
  for (const std::string& candidate : CompanionFileCandidates("qxcockpit-desktop")) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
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
