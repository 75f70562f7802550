// A round of publishing against the suite's database server, which stands for both this press's
// server and the central one (the central databases have names of their own): the replication
// documents, "qxcockpit-status" and the shop's entry written; a second press under the same id
// refused; a wrong central account, an unreachable central server and a bad address said
// without touching the press; a cleared setting removes the documents; the publisher's thread
// runs a round when told and at every heartbeat; a running archive deleted on the central server
// is readied again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "central/central_names.h"
#include "central/central_security.h"
#include "central/publisher.h"
#include "central/replicator_sync.h"
#include "couchdb/couch_errors.h"
#include "couchdb/couch_settings.h"
#include "database/documents.h"
#include "scripted_http_peer.h"

namespace qx {
namespace {

constexpr const char* kArchive = "ostrel-job-halden-20261214-044000-catalogue-1a2b";

class PublishRoundTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr)
        << "run through ctest (tools/node/with-couchdb.js)";
    couch_ = NewCouchDB();
    for (const char* db : {kCentralDatabase, kCentralShopDatabase, "ostrel-press-halden"}) {
      couch_->DeleteDatabase(db);
      couch_->CreateDatabase(db);
    }
    for (const char* db : {kArchive, "ostrel-jobs-halden"})
      couch_->DeleteDatabase(db);
    if (!couch_->IsDatabaseAvailable(kReplicatorDatabase))
      couch_->CreateDatabase(kReplicatorDatabase);
    for (const JsonValue& row : couch_->GetAllDocs(kReplicatorDatabase))
      if (!GetText(row, "id").starts_with("_design/"))
        couch_->DeleteDocument(kReplicatorDatabase, GetText(row, "id"),
                               GetText(row["value"], "rev"));
    const TCouchSettings local = CouchSettingsFromEnvironment();
    accounts_ = {local.rootURL, local.user, local.password, local.user, local.password, false};
    request_.centralURL = local.rootURL;
    request_.pressId = "halden";
    request_.runningArchive = kArchive;
    request_.loop = {"Keys updated", "", "2026-12-14T07:00:00Z"};
  }

  TCentralConnect Connect(const std::string& password) const {
    const std::string user = accounts_.centralUser;
    return [user, password](const std::string& url) {
      std::shared_ptr<ICouchDB> couch = NewCouchDB();
      couch->SetNewCredentials(url, user, password);
      return couch;
    };
  }

  TPublishOutcome Round() {
    return PublishRound(*couch_, Connect(accounts_.centralPassword), accounts_, request_, memory_);
  }

  std::vector<std::string> OurReplications() {
    std::vector<std::string> ids;
    for (const JsonValue& row : couch_->GetAllDocs(kReplicatorDatabase))
      if (GetText(row, "id").starts_with("qxcockpit-halden-")) ids.push_back(GetText(row, "id"));
    return ids;
  }

  TPublishStatusDoc Status() {
    return RecordFromJson<TPublishStatusDoc>(
        couch_->GetDocument(kCentralDatabase, kPublishStatusId));
  }

  std::shared_ptr<ICouchDB> couch_;
  TPublishAccounts accounts_;
  TPublishRequest request_;
  TPublishMemory memory_;
};

TEST_F(PublishRoundTest, WritesTheReplicationsTheStatusAndTheShopEntryOnce) {
  const TPublishOutcome first = Round();
  EXPECT_EQ(first.notice, "");
  EXPECT_FALSE(first.refused);
  EXPECT_EQ(OurReplications(),
            (std::vector<std::string>{std::string("qxcockpit-halden-archive-") + kArchive,
                                      "qxcockpit-halden-jobs", "qxcockpit-halden-press"}));
  const TPublishStatusDoc status = Status();
  EXPECT_EQ(status.press_id, "halden");
  EXPECT_EQ(status.installation.size(), 32U);
  EXPECT_EQ(status.installation, first.installation);
  EXPECT_EQ(status.job, kArchive);
  EXPECT_EQ(status.loop_status, request_.loop);
  EXPECT_EQ(status.time.size(), 20U);  // yyyy-mm-ddThh:mm:ssZ
  const JsonValue entry = couch_->GetDocument(kCentralShopDatabase, "press-halden");
  EXPECT_EQ(GetText(entry, "press_id"), "halden");
  EXPECT_EQ(GetText(entry, "account"), accounts_.centralUser);
  // Each target readied before the replicator writes it: the overview's role may read it, a
  // validation function keeps other presses out.
  for (const char* database : {kArchive, "ostrel-jobs-halden", "ostrel-press-halden"}) {
    SCOPED_TRACE(database);
    const JsonValue security = couch_->GetServerPath(std::string(database) + "/_security");
    EXPECT_NE(PrintJson(security).find("qxcockpit-reader"), std::string::npos)
        << PrintJson(security);
    EXPECT_NO_THROW(couch_->GetDesignDocument(database, "qxcockpit-publish"));
  }
  // The archive on the central server has the report's views: the overview cannot write them.
  EXPECT_NO_THROW(couch_->GetDesignDocument(kArchive, "report"));

  // Again: the same installation, the same documents; its own status on the central server is
  // no other press's.
  JsonValue own = couch_->GetDocument(kCentralDatabase, kPublishStatusId);
  RemoveMember(own, "_rev");
  couch_->SaveDocument("ostrel-press-halden", own);
  const std::string replicatorSeq =
      GetText(couch_->GetDatabaseInfo(kReplicatorDatabase), "update_seq");
  const TPublishOutcome second = Round();
  EXPECT_EQ(second.notice, "");
  EXPECT_EQ(second.installation, first.installation);
  EXPECT_EQ(GetText(couch_->GetDatabaseInfo(kReplicatorDatabase), "update_seq"), replicatorSeq);
}

