// The exports of libqxcouch against the suite's database server, and against a scripted peer
// for the endpoints that server lacks (_cluster_setup, _revs_limit, the node-local interface).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "couchdb/couchdb.h"
#include "qxcouch.h"
#include "scripted_http_peer.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// Copies a text the library allocated, frees it with QXCouch_FreeText, and turns a null pointer
// into "(null)" so a missing result shows up in the failure message.
std::string TakeText(char* text) {
  std::string out = text ? text : "(null)";
  QXCouch_FreeText(text);
  return out;
}

// Points the library at another server for one test.
class ServerOverride {
 public:
  // Saves the variable's current value and replaces it, so exports called while this object lives
  // read the new server address.
  ServerOverride(const char* variable, const std::string& value) : variable_(variable) {
    if (const char* old = std::getenv(variable)) old_ = old;
    setenv(variable, value.c_str(), 1);
  }
  ~ServerOverride() {
    // A variable that was unset or set to an empty text is unset again.
    if (old_.empty())
      unsetenv(variable_);
    else
      setenv(variable_, old_.c_str(), 1);
  }

 private:
  const char* variable_;
  std::string old_;
};

// Each test gets a client for the server named in the environment that ctest sets, and a folder
// named after the process and the test, so one test's files never reach another.
class QXCouchExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
    client = std::make_unique<TCouchDBIndy>(CouchSettingsFromEnvironment().rootURL);
    dir = fs::temp_directory_path() /
          ("qxcouch-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  void WriteFile(const std::string& name, std::string_view bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<long>(bytes.size()));
  }
  // The file names are relative to dir; only the vector's data pointer is passed, so the vector
  // must live until the call returns.
  std::string Import(std::vector<const char*> names, bool overwrite, bool merge) {
    char* text = nullptr;
    AddOrReplaceDocuments(&text, names.data(), static_cast<int>(names.size()), db.c_str(),
                          dir.c_str(), overwrite, merge);
    return TakeText(text);
  }
  // Each test that calls this starts with an empty database.
  void ResetDatabase(const std::string& name) {
    client->DeleteDatabase(name);
    client->CreateDatabase(name);
  }

  std::unique_ptr<TCouchDBIndy> client;
  fs::path dir;
  std::string db = "qxcouch-import";
};

// Files hold either one document or a list. Within one import a repeated id keeps the later
// document, and a "_rev" in the file does not block creation. A second import without overwrite or
// merge skips existing ids but still adds new ones.
TEST_F(QXCouchExports, ImportCreatesOnlyMissingDocumentsByDefault) {
  client->DeleteDatabase(db);
  WriteFile("one.json", R"({"_id":"a","_rev":"9-zzz","v":1})");
  WriteFile("list.json", R"([{"_id":"b","v":1},{"_id":"a","v":2,"w":"later wins"}])");
  EXPECT_EQ(Import({"one.json", "list.json"}, false, false), "ok");  // creates the database
  EXPECT_EQ(GetText(client->GetDocument(db, "a"), "w"), "later wins");

  WriteFile("again.json", R"([{"_id":"a","v":3,"new":true},{"_id":"c","v":1}])");
  EXPECT_EQ(Import({"again.json"}, false, false), "ok");
  JsonValue a = client->GetDocument(db, "a");
  EXPECT_EQ(GetInteger(a, "v"), 2);  // left alone
  EXPECT_FALSE(HasMember(a, "new"));
  EXPECT_TRUE(client->IsDocumentAvailable(db, "c"));
}

// Merge only adds members the stored document lacks, so "kept" and "list" stay as stored and
// "added" appears.
TEST_F(QXCouchExports, ImportOverwritesOrMergesExistingDocuments) {
  ResetDatabase(db);
  client->SaveDocument(db, ParseJson(R"({"_id":"cfg","kept":"stored","list":[1]})"));
  WriteFile("merge.json", R"({"_id":"cfg","kept":"new","added":{"x":[1,2]},"list":[9]})");
  EXPECT_EQ(Import({"merge.json"}, false, true), "ok");
  JsonValue merged = client->GetDocument(db, "cfg");
  EXPECT_EQ(GetText(merged, "kept"), "stored");
  EXPECT_EQ(PrintJson(*FindMember(merged, "added")), R"({"x":[1,2]})");
  EXPECT_EQ(PrintJson(*FindMember(merged, "list")), "[1]");

  EXPECT_EQ(Import({"merge.json"}, true, false), "ok");
  JsonValue replaced = client->GetDocument(db, "cfg");
  EXPECT_EQ(GetText(replaced, "kept"), "new");
  // One revision each for the first save, the merge and the overwrite.
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(replaced, "_rev")), 3);
}

