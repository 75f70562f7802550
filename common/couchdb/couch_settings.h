#pragma once
// Where the database server is and who the programs are to it. Every value is a setting taken
// from the environment, with the installation's defaults:
//   QXCOCKPIT_COUCHDB_URL       root URL            (default http://127.0.0.1:5984/)
//   QXCOCKPIT_COUCHDB_USER      database account    (default ostrel)
//   QXCOCKPIT_COUCHDB_PASSWORD  its password        (default: the installation's built-in one)
//   QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD  password given to a new user created without one
//   QXCOCKPIT_COUCHDB_TIMEOUT   seconds the cockpit waits for an answer to a document request
//                               (default 15; views, replications and compactions wait 20 times
//                               as long); a value that is not a whole number of 1 to 3600 is
//                               taken as the default
//   QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP  1: plain http:// to another machine is allowed, with a
//                               warning (plain_http.h); otherwise it is refused
//   QXCOCKPIT_CENTRAL_USER      the account on the shop's central server this press's jobs are
//                               replicated to (the "central_url" of "config-cockpit")
//   QXCOCKPIT_CENTRAL_PASSWORD  its password (no default)

#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace qx {

struct TCouchSettings {
  std::string rootURL;
  std::string user;
  std::string password;
  std::string newUserPassword;
  std::chrono::seconds requestTimeout{15};
};

// Read once per call from the environment; never logged.
TCouchSettings CouchSettingsFromEnvironment();

// A setting of whole seconds from 1 to 3600; `fallback` when it is unset or anything else.
std::chrono::seconds SecondsFromEnvironment(const char* name, std::chrono::seconds fallback);

// The central server's account; empty texts when unset.
struct TCentralAccount {
  std::string user;
  std::string password;
};
// Read once per call from the environment (the settings file is applied to it at the start);
// never logged.
TCentralAccount CentralAccountFromEnvironment();

// The settings above that are secrets: programs the cockpit starts never inherit them.
inline constexpr std::array<std::string_view, 3> kSecretSettings = {
    "QXCOCKPIT_COUCHDB_PASSWORD", "QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD",
    "QXCOCKPIT_CENTRAL_PASSWORD"};

}  // namespace qx
