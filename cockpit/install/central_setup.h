#pragma once
// qxcockpit setup-database --central: readies the shop's central CouchDB server for the shop
// overview, and may run any number of times (again with more presses). Each step looks first and
// changes only what is missing:
//   - the admin must log in as a server admin;
//   - "_users" when missing;
//   - "ostrel-shop", the registry of presses (central/central_security.h);
//   - the reading account "qxcockpit-overview" with the role "qxcockpit-reader" (given the role
//     when it exists without it);
//   - per press P (CentralPressPart of its id): the account "qxcockpit-press-P", a server admin on
//     every node (central_accounts.h; an existing one keeps its password, and a node that lacks
//     it gets the hash another node holds), "ostrel-jobs-P" and "ostrel-press-P"
//     (central_security.h), and its document "press-P" in "ostrel-shop".
// Before it changes anything it refuses a press id that gives no names, or the names of another
// press id (on the command line or registered in "ostrel-shop"), and a settings file it would
// write that is there already. A new account's password goes only into its settings file (mode
// 0600, never overwritten), written before the account is created and removed again when no
// node took the account: no password is lost, none is left for an account that does not exist.

#include <chrono>
#include <string>
#include <vector>

#include "database_setup.h"

namespace qx {

struct TCentralSetup {
  std::string centralURL;  // the server's root, as QXCOCKPIT_CENTRAL_URL gives it
  TServerAdmin admin;
  std::vector<std::string> pressIds;  // each press's "press_id" as configured
  std::string outFolder;              // where the new accounts' settings files go
  std::chrono::milliseconds loginWait = kNewAccountLoginWait;
};

inline constexpr const char* kCentralOverviewFileName = "qxcockpit-central-overview.env";
// "qxcockpit-central-press-<press>.env"
std::string CentralPressFileName(const std::string& pressPart);

// Raises std::runtime_error naming what failed; `report` receives one line per step. Passwords
// are never part of a report or an error.
void SetUpCentralServer(const TCentralSetup& setup, const TSetupReport& report);

}  // namespace qx