// A file that is not valid UTF-8 is read as Windows-1252. One unparseable file stops the whole
// batch before anything is saved, so the valid file before it is not stored either.
TEST_F(QXCouchExports, ImportReadsWindows1252AndRejectsBadFilesWithoutSavingAnything) {
  ResetDatabase(db);
  WriteFile("cp1252.json", "{\"_id\":\"spot\",\"name\":\"Gr\xfcn\"}");
  EXPECT_EQ(Import({"cp1252.json"}, false, false), "ok");
  EXPECT_EQ(GetText(client->GetDocument(db, "spot"), "name"), "Gr\xc3\xbcn");

  WriteFile("good.json", R"({"_id":"good"})");
  WriteFile("bad.json", "{\"_id\": \"bad\",");
  std::string result = Import({"good.json", "bad.json"}, true, false);
  // Only the start of the parser's message is fixed, so the comparison is by prefix.
  EXPECT_TRUE(
      result.starts_with("error_Error reading file: bad.json: Invalid JSON: parse error "
                         "at line 1, column 15"))
      << result;
  EXPECT_FALSE(client->IsDocumentAvailable(db, "good"));

  result = Import({"missing.json"}, false, false);
  EXPECT_EQ(result, "error_Error reading file: missing.json: No such file or directory");
  WriteFile("scalar.json", "42");
  EXPECT_EQ(Import({"scalar.json"}, false, false),
            "error_Error reading file: scalar.json: neither a document nor a list of documents");
}

// "press_connections" holds its "values" as JSON text. An upgrade saves only when the new layout
// adds fields to the stored "fields" of "conn-def". The test checks revisions to show that nothing
// was saved otherwise.
TEST_F(QXCouchExports, PressConnectionsAreUpgradedOnlyWhenTheLayoutGrew) {
  ResetDatabase("ostrel-central");
  client->SaveDocument("ostrel-central", ParseJson(R"({"_id":"conn-def","fields":[[[1,2,3]]]})"));
  client->SaveDocument(
      "ostrel-central",
      ParseJson(
          R"({"_id":"config-halden","press_connections":{"id":"Press 7","values":"[[[10,20,30]]]"}})"));

  char* name = nullptr;
  GetActivePressConnectionName(&name);
  EXPECT_EQ(TakeText(name), "Press 7");

  const char* same =
      R"({"_id":"conn-def","fields":[[[1,2,3]]],"fields_default_values":[[[0,0,0]]]})";
  std::string rev = client->GetDocumentRevision("ostrel-central", "config-halden");
  EXPECT_FALSE(UpgradePressConnections(same));
  EXPECT_EQ(client->GetDocumentRevision("ostrel-central", "config-halden"), rev);

  const char* grown =
      R"({"_id":"conn-def","fields":[[[1,8,2,3,9]]],"fields_default_values":[[[0,80,0,0,90]]]})";
  // Fields 8 and 9 are new at positions 1 and 4, so their defaults go there: [10,20,30] becomes
  // [10,80,20,30,90].
  EXPECT_TRUE(UpgradePressConnections(grown));
  JsonValue config = client->GetDocument("ostrel-central", "config-halden");
  EXPECT_EQ(GetText(*FindMember(config, "press_connections"), "values"), "[[[10,80,20,30,90]]]");

  // Values that are not JSON: false, nothing written.
  client->SaveDocument("ostrel-central", [&] {
    // Edits the copy read above, which still carries its revision, and stores values that are cut
    // off.
    config["press_connections"]["values"] = "[[[10,";
    return config;
  }());
  rev = client->GetDocumentRevision("ostrel-central", "config-halden");
  EXPECT_FALSE(UpgradePressConnections(grown));
  EXPECT_NE(std::string(QXCouch_LastError()).find("\"values\" of \"press_connections\""),
            std::string::npos)
      << QXCouch_LastError();
  EXPECT_EQ(client->GetDocumentRevision("ostrel-central", "config-halden"), rev);
  // A layout that is not JSON also returns false.
  EXPECT_FALSE(UpgradePressConnections("not json"));

  // Once the central database is gone, the active connection name comes back empty rather than as
  // an error.
  client->DeleteDatabase("ostrel-central");
  GetActivePressConnectionName(&name);
  EXPECT_EQ(TakeText(name), "");
}

