#pragma once
// `qxcockpit --headless`: the cockpit without a window, its page served by the headless bridge.

namespace qx {

// Exit codes of the cockpit modes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitAlreadyRunning = 2;  // another cockpit holds the single-instance lock
inline constexpr int kExitStartFailed = 3;     // database server unreachable, port taken, folders

// Takes the single-instance lock, prepares the folders, starts the bridge and the application,
// prints the page address on stdout and runs until "Close", CloseApplication, SIGINT or SIGTERM.
int RunHeadlessCockpit(int port);

}  // namespace qx
