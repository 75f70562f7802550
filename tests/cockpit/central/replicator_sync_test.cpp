// "_replicator" kept to the wanted documents against the suite's database server
// (pouchdb-server keeps a "_replicator" database and stores Apache CouchDB 3's document form; its
// replicator does not start a replication whose source and target are objects without
// "headers", so nothing is copied, and the central address is a loopback port where nothing
// listens besides):
// created once, a second run writes nothing, a new job switches the archive documents, a hand
// edit is put back, a cleared setting removes only this press's documents, and no console line
// carries a password.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "central/replicator_sync.h"
#include "couchdb/couch_settings.h"
#include "scripted_http_peer.h"

namespace qx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr const char* kJobA = "ostrel-job-halden-20261214-044000-catalogue-1a2b";
constexpr const char* kJobB = "ostrel-job-halden-20261214-061500-flyer-9f00";
constexpr const char* kCentralPassword = "central-secret-7f3";

class ReplicatorSyncTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr)
        << "run through ctest (tools/node/with-couchdb.js)";
    couch_ = NewCouchDB();
    if (!couch_->IsDatabaseAvailable(kReplicatorDatabase))
      couch_->CreateDatabase(kReplicatorDatabase);
    for (const auto& [id, doc] : Stored())
      couch_->DeleteDocument(kReplicatorDatabase, id, GetText(doc, "_rev"));
    const TCouchSettings local = CouchSettingsFromEnvironment();
    settings_.centralURL = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/";
    settings_.centralUser = "halden";
    settings_.centralPassword = kCentralPassword;
    settings_.localURL = local.rootURL;
    settings_.localUser = local.user;
    settings_.localPassword = local.password;
    settings_.pressId = "halden";
    settings_.runningArchive = kJobA;
  }

  TReplicationSyncSummary Sync() { return SyncReplications(*couch_, PlanReplications(settings_)); }

  // The documents of "_replicator" but its design documents, by id.
  std::map<std::string, JsonValue> Stored() {
    std::map<std::string, JsonValue> docs;
    for (const JsonValue& row : couch_->GetAllDocs(kReplicatorDatabase, {{"include_docs", "true"}}))
      if (!GetText(row, "id").starts_with("_design/")) docs[GetText(row, "id")] = row["doc"];
    return docs;
  }

  // Each wanted document stored as planned.
  void ExpectStoredAsPlanned() {
    const TReplicationPlan plan = PlanReplications(settings_);
    const auto stored = Stored();
    for (const TReplicationDoc& doc : plan.docs) {
      SCOPED_TRACE(doc.id);
      ASSERT_EQ(stored.count(doc.id), 1U);
      EXPECT_TRUE(SameReplication(stored.at(doc.id), ReplicationDocumentJson(doc, plan.pressId)))
          << PrintJson(stored.at(doc.id));
    }
  }

  std::shared_ptr<ICouchDB> couch_;
  TPublishSettings settings_;
};

TEST_F(ReplicatorSyncTest, CreatesOnceAndASecondRunWritesNothing) {
  const TReplicationSyncSummary first = Sync();
  EXPECT_THAT(first.created, ElementsAre("qxcockpit-halden-jobs", "qxcockpit-halden-press",
                                         std::string("qxcockpit-halden-archive-") + kJobA));
  EXPECT_THAT(first.rewritten, IsEmpty());
  EXPECT_THAT(first.deleted, IsEmpty());
  ExpectStoredAsPlanned();
  const auto revisions = Stored();

  const TReplicationSyncSummary second = Sync();
  EXPECT_TRUE(second.WroteNothing());
  EXPECT_EQ(second.unchanged.size(), 3U);
  for (const auto& [id, doc] : Stored())
    EXPECT_EQ(GetText(doc, "_rev"), GetText(revisions.at(id), "_rev")) << id;
}

TEST_F(ReplicatorSyncTest, ANewJobTurnsTheEndedArchiveIntoAOneShotCopy) {
  Sync();
  settings_.runningArchive = kJobB;
  settings_.endedArchives = {kJobA};
  const TReplicationSyncSummary reset = Sync();
  EXPECT_THAT(reset.created, ElementsAre(std::string("qxcockpit-halden-archive-") + kJobB));
  EXPECT_THAT(reset.rewritten, ElementsAre(std::string("qxcockpit-halden-archive-") + kJobA));
  EXPECT_THAT(reset.deleted, IsEmpty());
  ExpectStoredAsPlanned();
  EXPECT_FALSE(
      GetBool(Stored().at(std::string("qxcockpit-halden-archive-") + kJobA), "continuous", true));

  // Once published, the ended archive's document goes.
  settings_.endedArchives.clear();
  EXPECT_THAT(Sync().deleted, ElementsAre(std::string("qxcockpit-halden-archive-") + kJobA));
  EXPECT_EQ(Stored().count(std::string("qxcockpit-halden-archive-") + kJobA), 0U);
}

