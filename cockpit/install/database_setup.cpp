/*
 * Readies a CouchDB server for the cockpit in two steps that can also be called one at a time.
 * EnsureDatabaseAccount first asks the root, without credentials, which kind of server answers. It
 * then checks by logging in whether the account is already a server admin; if not, it creates the
 * account through the admins configuration section with the admin's credentials and waits until
 * the new login succeeds. EnsureCockpitDatabases then logs in as that account, creates each
 * missing database and installs the commands design document only when it is absent. Refusals and
 * transport failures from the HTTP layer become std::runtime_error, and a transport failure's
 * message names the server's root.
 */
#include "database_setup.h"

#include <charconv>

#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "couchdb/couchdb.h"
#include "couchdb/http_connection.h"
#include "database/documents.h"
#include "json/json.h"

namespace qx {

// Splitting on "_" and taking element 0 keeps the part before the first underscore, so an id
// "cockpit_42" passes for app=cockpit. An id without "_" is compared whole.
const char* const kCommandsByAppFilter =
    "function(doc, req) { return doc._id.split(\"_\")[0] === req.query.app; }";

namespace {

// Every path is appended to the root directly (root + "_session"), so the root must end in a
// slash. A root that already ends in '/' comes back unchanged, and an empty one becomes "/".
std::string WithSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

// The server's configuration section of admins: Apache CouchDB 2 and later keep it per node,
// older servers and pouchdb-server at the root.
struct TServerKind {
  bool clustered = false;  // Apache CouchDB 2 or later
  std::string adminsPath;
};

// The request carries no credentials, so it works before any admin exists. A non-200 answer, or a
// body that is not JSON, stops the setup before anything is changed.
TServerKind AskServerKind(const std::string& root) {
  THttpConnection anonymous("", "");
  const THttpResponse welcome = anonymous.Perform("GET", root);
  if (welcome.status != 200)
    throw std::runtime_error("the server at " + root + " answers " + welcome.statusLine);
  JsonValue info;
  try {
    info = ParseJson(welcome.body);
  } catch (const std::exception&) {
    throw std::runtime_error("the server at " + root + " does not answer as CouchDB does");
  }
  TServerKind kind;
  // {"couchdb":"Welcome","version":"3.3.3",...}; pouchdb-server has no "couchdb" member.
  const std::string version = GetText(info, "version");
  int major = 0;  // none when the text does not start with digits
  // from_chars leaves major at 0 when the text does not start with a digit: "3.3.3" gives 3, while
  // an empty or non-numeric version gives 0 and counts as not clustered.
  std::from_chars(version.data(), version.data() + version.size(), major);
  // Both tests must hold: a server without the "couchdb" member uses the root path even when it
  // reports a version of 2 or more.
  kind.clustered = FindMember(info, "couchdb") != nullptr && major >= 2;
  kind.adminsPath = kind.clustered ? "_node/_local/_config/admins/" : "_config/admins/";
  return kind;
}

// 0: does not log in; 1: logs in without the admin role; 2: logs in as a server admin.
int AccountStanding(const std::string& root, const TCouchSettings& s) {
  // A fresh connection with no credentials is used, so the answer depends only on s.user and
  // s.password. Any non-200 answer counts as 0, whether the password is wrong or the user is
  // unknown.
  THttpConnection anonymous("", "");
  JsonValue body = JsonValue::object();
  body["name"] = s.user;
  body["password"] = s.password;
  const THttpResponse session = anonymous.Perform("POST", root + "_session", PrintJson(body));
  if (session.status != 200) return 0;
  const JsonValue answer = ParseJson(session.body);
  const JsonValue* roles = FindMember(answer, "roles");
  // A login whose answer has no roles array, or whose roles lack "_admin", gets standing 1.
  if (roles && roles->is_array())
    for (const JsonValue& role : *roles)
      if (role.is_string() && role.get<std::string>() == "_admin") return 2;
  return 1;
}

// Decides by the login first, before touching the configuration. The admins entry is read only
// when the account cannot log in at all, so an existing server admin is left untouched even
// without --admin.
void EnsureAccount(const std::string& root, const TServerKind& kind, const TCouchSettings& s,
                   const TServerAdmin& admin, const TSetupReport& report,
                   std::chrono::milliseconds loginWait) {
  THttpConnection http(admin.user, admin.password);
  const int standing = AccountStanding(root, s);
  if (standing == 2) {
    report("the account " + s.user + " logs in as a server admin already");
    return;
  }
  if (standing == 1)
    throw std::runtime_error("the account " + s.user +
                             " logs in but is no server admin; the cockpit creates and drops its "
                             "scans database: make it a server admin");
  // The name is encoded as a single path segment, so reserved characters in it still address one
  // entry of the admins section.
  const std::string adminEntry = root + kind.adminsPath + TCouchDBIndy::EncodePathSegment(s.user);
  const THttpResponse existing = http.Perform("GET", adminEntry);
  // 401 or 403 means the admin's credentials, or their absence, do not allow reading the
  // configuration, so creating the entry would fail too.
  if (existing.status == 401 || existing.status == 403)
    throw std::runtime_error(
        "the account " + s.user + " does not log in" +
        (admin.user.empty()
             ? "; creating it needs a server admin (--admin USER)"
             : " and the admin " + admin.user + " is refused (" + existing.statusLine + ")"));
  // The entry exists, yet the login with s.password failed: the account has another password, and
  // this code never overwrites it.
  if (existing.status == 200)
    throw EAccountPasswordDiffers(
        "the account " + s.user +
        " exists with another password: run setup-database again with "
        "QXCOCKPIT_COUCHDB_PASSWORD set to the account's password (it goes into the settings "
        "file), or remove the account from the server's admins (" +
        kind.adminsPath + s.user + ") and run it again");
  // The configuration value is the bare password, sent as a JSON string.
  const THttpResponse created = http.Perform("PUT", adminEntry, PrintJson(JsonValue(s.password)));
  if (created.status != 200)
    throw std::runtime_error("creating the account " + s.user + " failed: " + created.statusLine);
  // A 200 on creation does not show that the login works, so the step succeeds only once a
  // server-admin login does. The message explains the cleanup because the password has not been
  // saved anywhere.
  if (!WaitForServerAdminLogin(root, s.user, s.password, loginWait))
    throw std::runtime_error(
        "the account " + s.user + " was created but does not log in within " +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(loginWait).count()) +
        " s; its password was not saved: remove the account from the server's admins (" +
        kind.adminsPath + s.user + ") and run setup-database again");
  report("created the account " + s.user + " (server admin)");
}

}  // namespace