TEST_F(PublishRoundTest, ARunningArchiveDeletedOnTheCentralServerIsReadiedAgain) {
  Round();
  // Deleted there; the replicator creates it anew (create_target), with no security of ours.
  couch_->DeleteDatabase(kArchive);
  couch_->CreateDatabase(kArchive);
  EXPECT_EQ(PrintJson(couch_->GetServerPath(std::string(kArchive) + "/_security"))
                .find("qxcockpit-reader"),
            std::string::npos);
  EXPECT_EQ(Round().notice, "");
  EXPECT_NE(PrintJson(couch_->GetServerPath(std::string(kArchive) + "/_security"))
                .find("qxcockpit-reader"),
            std::string::npos);
  EXPECT_NO_THROW(couch_->GetDesignDocument(kArchive, "report"));
}

TEST_F(PublishRoundTest, ASecondPressUnderTheSameIdIsRefused) {
  Round();
  JsonValue other = couch_->GetDocument(kCentralDatabase, kPublishStatusId);
  RemoveMember(other, "_rev");
  other["installation"] = "0123456789abcdef0123456789abcdef";
  couch_->SaveDocument("ostrel-press-halden", other);

  const TPublishOutcome refused = Round();
  EXPECT_TRUE(refused.refused);
  EXPECT_EQ(refused.notice,
            "Press id \"halden\" is published to the central server by another cockpit already: "
            "give each press its own \"press_id\" in \"config-cockpit\".");
  EXPECT_TRUE(OurReplications().empty());
  EXPECT_EQ(Status().publishing, refused.notice);
}

TEST_F(PublishRoundTest, CentralFaultsAreSaidAndThePressPublishesAnyway) {
  struct Case {
    const char* name;
    std::string centralURL;
    std::string password;
    std::string notice;  // its beginning
    bool documents;
  };
  const std::string free = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/";
  const std::vector<Case> cases = {
      {"wrong password", request_.centralURL, "not-the-password",
       "The central server refused the account \"" + accounts_.centralUser +
           "\": check QXCOCKPIT_CENTRAL_USER and QXCOCKPIT_CENTRAL_PASSWORD.",
       true},
      {"nothing listens", free, accounts_.centralPassword, "The central server does not answer (",
       true},
      {"not an address", "central.shop.example:5984", accounts_.centralPassword,
       "Nothing is published to the central server: central_url is not an http:// or https:// "
       "address",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request_.centralURL = c.centralURL;
    TPublishMemory memory;
    const TPublishOutcome outcome =
        PublishRound(*couch_, Connect(c.password), accounts_, request_, memory);
    EXPECT_EQ(outcome.notice.substr(0, c.notice.size()), c.notice) << outcome.notice;
    EXPECT_EQ(outcome.notice.find(c.password), std::string::npos);
    EXPECT_EQ(OurReplications().size(), c.documents ? 3U : 0U);
    EXPECT_EQ(Status().publishing, outcome.notice);
  }
}

TEST_F(PublishRoundTest, AClearedSettingRemovesThisPressesDocuments) {
  Round();
  ASSERT_EQ(OurReplications().size(), 3U);
  request_.centralURL.clear();
  EXPECT_EQ(Round().notice, "");
  EXPECT_TRUE(OurReplications().empty());
}

TEST_F(PublishRoundTest, ThePublisherRunsWhenToldAndAtEveryHeartbeat) {
  std::mutex mutex;
  std::vector<std::string> notices;
  request_.centralURL = "http://127.0.0.1:" + std::to_string(test::UnusedLoopbackPort()) + "/";
  TPublisher publisher(
      accounts_, [] { return NewCouchDB(); }, Connect(accounts_.centralPassword),
      std::chrono::milliseconds(200),
      [&](const std::string& notice) {
        std::lock_guard lock(mutex);
        notices.push_back(notice);
      });
  publisher.Update(request_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (publisher.Rounds() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(publisher.Rounds(), 3);  // the first, then heartbeats
  std::lock_guard lock(mutex);
  ASSERT_EQ(notices.size(), 1U);  // said once while it stays the same
  EXPECT_EQ(notices[0].rfind("The central server does not answer (", 0), 0U) << notices[0];
  EXPECT_EQ(OurReplications().size(), 3U);
}

}  // namespace
}  // namespace qx
