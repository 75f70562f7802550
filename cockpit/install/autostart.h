#pragma once
// The desktop bar's start at login: the entry $XDG_CONFIG_HOME/autostart/qxcockpit.desktop
// (default ~/.config/autostart/), which desktop sessions start at login (freedesktop.org
// autostart). Switched by `qxcockpit autostart on|off` and the settings view.

#include <string>

namespace qx {

std::string AutostartEntryPath();

// true when the entry is there and not hidden.
bool IsAutostartOn();

// Writes the entry (starting this program's executable) or removes it. Raises
// std::runtime_error naming the file when it cannot be written or removed.
void SetAutostart(bool on);

}  // namespace qx
