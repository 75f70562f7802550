#pragma once
// The desktop program's GTK session: the X11 display and the GTK main loop, so the program's own
// code needs no GTK. Main thread only.

namespace qx {

// Opens the X11 display (docking uses X11 window properties) with the program name and icon
// "qxcockpit" and the application name "QXCockpit"; false when there is none.
bool OpenDesktopSession();

// While it lives, SIGINT and SIGTERM end RunDesktopSession.
class TDesktopSignals {
 public:
  TDesktopSignals();
  ~TDesktopSignals();
  TDesktopSignals(const TDesktopSignals&) = delete;
  TDesktopSignals& operator=(const TDesktopSignals&) = delete;

 private:
  unsigned sigint_ = 0;
  unsigned sigterm_ = 0;
};

// Runs the GTK main loop until QuitDesktopSession (or a signal TDesktopSignals watches).
void RunDesktopSession();
// Ends RunDesktopSession `delayMs` from now (at once when 0).
void QuitDesktopSession(unsigned delayMs = 0);

}  // namespace qx
