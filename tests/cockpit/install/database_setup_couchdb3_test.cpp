// setup-database against Apache CouchDB 3.x, whose side pouchdb-server cannot show: the admins
// in the node's configuration (/_node/_local/_config/admins/), the system databases, a new
// admin's password hashed in the background. A scripted peer answers as CouchDB's documentation
// says and keeps the state the requests change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "install/database_setup.h"
#include "install/install_commands.h"
#include "json/json.h"
#include "scripted_http_peer.h"
#include "temp_folder.h"

namespace qx {
namespace {

using test::TPeerReply;
using test::TPeerRequest;

// Builds a reply with only status and body set; other TPeerReply fields keep their defaults.
TPeerReply Reply(int status, std::string body) {
  TPeerReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

constexpr const char* kAdminAuth = "Basic YWRtaW46YWRtaW4tc2VjcmV0";  // admin:admin-secret

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// A single node with the administrator "admin" and, when `password` is given, the account
// "ostrel". As Apache CouchDB 3 does, a new admin's password is hashed in the background: the
// account logs in only `hashing` after it was created.
class TCouchDB3 {
 public:
  // An account exists from the start only when a password is given. hashedAt_ starts at the
  // clock's epoch, so such an account can log in at once.
  explicit TCouchDB3(std::chrono::milliseconds hashing = {}, std::string password = {})
      : hashing_(hashing), password_(std::move(password)), account_(!password_.empty()) {}

  // Handles one request under the mutex. A GET of / is answered as CouchDB 3 would, logins are
  // checked against the account, and the ostrel admin entry can be read or created. Whole
  // databases can be checked, created or given the commands design document, and every other
  // request gets 400.
  TPeerReply Answer(const TPeerRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string auth = r.headers.count("authorization") ? r.headers.at("authorization") : "";
    // True from the start, and true again once the hashing delay after a PUT of the admin entry
    // has passed.
    const bool hashed = std::chrono::steady_clock::now() >= hashedAt_;
    // A request counts as a server admin with the admin's header, or with the account's own Basic
    // credentials once its password is hashed.
    const bool isAdmin = auth == kAdminAuth ||
                         (account_ && hashed && auth == "Basic " + Base64("ostrel:" + password_));
    if (r.method == "GET" && r.target == "/")
      return Reply(200, R"({"couchdb":"Welcome","version":"3.4.3","vendor":{"name":"Apache"}})");
    if (r.method == "POST" && r.target == "/_session") {
      const JsonValue login = ParseJson(r.body);
      if (account_ && hashed && GetText(login, "name") == "ostrel" &&
          GetText(login, "password") == password_)
        return Reply(200, R"({"ok":true,"name":"ostrel","roles":["_admin"]})");
      // Only logins refused during the hashing delay are counted, so a wrong password on a settled
      // account does not raise the count.
      if (account_ && !hashed) ++refusedWhileHashing_;
      return Reply(401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})");
    }
    if (r.target == "/_node/_local/_config/admins/ostrel") {
      if (!isAdmin)
        return Reply(401, R"({"error":"unauthorized","reason":"You are not a server admin."})");
      // GET answers a fixed hash string rather than the stored text, so reading the entry never
      // tells the password.
      if (r.method == "GET")
        return account_ ? Reply(200, R"("-pbkdf2-abc,def,10")")
                        : Reply(404, R"({"error":"not_found","reason":"unknown_config_value"})");
      if (r.method == "PUT") {
        // onCreate runs while mutex_ is held, so it must not call Password or RefusedWhileHashing,
        // which lock the same non-recursive std::mutex.
        if (onCreate) onCreate();
        account_ = true;
        // The body is a JSON string holding the plain password. Storing it and restarting the
        // hashing delay makes the next logins fail until hashing_ has passed.
        password_ = ParseJson(r.body).get<std::string>();
        hashedAt_ = std::chrono::steady_clock::now() + hashing_;
        return Reply(200, R"("")");
      }
    }
    // Takes the first path segment: for /ostrel-commands/_design/commands it is ostrel-commands.
    // For /_users, find returns npos, npos - 1 is still past the end, and substr keeps the rest.
    const std::string db = r.target.substr(1, r.target.find('/', 1) - 1);
    // Only requests for a whole database enter this block; document paths fall through to the
    // design document check below.
    if (r.target == "/" + db) {
      if (!isAdmin) return Reply(401, R"({"error":"unauthorized"})");
      if (r.method == "HEAD") return Reply(databases_.count(db) ? 200 : 404, "");
      if (r.method == "PUT") {
        databases_.insert(db);
        return Reply(201, R"({"ok":true})");
      }
      // The design document is recognised by its _id text inside the posted body, not by parsing
      // the JSON.
      if (r.method == "POST" && db == "ostrel-commands" &&
          r.body.find(R"("_id":"_design/commands")") != std::string::npos) {
        design_ = true;
        return Reply(201, R"({"ok":true,"id":"_design/commands","rev":"1-a"})");
      }
    }
    if (r.method == "GET" && r.target == "/ostrel-commands/_design/commands")
      return design_ ? Reply(200, R"({"_id":"_design/commands","_rev":"1-a"})")
                     : Reply(404, R"({"error":"not_found","reason":"missing"})");
    return Reply(400, R"({"error":"bad_request","reason":"not scripted"})");
  }

  // Reads under the mutex because the peer thread may replace the password at any time.
  std::string Password() {
    std::lock_guard lock(mutex_);
    return password_;
  }
  int RefusedWhileHashing() {
    std::lock_guard lock(mutex_);
    return refusedWhileHashing_;
  }
  std::function<void()> onCreate;  // called when the account is created (peer thread)

 private:
  std::mutex mutex_;
  std::chrono::milliseconds hashing_;
  std::string password_;
  bool account_;
  std::chrono::steady_clock::time_point hashedAt_{};
  int refusedWhileHashing_ = 0;
  bool design_ = false;
  std::set<std::string> databases_;
};

// Lists each write as "METHOD target", leaving out POST /_session because a login changes nothing
// on the server. The tests compare these lists to show what a run changed.
std::vector<std::string> Changes(const std::vector<TPeerRequest>& requests) {
  std::vector<std::string> changes;
  for (const TPeerRequest& r : requests)
    if (r.method == "PUT" || r.method == "POST")
      if (r.target != "/_session") changes.push_back(r.method + " " + r.target);
  return changes;
}

// Runs setup three times against one server: first without an admin, which must fail before any
// write, then with one, then again without.
TEST(DatabaseSetupOnCouchDB3, CreatesTheAccountInTheNodeConfigurationAndTheSystemDatabases) {
  TCouchDB3 server;
  test::TScriptedHttpPeer peer([&server](const TPeerRequest& r) { return server.Answer(r); });
  const TCouchSettings settings{peer.RootURL(), "ostrel", "cockpit-secret", ""};
  std::vector<std::string> report;
  const auto note = [&report](const std::string& line) { report.push_back(line); };

  // Without the admin: refused, nothing changed.
  try {
    SetUpDatabaseServer(settings, {}, note);
    ADD_FAILURE() << "the account was created without an admin";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "the account ostrel does not log in; creating it needs a server admin (--admin "
                 "USER)");
  }
  EXPECT_TRUE(Changes(peer.Requests()).empty());