// GetSpotByName looks names up through the view "inktargets_by_name" and returns the document as
// JSON text. It returns an empty text when nothing matches or the query fails.
TEST_F(QXCouchExports, SpotsAreFoundThroughTheirView) {
  ResetDatabase("ostrel-spots");
  client->SaveDocument("ostrel-spots", ParseJson(R"({"_id":"_design/config","views":{
      "inktargets_by_name":{"map":"function(doc) { if (doc.name) emit(doc.name, null); }"}}})"));
  client->SaveDocument("ostrel-spots", ParseJson(R"({"_id":"s1","name":"HKS 43 K","L":45.2})"));
  JsonValue spot = ParseJson(GetSpotByName("HKS 43 K"));
  EXPECT_EQ(GetText(spot, "_id"), "s1");
  EXPECT_DOUBLE_EQ(GetNumber(spot, "L"), 45.2);
  EXPECT_STREQ(GetSpotByName("Pantone 999"), "");
  // A name containing quotes gives an empty result, not a failure.
  EXPECT_STREQ(GetSpotByName("with \"quotes\""), "");
  client->DeleteDatabase("ostrel-spots");
  EXPECT_STREQ(GetSpotByName("HKS 43 K"), "");  // the query fails: empty
}

TEST_F(QXCouchExports, EndpointsTheTestServerLacksAnswerFalse) {
  EXPECT_FALSE(SetRevsLimit("ostrel-commands", 10));
  EXPECT_FALSE(EnableSingleNode("admin", "pw"));
  EXPECT_NE(std::string(QXCouch_LastError()), "");
}

// The peer records every request and answers the state GET with the current `state`; every other
// request gets ok.
TEST_F(QXCouchExports, SingleNodeAndRevsLimitAgainstACouchDbPeer) {
  std::string state = "cluster_disabled";
  TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    TPeerReply reply;
    if (r.method == "GET" && r.target == "/_cluster_setup")
      reply.body = "{\"state\":\"" + state + "\"}";
    else
      reply.body = R"({"ok":true})";
    return reply;
  });
  // Routes the exports' requests to the peer.
  ServerOverride server("QXCOCKPIT_COUCHDB_URL", peer.RootURL());
  EXPECT_TRUE(SetRevsLimit("ostrel-central", 10));
  EXPECT_TRUE(EnableSingleNode("admin", "pw \"1\""));
  state = "single_node_enabled";
  EXPECT_TRUE(EnableSingleNode("admin", "pw"));
  auto requests = peer.Requests();
  // The revs-limit PUT, then one state GET per EnableSingleNode call, plus a POST only while the
  // state is not single-node.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/ostrel-central/_revs_limit");
  EXPECT_EQ(requests[0].body, "10");
  EXPECT_EQ(requests[2].method, "POST");
  EXPECT_EQ(requests[2].target, "/_cluster_setup");
  // The password is JSON-escaped in the body.
  EXPECT_EQ(requests[2].body,
            R"({"action":"enable_single_node","bind_address":"0.0.0.0","username":"admin",)"
            R"("password":"pw \"1\""})");
  EXPECT_EQ(requests[3].method, "GET");  // already single-node: no POST
}

