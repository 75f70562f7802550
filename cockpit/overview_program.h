#pragma once
// `qxcockpit overview [--port N] [--open]`: the shop overview, one tile per press publishing to
// the central server, its page served by the headless bridge.

namespace qx {

// Reads the central server's settings (QXCOCKPIT_CENTRAL_URL, QXCOCKPIT_CENTRAL_USER,
// QXCOCKPIT_CENTRAL_PASSWORD, QXCOCKPIT_OVERVIEW_STALE_AFTER), checks that the server answers
// and takes the account, serves the page and prints its address ("Overview page: …"), also into
// $XDG_RUNTIME_DIR/qxcockpit/overview-address; `open`: opens it in the desktop's browser. Runs
// until SIGINT or SIGTERM. 0 when ended, 3 when it cannot start (the reason on stderr).
int RunOverview(int port, bool open);

}  // namespace qx
