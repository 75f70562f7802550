// The client against a real CouchDB-API server (pouchdb-server, started for this suite by
// tools/node/with-couchdb.js, which exports QXCOCKPIT_COUCHDB_URL, _USER and _PASSWORD).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "couchdb/couchdb.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

// Fixture that gives every test its own client and a freshly created database named after the
// test, and drops that database again after the test.
class CouchServer : public ::testing::Test {
 protected:
  // Runs once before the suite; without the server URL in the environment every test fails here
  // instead of failing later on connection errors.
  static void SetUpTestSuite() {
    if (!std::getenv("QXCOCKPIT_COUCHDB_URL"))
      GTEST_FAIL() << "QXCOCKPIT_COUCHDB_URL is not set: run this suite through ctest "
                      "(tools/node/with-couchdb.js starts its database server)";
  }

  void SetUp() override {
    // Each test gets a new client built from the root URL in the environment settings, so no
    // connection state carries over between tests.
    client = std::make_unique<TCouchDBIndy>(CouchSettingsFromEnvironment().rootURL);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A test named DocumentLifecycleWithRealRevisions gets the database
    // qx-test-documentlifecyclewithrealrevisions, since CouchDB only accepts lowercase database
    // names.
    db = "qx-test-" + std::string(info->name());
    for (auto& c : db)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Deleting before creating clears whatever an interrupted earlier run left behind, so
    // CreateDatabase does not meet an existing database.
    client->DeleteDatabase(db);
    client->CreateDatabase(db);
  }
  void TearDown() override { client->DeleteDatabase(db); }

  std::unique_ptr<TCouchDBIndy> client;
  std::string db;
};

// Covers the database calls in order: the last two steps delete the database early, and TearDown
// deletes it once more.
TEST_F(CouchServer, DatabasesAreCreatedListedAndDeleted) {
  EXPECT_TRUE(client->IsDatabaseAvailable(db));
  EXPECT_EQ(GetText(client->GetDatabaseInfo(db), "db_name"), db);
  JsonValue names = client->GetAllDBs();
  EXPECT_NE(std::find(names.begin(), names.end(), JsonValue(db)), names.end());
  // A second create of the same name must raise the specific exists error rather than a generic
  // HTTP error.
  EXPECT_THROW(client->CreateDatabase(db), ECouchError_DbExists);
  EXPECT_NO_THROW(client->CompactDatabase(db));
  EXPECT_TRUE(client->DeleteDatabase(db));
  EXPECT_FALSE(client->IsDatabaseAvailable(db));
}

TEST_F(CouchServer, DocumentLifecycleWithRealRevisions) {
  // The id holds a slash, a space and non-ASCII UTF-8 bytes, so every later call must encode it as
  // a single path segment.
  const std::string id = "measurement_12/front \xc3\xa4";
  // The empty _rev stands for a new document; the id is set afterwards so the non-ASCII bytes need
  // no JSON escaping.
  JsonValue doc = ParseJson(R"({"_rev":"","JobName":"J\u00f6b","Sheet":12})");
  doc["_id"] = id;
  JsonValue saved = client->SaveDocument(db, doc);
  std::string rev = GetText(saved, "rev");
  EXPECT_EQ(GetText(saved, "id"), id);
  // A CouchDB revision has the form N-hash; the first save gives N = 1.
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(rev), 1);

  EXPECT_TRUE(client->IsDocumentAvailable(db, id));
  EXPECT_FALSE(client->IsDocumentAvailable(db, "nothing-here"));
  EXPECT_EQ(client->GetDocumentRevision(db, id), rev);
  // A missing document yields an empty revision instead of an exception.
  EXPECT_EQ(client->GetDocumentRevision(db, "nothing-here"), "");

  JsonValue stored = client->GetDocument(db, id);
  // The test expects the lookup by "jobname" to find the stored "JobName". The literal is split
  // because a "b" directly after the hex escape would be read as part of that escape.
  EXPECT_EQ(GetText(stored, "jobname"),
            "J\xc3\xb6"
            "b");
  stored["Sheet"] = 13;
  // The stored copy carries revision 1, so saving it succeeds and returns revision 2.
  std::string rev2 = client->SaveDocumentRev(db, stored);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(rev2), 2);

  // Saving with the stale revision is a conflict naming the path and the body.
  doc["_rev"] = rev;
  // The stale revision 1 is sent after revision 2 exists, so the server answers with a conflict.
  try {
    client->SaveDocument(db, doc);
    FAIL() << "no conflict";
  } catch (const ECouchError_Conflict& e) {
    // The message names the database and the JSON body that was sent.
    EXPECT_EQ(std::string(e.what()), "Conflict: " + db + " " + PrintJson(doc));
  }

  EXPECT_TRUE(client->DeleteDocument(db, id));  // looks the revision up itself
  EXPECT_FALSE(client->IsDocumentAvailable(db, id));
  try {
    client->GetDocument(db, id);
    FAIL();
  } catch (const ECouchError_NotFound& e) {
    // The path in the message uses the encoded id, so the slash and space appear percent-encoded.
    EXPECT_EQ(std::string(e.what()),
              "Resource not found: " + db + "/" + TCouchDBIndy::EncodePathSegment(id));
  }
}