  SetUpDatabaseServer(settings, {"admin", "admin-secret"}, note);
  // The admin entry comes first, then the system databases, then the three databases of the
  // account, then the design document; the comparison requires exactly this order.
  const std::vector<std::string> expected = {"PUT /_node/_local/_config/admins/ostrel",
                                             "PUT /_users",
                                             "PUT /_replicator",
                                             "PUT /ostrel-central",
                                             "PUT /ostrel-commands",
                                             "PUT /ostrel-cockpit-scans",
                                             "POST /ostrel-commands"};
  EXPECT_EQ(Changes(peer.Requests()), expected);
  EXPECT_EQ(report.front(), "created the account ostrel (server admin)");
  EXPECT_EQ(report.back(),
            "installed the design document commands (filter by_app) in ostrel-commands");

  // Again, now without the admin: the account logs in; nothing more is changed.
  const std::size_t before = peer.Requests().size();
  report.clear();
  // The third run is judged only on requests after index `before`. Seven report lines, each saying
  // something is already there, show that every step found its work done.
  SetUpDatabaseServer(settings, {}, note);
  const std::vector<TPeerRequest> all = peer.Requests();
  EXPECT_TRUE(Changes({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}).empty());
  EXPECT_EQ(report.size(), 7u);
  EXPECT_TRUE(std::all_of(report.begin(), report.end(), [](const std::string& line) {
    return line.find("already") != std::string::npos;
  })) << report.front();
}

TEST(DatabaseSetupOnCouchDB3, NamesAServerThatIsNoCouchDB) {
  // Every request, including the GET of /, gets a 200 with an HTML body, so the server is refused
  // as not CouchDB.
  test::TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(200, "<html>"); });
  try {
    SetUpDatabaseServer({peer.RootURL(), "ostrel", "x", ""}, {}, [](const std::string&) {});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the server at " + peer.RootURL() + " does not answer as CouchDB does");
  }
}

