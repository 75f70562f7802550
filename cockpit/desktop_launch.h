#pragma once
// The desktop window lives in a program of its own, qxcockpit-desktop, so that the headless
// cockpit, the user service and the commands load neither GTK nor WebKitGTK (their libraries
// alone are over 30 MB resident). `qxcockpit` with a display hands over to it in the same
// process (exec: the same process id, arguments, environment and standard streams).

#include <string>

namespace qx {

// Beside an installed program: <prefix>/libexec/qxcockpit/qxcockpit-desktop; in a build
// folder: qxcockpit-desktop next to qxcockpit. Empty when there is none.
std::string DesktopProgramPath();

// Replaces this process with the desktop program; returns only when it could not (the reason
// on stderr).
void ExecDesktopProgram(char** argv);

}  // namespace qx
