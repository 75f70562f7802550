#pragma once
// The installation's commands of qxcockpit:
//   qxcockpit setup-database [--admin USER]   the settings file and the database server
//   qxcockpit setup-database --central --admin USER [--press ID]... [--out DIR]
//                                             the shop's central server (central_setup.h)
//   qxcockpit autostart on|off|status         the desktop bar's start at login
// Exit status: 0 done, 3 a step failed (named on `err`).

#include <iosfwd>
#include <string>
#include <vector>

namespace qx {

// Creates the settings file (environment_file.h) when missing, then readies the server
// (database_setup.h). The admin's password comes from QXCOCKPIT_COUCHDB_ADMIN_PASSWORD, else
// from the first line of `in`.
int RunSetupDatabaseCommand(const std::string& adminUser, std::istream& in, std::ostream& out,
                            std::ostream& err);

// The central server from QXCOCKPIT_CENTRAL_URL (refused when missing, holding an account, or
// plain http:// to another machine unless QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1); the admin's
// password as for the local setup. The new accounts' settings files go into `outFolder` (empty:
// the current folder).
int RunSetupCentralCommand(const std::string& adminUser, const std::vector<std::string>& pressIds,
                           const std::string& outFolder, std::istream& in, std::ostream& out,
                           std::ostream& err);

// action: "on", "off" or "status".
int RunAutostartCommand(const std::string& action, std::ostream& out, std::ostream& err);

}  // namespace qx