// `qxcockpit setup-database --admin admin` with its settings file in a folder of the test's.
class SetupDatabaseCommand : public ::testing::Test {
 protected:
  // XDG_CONFIG_HOME points the settings file into the test folder. The account's password and user
  // are unset, so the command is given neither.
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    ::setenv("QXCOCKPIT_COUCHDB_ADMIN_PASSWORD", "admin-secret", 1);
    ::unsetenv("QXCOCKPIT_COUCHDB_PASSWORD");
    ::unsetenv("QXCOCKPIT_COUCHDB_USER");
  }
  // QXCOCKPIT_COUCHDB_URL is set by Run, so it is removed here as well; QXCOCKPIT_COUCHDB_USER was
  // already unset in SetUp.
  void TearDown() override {
    for (const char* name : {"XDG_CONFIG_HOME", "QXCOCKPIT_COUCHDB_ADMIN_PASSWORD",
                             "QXCOCKPIT_COUCHDB_PASSWORD", "QXCOCKPIT_COUCHDB_URL"})
      ::unsetenv(name);
  }
  // Runs the command with admin as the admin user name and an empty input stream, so nothing can
  // be read from it. Returns the exit code, and the output stays in out_ and err_.
  int Run(const std::string& root) {
    ::setenv("QXCOCKPIT_COUCHDB_URL", root.c_str(), 1);
    std::istringstream in;
    return RunSetupDatabaseCommand("admin", in, out_, err_);
  }
  std::filesystem::path SettingsFile() const {
    return folder_.Path() / "qxcockpit" / "qxcockpit.env";
  }
  test::TTempFolder folder_{"qx-setup-db"};
  std::ostringstream out_, err_;
};

// CouchDB 3 hashes a new admin's password in the background: the login right after creation is
// refused for a while. The command waits for it, and writes the password only once it logs in.
TEST_F(SetupDatabaseCommand, WaitsForTheNewAccountsLoginBeforeWritingItsPassword) {
  // A one-second hashing delay makes the first logins after creation fail.
  TCouchDB3 server(std::chrono::seconds(1));
  std::vector<bool> fileWhileRefused;
  // Records whether the settings file exists at creation and, through the peer wrapper, at each
  // refused login. None of these may be true, so the file must be written only after a login
  // succeeds.
  server.onCreate = [&] { fileWhileRefused.push_back(std::filesystem::exists(SettingsFile())); };
  test::TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    TPeerReply reply = server.Answer(r);
    if (r.target == "/_session" && reply.status == 401)
      fileWhileRefused.push_back(std::filesystem::exists(SettingsFile()));
    return reply;
  });

  EXPECT_EQ(Run(peer.RootURL()), 0) << err_.str();
  EXPECT_GT(server.RefusedWhileHashing(), 0);  // the login right after creation was refused
  EXPECT_EQ(std::count(fileWhileRefused.begin(), fileWhileRefused.end(), true), 0);
  std::ifstream file(SettingsFile());
  std::stringstream text;
  text << file.rdbuf();
  // The file holds the password the server stored. The command chose it itself, since none was
  // given in the environment, and it has 24 characters.
  EXPECT_NE(text.str().find("QXCOCKPIT_COUCHDB_PASSWORD=" + server.Password() + "\n"),
            std::string::npos);
  EXPECT_EQ(server.Password().size(), 24u);
  // The report names the account's creation directly before the settings file's.
  EXPECT_NE(out_.str().find("created the account ostrel (server admin)\ncreated the settings file"),
            std::string::npos)
      << out_.str();
}

// The account is on the server already with a password this run does not know: nothing is
// written, and the message says what to do.
TEST_F(SetupDatabaseCommand, AnAccountWithAnotherPasswordLeavesNoSettingsFile) {
  // The account already exists with a password the command does not know. Its GET answers a hash,
  // so the command learns only that the entry exists.
  TCouchDB3 server({}, "set-by-someone-else");
  test::TScriptedHttpPeer peer([&](const TPeerRequest& r) { return server.Answer(r); });

  // Exit code 3, no settings file, and the stored password left as it was: the run stops without
  // overwriting the entry.
  EXPECT_EQ(Run(peer.RootURL()), 3);
  EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
  EXPECT_EQ(err_.str(),
            "qxcockpit: setup-database: the account ostrel exists with another password: run "
            "setup-database again with QXCOCKPIT_COUCHDB_PASSWORD set to the account's password "
            "(it goes into the settings file), or remove the account from the server's admins "
            "(_node/_local/_config/admins/ostrel) and run it again\n");
  EXPECT_EQ(server.Password(), "set-by-someone-else");
}

}  // namespace
}  // namespace qx
