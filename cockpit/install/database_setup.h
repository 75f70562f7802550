#pragma once
// qxcockpit setup-database: readies a CouchDB server (Apache CouchDB 3.x, or pouchdb-server)
// for the cockpit, and may run any number of times. Each step looks first and changes only
// what is missing:
//   - the account logs in and is a server admin (the cockpit creates and drops its scans
//     database); created through the server's configuration when missing. An existing account
//     is never given a new password.
//   - on Apache CouchDB 2 and later the system databases "_users" and "_replicator";
//   - the databases "ostrel-central", "ostrel-commands" and "ostrel-cockpit-scans";
//   - in "ostrel-commands" the design document "commands" with the changes filter "by_app" that
//     the press-side programs otherwise install (an installed one is kept as it is).

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "couchdb/couch_settings.h"

namespace qx {

struct TServerAdmin {
  std::string user;  // empty: no admin credentials (a server without admins yet)
  std::string password;
};

using TSetupReport = std::function<void(const std::string&)>;

// How long a new account may take to log in: Apache CouchDB 3 replaces a new server admin's
// password by its hash in the background, and until then the login answers 401.
inline constexpr std::chrono::seconds kNewAccountLoginWait{30};

// The account existed with a password other than the one given.
class EAccountPasswordDiffers : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The account step alone: when it returns, the account logs in with settings.password as a
// server admin. Raises EAccountPasswordDiffers, or std::runtime_error naming what failed.
void EnsureDatabaseAccount(const TCouchSettings& settings, const TServerAdmin& admin,
                           const TSetupReport& report,
                           std::chrono::milliseconds loginWait = kNewAccountLoginWait);

// The databases and the design document, with the account of `settings`.
void EnsureCockpitDatabases(const TCouchSettings& settings, const TSetupReport& report);

// Both: runs the steps against settings.rootURL; `report` receives one line per step
// ("created ..." or "... is there already"). Raises std::runtime_error naming the step that
// failed. Passwords are never part of a report or an error.
void SetUpDatabaseServer(const TCouchSettings& settings, const TServerAdmin& admin,
                         const TSetupReport& report);

// Whether `user` logs in at rootURL as a server admin within `loginWait` (tried every 250 ms):
// Apache CouchDB 3 hashes a new admin's password in the background and refuses the login until
// then.
bool WaitForServerAdminLogin(const std::string& rootURL, const std::string& user,
                             const std::string& password, std::chrono::milliseconds loginWait);

// A new account's password: 24 letters and digits from the kernel's random source (about 143
// bits).
std::string NewAccountPassword();

// The filter "by_app" of the design document "commands": a command document's id begins with
// the name of the program it is addressed to and "_".
extern const char* const kCommandsByAppFilter;

}  // namespace qx
