#pragma once
// The installation's commands of qxcockpit:
//   qxcockpit setup-database [--admin USER]   the settings file and the database server
//   qxcockpit autostart on|off|status         the desktop bar's start at login
// Exit status: 0 done, 3 a step failed (named on `err`).

#include <iosfwd>
#include <string>

namespace qx {

// Creates the settings file (environment_file.h) when missing, then readies the server
// (database_setup.h). The admin's password comes from QXCOCKPIT_COUCHDB_ADMIN_PASSWORD, else
// from the first line of `in`.
int RunSetupDatabaseCommand(const std::string& adminUser, std::istream& in, std::ostream& out,
                            std::ostream& err);

// action: "on", "off" or "status".
int RunAutostartCommand(const std::string& action, std::ostream& out, std::ostream& err);

}  // namespace qx