bool WaitForServerAdminLogin(const std::string& rootURL, const std::string& user,
                             const std::string& password, std::chrono::milliseconds loginWait) {
  // Apache CouchDB 3 hashes the new password in the background: the login answers 401 until then.
  const std::string root = WithSlash(rootURL);
  // steady_clock is used so that a change of the wall clock cannot stretch or cut the wait.
  const auto deadline = std::chrono::steady_clock::now() + loginWait;
  TCouchSettings account;
  account.user = user;
  account.password = password;
  // The login is tried before the deadline is checked, so even a zero loginWait makes one attempt.
  // A login that succeeds without the admin role keeps the loop waiting.
  while (AccountStanding(root, account) != 2) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

std::string NewAccountPassword() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  // sizeof counts the terminating NUL: the 62 characters sit at 0..61, hence sizeof - 2 as the
  // inclusive upper bound.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
  std::string password;
  for (int i = 0; i < 24; ++i)
    password += kAlphabet[pick(source)];
  return password;
}

void EnsureDatabaseAccount(const TCouchSettings& settings, const TServerAdmin& admin,
                           const TSetupReport& report, std::chrono::milliseconds loginWait) {
  const std::string root = WithSlash(settings.rootURL);
  try {
    // Both the kind query and the account step run in one try. A refusal keeps its own message,
    // while a transport failure gets the root prefixed.
    EnsureAccount(root, AskServerKind(root), settings, admin, report, loginWait);
  } catch (const EHttpRefused& e) {
    throw std::runtime_error(e.what());
  } catch (const EHttpTransportError& e) {
    throw std::runtime_error("no database server answers at " + root + ": " + e.what());
  }
}

void EnsureCockpitDatabases(const TCouchSettings& settings, const TSetupReport& report) {
  const std::string root = WithSlash(settings.rootURL);
  TServerKind kind;
  try {
    // The kind only decides whether the system databases join the list. It is asked without
    // credentials, before TCouchDBIndy logs in as the account.
    kind = AskServerKind(root);
  } catch (const EHttpRefused& e) {
    throw std::runtime_error(e.what());
  } catch (const EHttpTransportError& e) {
    throw std::runtime_error("no database server answers at " + root + ": " + e.what());
  }
  TCouchDBIndy couch(root, settings);
  std::vector<std::string> databases;
  // The system databases come first; servers that are not clustered get only the three cockpit
  // databases.
  if (kind.clustered) databases = {"_users", "_replicator"};
  databases.insert(databases.end(), {kCentralDatabase, kCommandsDatabase, kScansDatabase});
  // Each database is checked and created on its own. The first failure stops the loop, and the
  // databases created so far stay for the next run to find.
  for (const std::string& name : databases) {
    try {
      if (couch.IsDatabaseAvailable(name)) {
        report("the database " + name + " is there already");
        continue;
      }
      couch.CreateDatabase(name);
      report("created the database " + name);
    } catch (const std::exception& e) {
      throw std::runtime_error("creating the database " + name + " failed: " + e.what());
    }
  }

  try {
    // The inner try separates "not found", which leads to installing the document, from every
    // other error, which the outer catch reports as a failed install.
    try {
      couch.GetDesignDocument(kCommandsDatabase, "commands");
      report("the design document commands is there already (kept as it is)");
      // An installed document is neither compared nor replaced, even if its filter differs.
      return;
    } catch (const ECouchError_NotFound&) {
    }
    JsonValue design = JsonValue::object();
    design["_id"] = "_design/commands";
    design["language"] = "javascript";
    design["filters"] = JsonValue::object();
    design["filters"]["by_app"] = kCommandsByAppFilter;
    couch.SaveDocument(kCommandsDatabase, design);
    report("installed the design document commands (filter by_app) in " +
           std::string(kCommandsDatabase));
  } catch (const std::exception& e) {
    throw std::runtime_error("installing the design document commands failed: " +
                             std::string(e.what()));
  }
}

// The account step must come first, because the databases step logs in as that account.
void SetUpDatabaseServer(const TCouchSettings& settings, const TServerAdmin& admin,
                         const TSetupReport& report) {
  EnsureDatabaseAccount(settings, admin, report);
  EnsureCockpitDatabases(settings, report);
}

}  // namespace qx
