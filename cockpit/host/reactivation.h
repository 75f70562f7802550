#pragma once
// The reactivation request: a cockpit started while another one runs asks the running one's
// main window to come to the front and ends. The request is an X11 ClientMessage of the type
// "_QXCOCKPIT_REACTIVATE" sent to the top-level windows with the cockpit's title; the main
// window answers it (TChromiumHostForm), any other window with that title ignores it, as X
// clients do with messages they do not know.

#include <cstdint>
#include <functional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace qx {

// The message type (an X atom name).
inline constexpr const char* kReactivateMessage = "_QXCOCKPIT_REACTIVATE";

// Sends the reactivation request to every top-level window titled `appTitle` on the display of
// $DISPLAY (shown or minimised; the window manager's client list, else the root's children).
// False when there is no display or no such window.
bool ReactivateWindow(const std::string& appTitle);

// Calls `onRequest` with the request's X server time on the GTK main thread whenever the
// realised toplevel `window` receives the reactivation request. The watch ends with the window.
void WatchReactivation(GtkWidget* window, std::function<void(std::uint32_t time)> onRequest);

}  // namespace qx
