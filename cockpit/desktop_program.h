#pragma once
// `qxcockpit` with a display: the cockpit in its own window (GTK 3 + WebKitGTK on X11), docked
// at a screen edge or floating as configured.

namespace qx {

// Opens the X11 display; false when there is none (the caller then runs headless).
bool OpenDesktopDisplay();

// After OpenDesktopDisplay: takes the single-instance lock, prepares the folders, starts the
// application and its window and runs until "Close", CloseApplication, SIGINT or SIGTERM. Exit
// codes as RunHeadlessCockpit.
int RunDesktopCockpit();

}  // namespace qx
