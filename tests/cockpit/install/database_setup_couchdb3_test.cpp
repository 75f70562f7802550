// setup-database against Apache CouchDB 3.x, whose side pouchdb-server cannot show: the admins
// in the node's configuration (/_node/_local/_config/admins/), the system databases. A scripted
// peer answers as CouchDB's documentation says and keeps the state the requests change.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "install/database_setup.h"
#include "scripted_http_peer.h"

namespace qx {
namespace {

using test::TPeerReply;
using test::TPeerRequest;

TPeerReply Reply(int status, std::string body) {
  TPeerReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

constexpr const char* kAdminAuth = "Basic YWRtaW46YWRtaW4tc2VjcmV0";  // admin:admin-secret

// A single node with the administrator "admin" and nothing else.
class TCouchDB3 {
 public:
  TPeerReply Answer(const TPeerRequest& r) {
    std::lock_guard lock(mutex_);
    const std::string auth = r.headers.count("authorization") ? r.headers.at("authorization") : "";
    const bool isAdmin = auth == kAdminAuth || (account_ && auth == kAccountAuth);
    if (r.method == "GET" && r.target == "/")
      return Reply(200, R"({"couchdb":"Welcome","version":"3.3.3","vendor":{"name":"Apache"}})");
    if (r.method == "POST" && r.target == "/_session") {
      if (account_ && r.body == R"({"name":"ostrel","password":"cockpit-secret"})")
        return Reply(200, R"({"ok":true,"name":"ostrel","roles":["_admin"]})");
      return Reply(401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})");
    }
    if (r.target == "/_node/_local/_config/admins/ostrel") {
      if (!isAdmin)
        return Reply(401, R"({"error":"unauthorized","reason":"You are not a server admin."})");
      if (r.method == "GET")
        return account_ ? Reply(200, R"("-pbkdf2-abc,def,10")")
                        : Reply(404, R"({"error":"not_found","reason":"unknown_config_value"})");
      if (r.method == "PUT" && r.body == R"("cockpit-secret")") {
        account_ = true;
        return Reply(200, R"("")");
      }
    }
    const std::string db = r.target.substr(1, r.target.find('/', 1) - 1);
    if (r.target == "/" + db) {
      if (!isAdmin) return Reply(401, R"({"error":"unauthorized"})");
      if (r.method == "HEAD") return Reply(databases_.count(db) ? 200 : 404, "");
      if (r.method == "PUT") {
        databases_.insert(db);
        return Reply(201, R"({"ok":true})");
      }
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

 private:
  static constexpr const char* kAccountAuth = "Basic b3N0cmVsOmNvY2twaXQtc2VjcmV0";
  std::mutex mutex_;
  bool account_ = false;
  bool design_ = false;
  std::set<std::string> databases_;
};

std::vector<std::string> Changes(const std::vector<TPeerRequest>& requests) {
  std::vector<std::string> changes;
  for (const TPeerRequest& r : requests)
    if (r.method == "PUT" || r.method == "POST")
      if (r.target != "/_session") changes.push_back(r.method + " " + r.target);
  return changes;
}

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
  SetUpDatabaseServer(settings, {}, note);
  const std::vector<TPeerRequest> all = peer.Requests();
  EXPECT_TRUE(Changes({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()}).empty());
  EXPECT_EQ(report.size(), 7u);
  EXPECT_TRUE(std::all_of(report.begin(), report.end(), [](const std::string& line) {
    return line.find("already") != std::string::npos;
  })) << report.front();
}

TEST(DatabaseSetupOnCouchDB3, NamesAServerThatIsNoCouchDB) {
  test::TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(200, "<html>"); });
  try {
    SetUpDatabaseServer({peer.RootURL(), "ostrel", "x", ""}, {}, [](const std::string&) {});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the server at " + peer.RootURL() + " does not answer as CouchDB does");
  }
}

}  // namespace
}  // namespace qx