// The node-local URL points at an unused loopback port, so the file is copied into the data
// folder. A copy never replaces an existing file. An existing database is skipped unless the last
// argument is true.
TEST_F(QXCouchExports, DatabaseFileWithoutNodeLocalInterfaceIsCopiedOrSkipped) {
  ServerOverride nodeLocal("QXCOCKPIT_COUCHDB_NODE_LOCAL_URL",
                           "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/");
  fs::create_directories(dir / "data");
  WriteFile("jobs-2019.couch", "old database file");
  const std::string file = (dir / "jobs-2019.couch").string();
  const std::string data = (dir / "data").string();  // no final "/": one is added
  char* text = nullptr;

  client->DeleteDatabase("jobs-2019");
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), false);
  EXPECT_EQ(TakeText(text), "ok");
  EXPECT_TRUE(fs::exists(dir / "data" / "jobs-2019.couch"));

  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), false);
  // The target path is the data folder plus the file name.
  EXPECT_EQ(TakeText(text), "error_Cannot copy " + file + " to " + data +
                                "/jobs-2019.couch: the target file exists");

  client->CreateDatabase("jobs-2019");
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), false);
  EXPECT_EQ(TakeText(text), "skip");
  fs::remove(dir / "data" / "jobs-2019.couch");
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), true);  // deletes, then copies
  EXPECT_EQ(TakeText(text), "ok");
  EXPECT_FALSE(client->IsDatabaseAvailable("jobs-2019"));
}

// When the node-local interface answers, the database is replicated from it to the main server
// instead of copied.
TEST_F(QXCouchExports, DatabaseFileOnAClusteredServerIsReplicatedFromTheNodeLocalInterface) {
  TScriptedHttpPeer peer([](const TPeerRequest&) {
    TPeerReply reply;
    reply.body = R"({"ok":true})";
    return reply;
  });
  ServerOverride nodeLocal("QXCOCKPIT_COUCHDB_NODE_LOCAL_URL", peer.RootURL());
  fs::create_directories(dir / "data");
  WriteFile("jobs-2020.couch", "old database file");
  const std::string file = (dir / "jobs-2020.couch").string();
  const std::string data = (dir / "data/").string();
  char* text = nullptr;

  client->DeleteDatabase("jobs-2020");
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), false);
  EXPECT_EQ(TakeText(text), "ok");
  EXPECT_FALSE(fs::exists(dir / "data" / "jobs-2020.couch"));  // replicated, not copied
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 3u);  // root, cancelling request, replication
  EXPECT_EQ(requests[0].target, "/");
  const auto settings = CouchSettingsFromEnvironment();
  std::string peerRoot = peer.RootURL();
  std::string source = peerRoot.substr(0, 7) + settings.user + ":" + settings.password + "@" +
                       peerRoot.substr(7) + "jobs-2020";
  std::string target = settings.rootURL.substr(0, 7) + settings.user + ":" + settings.password +
                       "@" + settings.rootURL.substr(7) + "jobs-2020";
  EXPECT_EQ(requests[2].body, R"({"source":")" + source + R"(","target":")" + target +
                                  R"(","continuous":false,"create_target":true})");

  client->CreateDatabase("jobs-2020");
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), false);
  EXPECT_EQ(TakeText(text), "skip");
  // With the last argument true, the existing database no longer causes a skip.
  BringCouchFileTo5984(&text, file.c_str(), data.c_str(), true);
  EXPECT_EQ(TakeText(text), "ok");
  EXPECT_TRUE(
      fs::exists(dir / "data" / "jobs-2020.couch"));  // copied for the node, then replicated
  EXPECT_FALSE(client->IsDatabaseAvailable("jobs-2020"));
}

// Null texts count as empty, so each export returns its failure value. With a null result pointer
// there is nowhere to write a result.
TEST_F(QXCouchExports, NullArgumentsAreEmptyTexts) {
  char* text = nullptr;
  AddOrReplaceDocuments(&text, nullptr, 3, nullptr, nullptr, false, false);
  EXPECT_TRUE(TakeText(text).starts_with("error_"));
  EXPECT_FALSE(UpgradePressConnections(nullptr));
  EXPECT_STREQ(GetSpotByName(nullptr), "");
  BringCouchFileTo5984(nullptr, nullptr, nullptr, false);  // nowhere to put the result: no crash
}

}  // namespace
}  // namespace qx::test