TEST_F(CouchServer, AllDocsBulkAndQueryParameters) {
  JsonValue docs = ParseJson(R"([{"_id":"a","n":1},{"_id":"b","n":2},{"_id":"c","n":3}])");
  client->SaveBulk(db, docs);
  // startkey is JSON, hence the quotes; starting at "b" leaves rows b and c, which gives 2.
  JsonValue rows = client->GetAllDocs(db, {{"include_docs", "true"}, {"startkey", "\"b\""}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(GetInteger(*FindMember(rows[0], "doc"), "n"), 2);
  // Without parameters all 3 rows come back, so the earlier startkey was not kept on the client.
  EXPECT_EQ(client->GetAllDocs(db).size(), 3u);  // the parameters went with their call only

  JsonValue keys = ParseJson(R"({"keys":["c","zz"]})");
  // Rows follow the order of the keys; the unknown key "zz" gives a row with an error member
  // instead of being dropped.
  rows = client->PostAllDocs(db, keys);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(GetText(rows[0], "id"), "c");
  EXPECT_EQ(GetText(rows[1], "error"), "not_found");
}

TEST_F(CouchServer, DesignDocumentsViewsShowsListsAndUpdates) {
  JsonValue design = ParseJson(R"({
    "_id": "_design/job",
    "views": {"by_sheet": {"map": "function(doc) { if (doc.sheet) emit(doc.sheet, doc._id); }"}},
    "shows": {"plain": "function(doc, req) { return {json: {id: doc ? doc._id : null}}; }"},
    "lists": {"count": "function(head, req) { var n = 0; while (getRow()) n++; send(JSON.stringify({rows: n})); }"},
    "updates": {"touch": "function(doc, req) { doc.touched = true; return [doc, 'done']; }"}
  })");
  client->SaveDocument(db, design);
  // Only these two documents have a sheet field, so the view emits 2 rows and the design document
  // adds none.
  client->SaveBulk(db, ParseJson(R"([{"_id":"m1","sheet":1},{"_id":"m2","sheet":2}])"));

  EXPECT_EQ(GetText(client->GetDesignDocument(db, "job"), "_id"), "_design/job");
  EXPECT_EQ(client->GetView(db, "job", "by_sheet").size(), 2u);
  // Query values are JSON, so "2" is the number 2 and matches m2 alone.
  JsonValue rows = client->GetView(db, "job", "by_sheet", {{"key", "2"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(GetText(rows[0], "value"), "m2");
  // Posting keys [1] selects m1 alone.
  EXPECT_EQ(client->PostView(db, "job", "by_sheet", ParseJson(R"({"keys":[1]})")).size(), 1u);
  EXPECT_NO_THROW(client->RefreshStaleView(db, "job", "by_sheet"));

  EXPECT_EQ(GetText(client->GetShow(db, "job", "plain", "m1"), "id"), "m1");
  // The list function counts the view's rows, which gives 2.
  EXPECT_EQ(GetInteger(client->GetList(db, "job", "count", "by_sheet"), "rows"), 2);
  // The update function marks m1 and saves it, which moves m1 from revision 1 to revision 2.
  std::string newRev = client->UpdateDocument(db, "job", "touch", "m1", JsonValue::object());
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(newRev), 2);
  EXPECT_TRUE(GetBool(client->GetDocument(db, "m1"), "touched"));
}

TEST_F(CouchServer, AttachmentsUploadAndDownload) {
  const TTempFolder temp("qx-att");
  const std::filesystem::path& dir = temp.Path();
  // The explicit length 21 keeps the embedded zero bytes; the const char* constructor would stop
  // at the first of them, after 8 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-fake", 21);
  std::ofstream((dir / "in.png").string(), std::ios::binary) << png;

  std::string rev = client->SaveDocumentRev(db, ParseJson(R"({"_id":"job/1"})"));
  std::string rev2 =
      client->SaveAttachment(db, "job/1", rev, (dir / "in.png").string(), "plate 1.png");
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(rev2), 2);

  JsonValue doc = client->GetDocument(db, "job/1");
  // The test expects image/png as the stored content type for the uploaded file named "plate
  // 1.png".
  EXPECT_EQ(GetText(MemberObject(MemberObject(doc, "_attachments"), "plate 1.png"), "content_type"),
            "image/png");
  // A stub of a stored attachment survives saving.
  EXPECT_NO_THROW(client->SaveDocument(db, doc));

  std::string root = client->RootURL();
  // GetPng takes a complete URL, so the test encodes it by hand: "/" in the id becomes %2F and the
  // space in the name becomes %20.
  std::string url = root + db + "/job%2F1/plate%201.png";
  EXPECT_TRUE(client->GetPng(url, (dir / "out.png").string()));
  std::ifstream in((dir / "out.png").string(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), png);
  // A missing attachment makes GetPng return false instead of throwing.
  EXPECT_FALSE(client->GetPng(root + db + "/job%2F1/missing.png", (dir / "no.png").string()));

  // "?" and "#" in an id or a name belong to it: nothing is cut off as a query or a fragment.
  struct TName {
    std::string id, name;
  } names[] = {{"job?a=1", "plate?2.png"}, {"job#3", "plate #4.png"}, {"j?#/x", "n%?.png"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.id + " " + n.name);
    // The id goes into the JSON text unescaped, which works only because none of these ids
    // contains a quote or a backslash.
    const std::string first = client->SaveDocumentRev(db, ParseJson(R"({"_id":")" + n.id + "\"}"));
    client->SaveAttachment(db, n.id, first, (dir / "in.png").string(), n.name);
    const JsonValue stored = client->GetDocument(db, n.id);
    const JsonValue* attachments = FindMember(stored, "_attachments");
    ASSERT_NE(attachments, nullptr) << PrintJson(stored);
    EXPECT_EQ(attachments->size(), 1u) << PrintJson(*attachments);
    // Exactly one attachment, under the full name, shows that neither the id nor the name was cut
    // at "?" or "#".
    EXPECT_TRUE(HasMember(*attachments, n.name)) << PrintJson(*attachments);
  }
}

TEST_F(CouchServer, SaveAttachmentFromHttpEncodesTheIdOfPrepressUrls) {
  const std::string prepress = "ostrel-prepress-2";
  // This database is not the fixture's, so it is cleared first and deleted at the end.
  client->DeleteDatabase(prepress);
  client->CreateDatabase(prepress);
  const TTempFolder temp("qx-http");
  const std::filesystem::path& dir = temp.Path();
  std::ofstream((dir / "src.png").string(), std::ios::binary) << "\x89PNG\r\n\x1a\nbody";
  std::string rev = client->SaveDocumentRev(prepress, ParseJson(R"({"_id":"job #7/a"})"));
  client->SaveAttachment(prepress, "job #7/a", rev, (dir / "src.png").string(), "p 1.png");

  // The URL as the prepress documents carry it: raw id with "/" and "#", the account inside.
  const auto settings = CouchSettingsFromEnvironment();
  std::string root = client->RootURL();
  std::string withAccount =
      root.substr(0, 7) + settings.user + ":" + settings.password + "@" + root.substr(7);
  std::string target = (dir / "dst.png").string();
  EXPECT_TRUE(
      client->SaveAttachmentFromHTTP(withAccount + prepress + "/job #7/a/p 1.png", target, false));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "\x89PNG\r\n\x1a\nbody");
  // An unknown document gives false and no exception.
  EXPECT_FALSE(client->SaveAttachmentFromHTTP(root + prepress + "/nothing/x.png",
                                              (dir / "x.png").string(), false));
  client->DeleteDatabase(prepress);
}

TEST_F(CouchServer, ChangesFeedsReturnNewChangesAndTimeOutWhenNothingChanges) {
  // A new empty database reports no changes.
  EXPECT_TRUE(client->GetChanges(db).empty());
  client->SaveDocument(db, ParseJson(R"({"_id":"QXCockpit_2026-12-13T10:00:00.000_Reload"})"));
  JsonValue changes = client->GetChanges(db);
  ASSERT_EQ(changes.size(), 1u);

  // Since "0" returns every change so far; its last_seq marks the point from which later polls
  // only see newer changes.
  JsonValue answer = client->WatchChangesFeed(db, "0");
  std::string seq = GetText(answer, "last_seq");
  EXPECT_FALSE(seq.empty());
  EXPECT_EQ(FindMember(answer, "results")->size(), 1u);

  // Nothing new after seq: the long poll times out on the client side.
  auto start = std::chrono::steady_clock::now();
  // With 700 as the limit, the call must throw EReadTimeout, and must do so in well under 5 s.
  EXPECT_THROW(client->WatchChangesFeedExtended(db, seq, "longpoll", "", false, 700), EReadTimeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // A change arriving during the long poll ends it; the connection was renewed after the time-out.
  std::thread writer([&] {
    // The delay lets the long poll start before the write, so the write is what ends the poll.
    std::this_thread::sleep_for(300ms);
    // The writer uses its own client, because the main client is busy in the long poll.
    TCouchDBIndy other(client->RootURL());
    other.SaveDocument(db, ParseJson(R"({"_id":"QXLoop_x_ScanReceived"})"));
  });
  // The same client is reused after its timeout above; the answer has to show only the one new
  // document.
  answer = client->WatchChangesFeedExtended(db, seq, "longpoll", "", true, 10000);
  writer.join();
  ASSERT_EQ(FindMember(answer, "results")->size(), 1u);
  EXPECT_EQ(GetText((*FindMember(answer, "results"))[0], "id"), "QXLoop_x_ScanReceived");
  EXPECT_TRUE(HasMember((*FindMember(answer, "results"))[0], "doc"));
}

TEST_F(CouchServer, CommandsFilterPassesOnlyDocumentsAddressedToTheApplication) {
  const std::string commands = "ostrel-commands";  // its design document comes with the server
  // Reading last_seq first means that only the two documents saved below can appear in the
  // filtered feed.
  JsonValue first = client->WatchChangesFeed(commands, "0");
  std::string seq = GetText(first, "last_seq");
  client->SaveDocument(commands, ParseJson(R"({"_id":"QXLoop_2026-12-13T10:00:00.000_Reload"})"));
  client->SaveDocument(
      commands, ParseJson(R"({"_id":"QXCockpit_2026-12-13T10:00:01.000_KeysUpdated_Upper"})"));
  JsonValue answer = client->WatchChangesFeedExtended(
      commands, seq, "longpoll", "commands/by_app&app=QXCockpit", false, 10000);
  const JsonValue& results = *FindMember(answer, "results");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(GetText(results[0], "id"), "QXCockpit_2026-12-13T10:00:01.000_KeysUpdated_Upper");
}

TEST_F(CouchServer, ReplicationBetweenDatabases) {
  const std::string target = db + "-copy";
  client->DeleteDatabase(target);
  client->SaveDocument(db, ParseJson(R"({"_id":"x","v":1})"));
  std::string root = client->RootURL();
  const auto settings = CouchSettingsFromEnvironment();
  // The URLs include the account so the server can open the source and target itself during
  // replication.
  std::string withAccount =
      root.substr(0, 7) + settings.user + ":" + settings.password + "@" + root.substr(7);
  EXPECT_TRUE(client->Replicate(withAccount + db, withAccount + target, false, true, 3));
  // The document saved in the source must be readable in the target after the call returns.
  EXPECT_EQ(GetInteger(client->GetDocument(target, "x"), "v"), 1);
  EXPECT_NO_THROW(client->CancelReplications());
  client->DeleteDatabase(target);
}

TEST_F(CouchServer, AuthenticationAndWrongCredentials) {
  const auto settings = CouchSettingsFromEnvironment();
  EXPECT_TRUE(client->AuthenticateUser(settings.user, settings.password));
  TCouchDBIndy stranger(settings.rootURL);
  // A client with wrong credentials is expected to fail on any request.
  stranger.SetNewCredentials("", "none", "wrong-password");
  EXPECT_THROW(stranger.GetDocument(db, "x"), EHttpError);  // 401 propagates unmapped
}

TEST_F(CouchServer, UsersAreCreatedListedAndAuthenticated) {
  // The user name has a space. The stored user is read back through GetAllUsers.
  client->CreateUser(ParseJson(R"({"name":"press 1","password":"pw-1"})"));
  JsonValue users = client->GetAllUsers();
  ASSERT_TRUE(HasMember(users, "press 1"));
  EXPECT_EQ(GetText(*FindMember(users, "press 1"), "type"), "user");
  EXPECT_TRUE(client->AuthenticateUser("press 1", "pw-1"));
  // User documents stay in _users after TearDown drops the test database, so this one is deleted
  // here by its "org.couchdb.user:" id.
  client->DeleteDocument("_users", "org.couchdb.user:press 1");
}

TEST_F(CouchServer, CopyShowsXmlAndDatabaseFunctions) {
  client->SaveDocument(db, ParseJson(R"({"_id":"src","v":1})"));
  EXPECT_TRUE(client->CopyDocument(db, "src", "dst-copy"));
  EXPECT_EQ(GetInteger(client->GetDocument(db, "dst-copy"), "v"), 1);
  // Copying from a missing source returns false instead of throwing.
  EXPECT_FALSE(client->CopyDocument(db, "missing", "x"));

  // Writes an empty security object through the generic database-function call and checks the
  // server's "ok".
  JsonValue security = client->CallDatabaseFunction(
      db, "_security",
      ParseJson(R"({"admins":{"names":[],"roles":[]},"members":{"names":[],"roles":[]}})"));
  EXPECT_TRUE(GetBool(security, "ok"));

  client->SaveDocument(db, ParseJson(R"({
    "_id": "_design/report",
    "shows": {
      "echo": "function(doc, req) { return {json: {id: doc._id, body: JSON.parse(req.body)}}; }",
      "xml": "function(doc, req) { return {body: '<jmf id=\"' + doc._id + '\"/>', headers: {'Content-Type': 'text/xml'}}; }"
    },
    "views": {"all": {"map": "function(doc) { emit(doc._id, 1); }"}},
    "lists": {"ids": "function(head, req) { var ids = []; var row; while ((row = getRow())) ids.push(row.id); send(JSON.stringify({ids: ids, q: JSON.parse(req.body)})); }"},
    "updates": {"stamp": "function(doc, req) { doc.stamp = JSON.parse(req.body).stamp; return [doc, JSON.stringify({stamped: doc._id})]; }"}
  })"));
  // PostShow returns the response body as a string; the show echoes the posted JSON back inside
  // its own reply.
  EXPECT_EQ(client->PostShow(db, "report", "echo", "src", ParseJson(R"({"n":1})")),
            R"({"id":"src","body":{"n":1}})");
  EXPECT_EQ(client->PostShowXML(db, "report", "xml", "src", JsonValue::object()),
            R"(<jmf id="src"/>)");
  // GetXml fetches the same show by full URL and returns its body text.
  EXPECT_EQ(client->GetXml(client->RootURL() + db + "/_design/report/_show/xml/src"),
            R"(<jmf id="src"/>)");

  // Only the Maintenance build is used through the ICouchDBMaint interface; PostList and
  // UpdateDocumentAndReturn are called there.
  TCouchDBIndy maint(client->RootURL(), TCouchBuild::Maintenance);
  ICouchDBMaint& m = maint;
  JsonValue list = m.PostList(db, "report", "ids", "all", ParseJson(R"({"q":1})"));
  EXPECT_EQ(MemberArray(list, "ids").size(), 2u);  // src and dst-copy; views skip design documents
  JsonValue updated = m.UpdateDocumentAndReturn(db, "report", "stamp", "src",
                                                ParseJson(R"({"stamp":"2026-12-13T10:00:00"})"));
  // The update function's reply is parsed as JSON, and the stamp is also checked in the stored
  // document.
  EXPECT_EQ(GetText(updated, "stamped"), "src");
  EXPECT_EQ(GetText(client->GetDocument(db, "src"), "stamp"), "2026-12-13T10:00:00");
}

TEST_F(CouchServer, OneClientPerThreadWorksConcurrently) {
  // 4 threads with 25 documents each must leave 100 documents.
  constexpr int kThreads = 4, kDocs = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value so each thread keeps its own index; failures, client and db are
    // shared by reference.
    threads.emplace_back([&, t] {
      try {
        // Each thread builds its own client from the shared root URL instead of sharing the
        // fixture's client.
        TCouchDBIndy own(client->RootURL());
        for (int i = 0; i < kDocs; ++i) {
          // Ids like t2_17 differ across threads, so no two saves conflict.
          std::string id = "t" + std::to_string(t) + "_" + std::to_string(i);
          JsonValue doc = JsonValue::object();
          doc["_id"] = id;
          doc["thread"] = t;
          own.GetAllDocs(db, {{"limit", "1"}});
          own.GetAllDBs();
          own.SaveDocument(db, doc);
          if (GetInteger(own.GetDocument(db, id), "thread") != t) ++failures;
          if (own.GetDocumentRevision(db, id).empty()) ++failures;
        }
      } catch (const std::exception& e) {
        // An exception ends only this thread's loop; it is reported and also counted, so the final
        // check fails as well.
        ADD_FAILURE() << e.what();
        ++failures;
      }
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
  // 4 * 25 = 100 rows, so no save was lost under concurrency.
  EXPECT_EQ(client->GetAllDocs(db).size(), static_cast<std::size_t>(kThreads * kDocs));
}

TEST_F(CouchServer, MaintenanceBuildAsksForTheDatabaseWithAnEmptyId) {
  TCouchDBIndy maint(client->RootURL(), TCouchBuild::Maintenance);
  ICouchDBMaint& m = maint;
  // With an empty id the Maintenance build checks the database itself: true for the existing one
  // and false for one that does not exist.
  EXPECT_TRUE(m.IsDocumentAvailable(db, ""));
  EXPECT_FALSE(m.IsDocumentAvailable(db + "-none", ""));
  std::string rev = m.SaveDocumentRev(db, ParseJson(R"({"_id":"cfg"})"));
  // GetDocumentRevision must return the revision that SaveDocumentRev returned.
  EXPECT_EQ(m.GetDocumentRevision(db, "cfg"), rev);
}

}  // namespace
}  // namespace qx::test