TEST_F(ReplicatorSyncTest, ADocumentEditedByHandIsPutBack) {
  Sync();
  auto stored = Stored();
  JsonValue archive = stored.at(std::string("qxcockpit-halden-archive-") + kJobA);
  archive["target"]["url"] = std::string("http://elsewhere.example/") + kJobA;
  couch_->SaveDocument(kReplicatorDatabase, archive);
  JsonValue jobs = stored.at("qxcockpit-halden-jobs");
  RemoveMember(jobs, "qxcockpit");  // the marker lost too: its id still says whose it is
  jobs["continuous"] = false;
  couch_->SaveDocument(kReplicatorDatabase, jobs);
  // What the replicator writes itself is no edit.
  JsonValue press = stored.at("qxcockpit-halden-press");
  press["_replication_state"] = "triggered";
  press["_replication_id"] = "abc123";
  press["owner"] = "ostrel";
  couch_->SaveDocument(kReplicatorDatabase, press);

  const TReplicationSyncSummary repair = Sync();
  EXPECT_THAT(repair.rewritten,
              UnorderedElementsAre(std::string("qxcockpit-halden-archive-") + kJobA,
                                   "qxcockpit-halden-jobs"));
  EXPECT_THAT(repair.created, IsEmpty());
  ExpectStoredAsPlanned();
  EXPECT_TRUE(Sync().WroteNothing());
}

TEST_F(ReplicatorSyncTest, AClearedSettingRemovesOnlyThisPressesDocuments) {
  // Another press's document and one of another program, set up before. The other program's
  // document takes the object form too: pouchdb-server starts a replication given by plain URL
  // strings, and when such a document is deleted before its replication has settled (the next
  // SetUp deletes it at once), the replicator's unhandled rejection ("missing", "deleted") ends
  // the server process.
  TPublishSettings other = settings_;
  other.pressId = "halden-2";
  other.runningArchive.clear();
  SyncReplications(*couch_, PlanReplications(other));
  couch_->SaveDocument(
      kReplicatorDatabase,
      ParseJson(R"({"_id":"backup-nightly","source":{"url":"http://127.0.0.1:1/a"},)"
                R"("target":{"url":"http://127.0.0.1:1/b"},"continuous":true})"));
  Sync();

  settings_.centralURL.clear();
  const TReplicationSyncSummary cleared = Sync();
  EXPECT_THAT(cleared.deleted,
              UnorderedElementsAre("qxcockpit-halden-jobs", "qxcockpit-halden-press",
                                   std::string("qxcockpit-halden-archive-") + kJobA));
  std::vector<std::string> left;
  for (const auto& [id, doc] : Stored())
    left.push_back(id);
  EXPECT_THAT(left, UnorderedElementsAre("backup-nightly", "qxcockpit-halden-2-jobs",
                                         "qxcockpit-halden-2-press"));
  EXPECT_TRUE(Sync().WroteNothing());
}

// pouchdb-server does not survive its "_replicator" being deleted, so a scripted peer shows a
// server without one.
TEST(ReplicatorSync, MakesTheReplicatorDatabaseWhenItIsMissing) {
  bool made = false;
  test::TScriptedHttpPeer peer([&made](const test::TPeerRequest& r) {
    test::TPeerReply reply;
    reply.headers = {{"Content-Type", "application/json"}};
    if (r.target == "/_replicator" && r.method == "HEAD") {
      reply.status = made ? 200 : 404;
    } else if (r.target == "/_replicator" && r.method == "PUT") {
      made = true;
      reply.status = 201;
      reply.body = R"({"ok":true})";
    } else if (r.target.starts_with("/_replicator/_all_docs")) {
      reply.body = R"({"total_rows":0,"offset":0,"rows":[]})";
    } else {
      reply.status = 201;
      reply.body = R"({"ok":true,"id":"x","rev":"1-a"})";
    }
    return reply;
  });
  TCouchDBIndy couch(peer.RootURL(), TCouchSettings{peer.RootURL(), "ostrel", "local-pw", "new"});
  TPublishSettings settings;
  settings.centralURL = "https://central.shop.example/";
  settings.localURL = peer.RootURL();
  settings.pressId = "halden";
  EXPECT_EQ(SyncReplications(couch, PlanReplications(settings)).created.size(), 2U);
  std::vector<std::string> requests;
  for (const test::TPeerRequest& r : peer.Requests())
    requests.push_back(r.method + " " + r.target);
  ASSERT_GE(requests.size(), 3U);
  // The system database's name reaches the server as it is.
  EXPECT_EQ(requests[0], "HEAD /_replicator");
  EXPECT_EQ(requests[1], "PUT /_replicator");
  EXPECT_TRUE(requests[2].starts_with("GET /_replicator/_all_docs?include_docs=true"))
      << requests[2];
}

TEST_F(ReplicatorSyncTest, NoConsoleLineCarriesAPassword) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::string failure;  // reported once the console is given back
  try {
    Sync();
    settings_.runningArchive = kJobB;
    settings_.endedArchives = {kJobA};
    Sync();
    settings_.centralURL.clear();
    Sync();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure, "");
  for (const std::string& secret : {std::string(kCentralPassword), settings_.localPassword}) {
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace qx
