/*
 * Implements the setup-database, setup-database --central and autostart commands as functions that
 * receive their streams, report every failure on err and return exit status 3 for it. The local
 * setup runs in a fixed order: settings from the environment, the account's password, the admin,
 * the account on the server, the settings file, then the databases. The central setup gathers a
 * TCentralSetup from the environment and the arguments and passes it to SetUpCentralServer.
 * LogsIn, AccountPassword, CreateSettingsFile and ServerAdmin are the helpers behind these steps.
 */
#include "install_commands.h"

#include <cstdlib>
#include <filesystem>
#include <istream>
#include <ostream>

#include "autostart.h"
#include "central/central_url.h"
#include "central_setup.h"
#include "couchdb/http_connection.h"
#include "couchdb/plain_http.h"
#include "database_setup.h"
#include "environment_file.h"
#include "json/json.h"

namespace qx {

namespace {

constexpr int kExitFailed = 3;

// A plain login test on a connection without credentials. Unlike the admin check, it accepts any
// 200 answer, whatever roles the account has.
bool LogsIn(const TCouchSettings& settings) {
  std::string root = settings.rootURL;
  if (root.empty() || root.back() != '/') root += '/';
  JsonValue body = JsonValue::object();
  body["name"] = settings.user;
  body["password"] = settings.password;
  THttpConnection http("", "");
  return http.Perform("POST", root + "_session", PrintJson(body)).status == 200;
}

// The account's password. Without one in the environment (nor in a settings file): the
// installation's built-in password when the account logs in with it already (the press-side
// programs may use it: it is kept, with a warning), else a new random one.
std::string AccountPassword(const TCouchSettings& settings, const std::string& path,
                            std::ostream& err) {
  // A password from the environment, set by the user or applied from an existing settings file, is
  // used as given and never replaced.
  if (std::getenv("QXCOCKPIT_COUCHDB_PASSWORD") != nullptr) return settings.password;
  bool builtIn = false;
  try {
    builtIn = LogsIn(settings);
  } catch (const EHttpRefused& e) {
    throw std::runtime_error(e.what());
  } catch (const EHttpTransportError& e) {
    throw std::runtime_error("no database server answers at " + settings.rootURL + ": " + e.what());
  }
  // A random password is made only when the built-in one does not log in. It reaches the server
  // through EnsureDatabaseAccount and is saved by CreateSettingsFile after that step succeeds.
  if (!builtIn) return NewAccountPassword();
  err << "qxcockpit: warning: the account " << settings.user
      << " uses the installation's built-in password; change it on the server and in " << path
      << "\n";
  return settings.password;
}

// The settings file holds the account's password: it is written only once the account logs in
// with it, so a failed step never leaves a password behind that the server does not know.
void CreateSettingsFile(const TCouchSettings& settings, const std::string& path,
                        std::ostream& out) {
  // The file is created only when absent; an existing file is left as it is and reported.
  if (!CreateEnvironmentFile(path, {{"QXCOCKPIT_COUCHDB_URL", settings.rootURL},
                                    {"QXCOCKPIT_COUCHDB_USER", settings.user},
                                    {"QXCOCKPIT_COUCHDB_PASSWORD", settings.password}})) {
    out << "the settings file " << path << " is there already\n";
    return;
  }
  // Overwrite flag 1 makes this process's environment carry the password just saved, replacing any
  // earlier value.
  setenv("QXCOCKPIT_COUCHDB_PASSWORD", settings.password.c_str(), 1);
  out << "created the settings file " << path << " (readable only by you)\n";
}

// QXCOCKPIT_COUCHDB_ADMIN_PASSWORD, else the first line of `in`.
TServerAdmin ServerAdmin(const std::string& user, std::istream& in) {
  TServerAdmin admin;
  admin.user = user;
  // Without an admin user no password is read, so `in` is not touched.
  if (user.empty()) return admin;
  if (const char* password = std::getenv("QXCOCKPIT_COUCHDB_ADMIN_PASSWORD"))
    admin.password = password;
  else
    std::getline(in, admin.password);
  return admin;
}

}  // namespace

int RunSetupDatabaseCommand(const std::string& adminUser, std::istream& in, std::ostream& out,
                            std::ostream& err) {
  const std::string path = EnvironmentFilePath();
  // A settings file written before is in the environment already (main applies it).
  const bool fileThere = std::filesystem::exists(path);
  try {
    TCouchSettings settings = CouchSettingsFromEnvironment();
    if (const std::string warning = PlainHttpWarning(settings.rootURL); !warning.empty())
      err << "qxcockpit: " << warning << "\n";
    settings.password = AccountPassword(settings, path, err);
    const TServerAdmin admin = ServerAdmin(adminUser, in);
    const auto report = [&out](const std::string& line) { out << line << "\n"; };
    // The account must log in with settings.password before the file is written, and the databases
    // step then logs in as that account.
    EnsureDatabaseAccount(settings, admin, report);
    CreateSettingsFile(settings, path, out);
    EnsureCockpitDatabases(settings, report);
    out << "the database server is ready for the cockpit\n";
    return 0;
  } catch (const EAccountPasswordDiffers& e) {
    err << "qxcockpit: setup-database: " << e.what() << "\n";
    // With a settings file present, the refused password is the one that came from it.
    if (fileThere)
      err << "qxcockpit: setup-database: the password refused is the one in " << path
          << ": correct it there\n";
    return kExitFailed;
  } catch (const std::exception& e) {
    err << "qxcockpit: setup-database: " << e.what() << "\n";
    return kExitFailed;
  }
}

int RunSetupCentralCommand(const std::string& adminUser, const std::vector<std::string>& pressIds,
                           const std::string& outFolder, std::istream& in, std::ostream& out,
                           std::ostream& err) {
  try {
    TCentralSetup setup;
    const char* url = std::getenv("QXCOCKPIT_CENTRAL_URL");
    // An empty variable counts as missing.
    if (url == nullptr || *url == '\0')
      throw std::runtime_error(
          "QXCOCKPIT_CENTRAL_URL is not set: give the central server's address "
          "(QXCOCKPIT_CENTRAL_URL=https://central.example:6984/)");
    setup.centralURL = url;
    // CheckCentralURL raises on a URL it refuses, before the admin's password is read or any
    // request is made.
    CheckCentralURL(setup.centralURL, PlainHttpAllowed(), "QXCOCKPIT_CENTRAL_URL");
    if (const std::string warning = PlainHttpWarning(setup.centralURL); !warning.empty())
      err << "qxcockpit: " << warning << "\n";
    setup.admin = ServerAdmin(adminUser, in);
    setup.pressIds = pressIds;
    setup.outFolder = outFolder;
    SetUpCentralServer(setup, [&out](const std::string& line) { out << line << "\n"; });
    // Only the URL's origin is printed.
    out << "the central server " << UrlOrigin(setup.centralURL)
        << " is ready for the shop overview\n";
    return 0;
  } catch (const std::exception& e) {
    err << "qxcockpit: setup-database --central: " << e.what() << "\n";
    return kExitFailed;
  }
}

int RunAutostartCommand(const std::string& action, std::ostream& out, std::ostream& err) {
  try {
    // Any action other than "status" sets autostart: "on" turns it on, and every other word, "off"
    // included, turns it off. The state printed is read back afterwards.
    if (action != "status") SetAutostart(action == "on");
    out << "start at login: " << (IsAutostartOn() ? "on" : "off") << " (" << AutostartEntryPath()
        << ")\n";
    return 0;
  } catch (const std::exception& e) {
    err << "qxcockpit: autostart: " << e.what() << "\n";
    return kExitFailed;
  }
}

}  // namespace qx
