#pragma once
// What the programs that serve a page without a window share: the headless cockpit and the shop
// overview end their main loop on SIGINT and SIGTERM, and say their page address the same way.

#include <glib.h>

#include <string>

namespace qx {

// A GLib unix signal handler: quits the GMainLoop given as its data.
gboolean QuitMainLoopOnSignal(gpointer data);

// How a program names its page: "Cockpit page" / "the page address file" / "the page".
struct TServedPage {
  const char* label;     // the stdout line's start: "<label>: <address>"
  const char* fileName;  // the address file in $XDG_RUNTIME_DIR/qxcockpit/
  const char* what;      // "page", "overview": in the messages and the service status
};

// The page address on standard output, in the address file and to the service manager once the
// page is served. The journal can be read by other accounts (administrators, the adm group):
// there the address goes without its token, which only the file (mode 0600) holds.
void AnnouncePageAddress(const TServedPage& page, const std::string& address);

}  // namespace qx
