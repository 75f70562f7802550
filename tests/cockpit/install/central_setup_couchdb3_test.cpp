// setup-database --central against a three-node Apache CouchDB 3 cluster, whose side
// pouchdb-server (one node) cannot show: every press account a server admin in each node's
// configuration (`_node/<node>/_config/admins/`), a node that lacks an existing account given the
// hash another node holds, a new account's login waited for while the nodes hash its password,
// its settings file written before any node holds it and kept only once one does, and a node
// name that cannot stand in a path refused before anything changes. A scripted peer answers as
// CouchDB's documentation says and keeps the state the requests change.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/central_setup.h"
#include "json/json.h"
#include "scripted_http_peer.h"
#include "temp_folder.h"

namespace qx {
namespace {

using test::TPeerReply;
using test::TPeerRequest;

constexpr const char* kAdminAuth = "Basic YWRtaW46YWRtaW4tc2VjcmV0";  // admin:admin-secret
constexpr const char* kStoredHash = "-pbkdf2-5eb1,c0ffee,10";
const std::vector<std::string> kNodes = {"couchdb@n1.shop.example", "couchdb@n2.shop.example",
                                         "couchdb@n3.shop.example"};

TPeerReply Reply(int status, std::string body) {
  TPeerReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Three nodes, each with its own [admins]; one set of databases. A password set in plain text is
// hashed `hashing` later (the login is refused until then); a hash is taken as it is.
class TCluster {
 public:
  explicit TCluster(std::chrono::milliseconds hashing) : hashing_(hashing) {}

  TPeerReply Answer(const TPeerRequest& r) {
    std::lock_guard lock(mutex_);
    const auto auth = r.headers.find("authorization");
    const bool admin = auth != r.headers.end() && auth->second == kAdminAuth;
    if (r.target == "/_session" && r.method == "POST") return Login(ParseJson(r.body));
    if (r.target == "/_session" && r.method == "GET")
      return admin ? Reply(200, R"({"ok":true,"userCtx":{"name":"admin","roles":["_admin"]}})")
                   : Reply(401, R"({"error":"unauthorized"})");
    if (!admin) return Reply(401, R"({"error":"unauthorized"})");
    if (r.target == "/_membership") {
      JsonValue nodes = membership;
      return Reply(200, PrintJson(JsonValue{{"all_nodes", nodes}, {"cluster_nodes", nodes}}));
    }
    if (r.target.starts_with("/_node/")) return Config(r);
    return Database(r);
  }

  std::map<std::string, std::map<std::string, std::string>> admins;  // node -> name -> value
  std::vector<std::string> membership = kNodes;
  std::string refusingNode;                 // answers 500 to a new admin entry
  std::function<void()> onFirstAdminEntry;  // before a new account's first entry is stored
  std::set<std::string> databases = {"_replicator"};
  int refusedWhileHashing = 0;

 private:
  TPeerReply Login(const JsonValue& login) {
    const std::string value = admins[kNodes[0]][GetText(login, "name")];
    if (value.empty() || value != GetText(login, "password"))
      return Reply(401, R"({"error":"unauthorized"})");
    if (std::chrono::steady_clock::now() < hashedAt_) {
      ++refusedWhileHashing;
      return Reply(401, R"({"error":"unauthorized"})");
    }
    return Reply(200, R"({"ok":true,"roles":["_admin"]})");
  }

  TPeerReply Config(const TPeerRequest& r) {
    const std::string rest = r.target.substr(std::string("/_node/").size());
    const std::string node = rest.substr(0, rest.find('/'));
    const std::string name = rest.substr(rest.rfind('/') + 1);
    if (rest != node + "/_config/admins/" + name) return Reply(400, R"({"error":"bad_request"})");
    auto& entries = admins[node];
    if (r.method == "GET")
      return entries.count(name) ? Reply(200, PrintJson(JsonValue(entries[name])))
                                 : Reply(404, R"({"error":"not_found"})");
    if (node == refusingNode) return Reply(500, R"({"error":"unknown_error"})");
    const std::string value = ParseJson(r.body).get<std::string>();
    if (!value.starts_with("-pbkdf2-")) {
      if (onFirstAdminEntry) std::exchange(onFirstAdminEntry, nullptr)();
      hashedAt_ = std::chrono::steady_clock::now() + hashing_;
    }
    entries[name] = value;
    return Reply(200, R"("")");
  }

  TPeerReply Database(const TPeerRequest& r) {
    std::string path = r.target.substr(1, r.target.find('?') - 1);
    for (std::size_t at; (at = path.find("%3A")) != std::string::npos;)
      path.replace(at, 3, ":");
    const std::string db = path.substr(0, path.find('/'));
    const std::string id = path.size() > db.size() ? path.substr(db.size() + 1) : "";
    if (id.empty() && r.method == "HEAD") return Reply(databases.count(db) ? 200 : 404, "");
    if (id.empty() && r.method == "PUT") {
      databases.insert(db);
      return Reply(201, R"({"ok":true})");
    }
    if (!databases.count(db)) return Reply(404, R"({"error":"not_found"})");
    auto& docs = docs_[db];
    if (r.method == "GET") {
      if (id == "_security") return Reply(200, docs.count(id) ? PrintJson(docs[id]) : "{}");
      return docs.count(id) ? Reply(200, PrintJson(docs[id]))
                            : Reply(404, R"({"error":"not_found"})");
    }
    JsonValue doc = ParseJson(r.body);
    const std::string stored = id.empty() ? GetText(doc, "_id") : id;
    if (stored != "_security") doc["_rev"] = "1-a";
    docs[stored] = doc;
    return Reply(201, R"({"ok":true,"rev":"1-a"})");
  }

  std::mutex mutex_;
  std::chrono::milliseconds hashing_;
  std::chrono::steady_clock::time_point hashedAt_{};
  std::map<std::string, std::map<std::string, JsonValue>> docs_;
};

std::map<std::string, std::string> SettingsOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> settings;
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("#"))
      settings[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
  return settings;
}

std::size_t Changes(const std::vector<TPeerRequest>& requests) {
  std::size_t changes = 0;
  for (const TPeerRequest& r : requests)
    changes += (r.method == "PUT" || r.method == "POST") && r.target != "/_session";
  return changes;
}

class CentralSetupOnCouchDB3 : public ::testing::Test {
 protected:
  TCentralSetup Setup(const std::string& root, std::vector<std::string> presses) {
    TCentralSetup setup;
    setup.centralURL = root;
    setup.admin = {"admin", "admin-secret"};
    setup.pressIds = std::move(presses);
    setup.outFolder = folder_.Path();
    setup.loginWait = std::chrono::seconds(20);
    return setup;
  }
  std::filesystem::path File(const std::string& press) const {
    return folder_.Path() / CentralPressFileName(press);
  }
  test::TTempFolder folder_{"qx-setup-central"};
  std::vector<std::string> report_;
  TSetupReport note_ = [this](const std::string& line) { report_.push_back(line); };
};

TEST_F(CentralSetupOnCouchDB3, EveryPressAccountAServerAdminOnEveryNode) {
  TCluster cluster(std::chrono::milliseconds(600));
  cluster.admins[kNodes[0]]["qxcockpit-press-halden"] = kStoredHash;  // from a run before node 2, 3
  bool fileBeforeFirstEntry = false;
  cluster.onFirstAdminEntry = [&] {
    fileBeforeFirstEntry = std::filesystem::exists(File("speedmaster"));
  };
  test::TScriptedHttpPeer peer([&](const TPeerRequest& r) { return cluster.Answer(r); });

  SetUpCentralServer(Setup(peer.RootURL(), {"Halden", "Speedmaster"}), note_);

  EXPECT_EQ(report_.front(), "created the database _users");
  EXPECT_NE(std::find(report_.begin(), report_.end(),
                      "added the account qxcockpit-press-halden to the node(s) "
                      "couchdb@n2.shop.example, couchdb@n3.shop.example (its password is kept)"),
            report_.end());
  EXPECT_FALSE(std::filesystem::exists(File("halden")));
  const std::string password = SettingsOf(File("speedmaster"))["QXCOCKPIT_CENTRAL_PASSWORD"];
  EXPECT_EQ(password.size(), 24u);
  for (const std::string& node : kNodes) {
    SCOPED_TRACE(node);
    EXPECT_EQ(cluster.admins[node]["qxcockpit-press-halden"], kStoredHash);
    EXPECT_EQ(cluster.admins[node]["qxcockpit-press-speedmaster"], password);
  }
  EXPECT_TRUE(fileBeforeFirstEntry);          // the password was never only on the server
  EXPECT_GT(cluster.refusedWhileHashing, 0);  // and its login was waited for
}

// A new account's file stays exactly when a node holds the account.
TEST_F(CentralSetupOnCouchDB3, ANodeThatRefusesTheAccount) {
  const struct {
    std::size_t refusing;
    bool fileKept;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusing);
    TCluster cluster({});
    cluster.refusingNode = kNodes[c.refusing];
    test::TScriptedHttpPeer peer([&](const TPeerRequest& r) { return cluster.Answer(r); });
    for (const auto& file : std::filesystem::directory_iterator(folder_.Path()))
      std::filesystem::remove(file.path());  // each case a server of its own
    try {
      SetUpCentralServer(Setup(peer.RootURL(), {"Press 3"}), note_);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("making qxcockpit-press-press-3 a server admin on the node " +
                             kNodes[c.refusing] + " failed"),
                std::string::npos)
          << message;
      EXPECT_EQ(message.find("its password is in " + File("press-3").string()) != std::string::npos,
                c.fileKept)
          << message;
    }
    EXPECT_EQ(std::filesystem::exists(File("press-3")), c.fileKept);
  }
}

TEST_F(CentralSetupOnCouchDB3, ANodeNameThatCannotStandInAPathChangesNothing) {
  TCluster cluster({});
  cluster.membership = {kNodes[0], "couchdb@n2/../_config"};
  test::TScriptedHttpPeer peer([&](const TPeerRequest& r) { return cluster.Answer(r); });
  try {
    SetUpCentralServer(Setup(peer.RootURL(), {"Halden"}), note_);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "the central server's _membership names a node \"couchdb@n2/../_config\" that "
                 "is no node name (letters, digits and .-_@)");
  }
  EXPECT_EQ(Changes(peer.Requests()), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.Path()));
}

}  // namespace
}  // namespace qx
