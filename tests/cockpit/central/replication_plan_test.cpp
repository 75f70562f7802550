// The replication documents a press wants: the names on the central server for odd press ids,
// continuous against one-shot, the accounts only in the "auth" objects, the press document's
// doc_ids, nothing without a central URL or press id, and bad settings refused by name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "central/central_names.h"
#include "central/replication_plan.h"

namespace qx {
namespace {

constexpr const char* kRunning = "ostrel-job-halden-1-20261214-044000-catalogue-1a2b";
constexpr const char* kEnded = "ostrel-job-halden-1-20261213-101500-flyer-9f00";

TPublishSettings Settings() {
  TPublishSettings s;
  s.centralURL = "https://central.shop.example:6984";
  s.centralUser = "halden";
  s.centralPassword = "c3ntr@l:pw/?#";
  s.localURL = "http://127.0.0.1:5984/";
  s.localUser = "ostrel";
  s.localPassword = "l0cal:pw@";
  s.pressId = "Halden 1";
  s.runningArchive = kRunning;
  s.endedArchives = {kEnded};
  return s;
}

const TReplicationDoc* Find(const TReplicationPlan& plan, const std::string& id) {
  for (const TReplicationDoc& doc : plan.docs)
    if (doc.id == id) return &doc;
  return nullptr;
}

TEST(CentralNames, CarryThePressIdAsAValidDatabaseName) {
  struct Case {
    const char* pressId;
    const char* jobs;
    const char* docId;
  };
  for (const Case& c : std::vector<Case>{
           {"halden", "ostrel-jobs-halden", "qxcockpit-halden-jobs"},
           {"Halden 1", "ostrel-jobs-halden-1", "qxcockpit-halden-1-jobs"},
           {"  Speedmaster/XL 106 ", "ostrel-jobs-speedmaster-xl-106",
            "qxcockpit-speedmaster-xl-106-jobs"},
           {"7-Farben", "ostrel-jobs-7-farben", "qxcockpit-7-farben-jobs"},
           {"Ärger__Presse", "ostrel-jobs-rger-presse", "qxcockpit-rger-presse-jobs"},
       }) {
    SCOPED_TRACE(c.pressId);
    EXPECT_EQ(CentralJobsDatabase(c.pressId), c.jobs);
    EXPECT_EQ(ReplicationDocumentId(c.pressId, "jobs"), c.docId);
    const std::string press = CentralPressPart(c.pressId);
    EXPECT_EQ(CentralPressDatabase(c.pressId), "ostrel-press-" + press);
    EXPECT_EQ(CentralRegistryDocumentId(c.pressId), "press-" + press);
  }
  EXPECT_EQ(CentralPressPart("ein sehr langer Name einer Druckmaschine in der Halle zwei").size(),
            40U);
}

TEST(ReplicationPlan, CopiesEachDatabaseToItsNameOnTheCentralServer) {
  const TReplicationPlan plan = PlanReplications(Settings());
  EXPECT_EQ(plan.pressId, "halden-1");
  struct Want {
    std::string id;
    std::string source;
    std::string target;
    bool continuous;
  };
  const std::string central = "https://central.shop.example:6984/";
  const std::string local = "http://127.0.0.1:5984/";
  const std::vector<Want> wants = {
      {"qxcockpit-halden-1-jobs", local + "ostrel-jobs", central + "ostrel-jobs-halden-1", true},
      {"qxcockpit-halden-1-press", local + "ostrel-central", central + "ostrel-press-halden-1",
       true},
      {std::string("qxcockpit-halden-1-archive-") + kRunning, local + kRunning, central + kRunning,
       true},
      {std::string("qxcockpit-halden-1-archive-") + kEnded, local + kEnded, central + kEnded,
       false},
  };
  ASSERT_EQ(plan.docs.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(wants[i].id);
    const TReplicationDoc& doc = plan.docs[i];
    EXPECT_EQ(doc.id, wants[i].id);
    EXPECT_EQ(doc.source.url, wants[i].source);
    EXPECT_EQ(doc.target.url, wants[i].target);
    EXPECT_EQ(doc.continuous, wants[i].continuous);
    EXPECT_EQ(doc.docIds.empty(), doc.kind != TReplicationKind::Press);
  }
  EXPECT_EQ(Find(plan, "qxcockpit-halden-1-press")->docIds,
            (std::vector<std::string>{"press-halden", "config-cockpit", "qxcockpit-status"}));
}

TEST(ReplicationPlan, DocumentsHoldTheAccountsOnlyInTheirAuthObjects) {
  const TReplicationPlan plan = PlanReplications(Settings());
  ASSERT_FALSE(plan.docs.empty());
  for (const TReplicationDoc& doc : plan.docs) {
    SCOPED_TRACE(doc.id);
    const JsonValue json = ReplicationDocumentJson(doc, plan.pressId);
    for (const char* side : {"source", "target"}) {
      const std::string url = GetText(json[side], "url");
      EXPECT_EQ(url.find('@'), std::string::npos) << url;
      EXPECT_EQ(url.find("pw"), std::string::npos) << url;
    }
    EXPECT_EQ(GetText(json["source"]["auth"]["basic"], "username"), "ostrel");
    EXPECT_EQ(GetText(json["source"]["auth"]["basic"], "password"), "l0cal:pw@");
    EXPECT_EQ(GetText(json["target"]["auth"]["basic"], "username"), "halden");
    EXPECT_EQ(GetText(json["target"]["auth"]["basic"], "password"), "c3ntr@l:pw/?#");
    EXPECT_TRUE(GetBool(json, "create_target"));
    EXPECT_EQ(GetBool(json, "continuous"), doc.continuous);
    EXPECT_EQ(HasMember(json, "doc_ids"), doc.kind == TReplicationKind::Press);
    EXPECT_EQ(GetText(json["qxcockpit"], "press_id"), "halden-1");
    EXPECT_EQ(GetText(json["qxcockpit"], "kind"), KindName(doc.kind));
    // Only the two "auth" objects hold a password anywhere in the document.
    JsonValue bare = json;
    RemoveMember(bare["source"], "auth");
    RemoveMember(bare["target"], "auth");
    EXPECT_EQ(PrintJson(bare).find("pw"), std::string::npos) << PrintJson(bare);
  }
}

TEST(ReplicationPlan, WithoutCentralAccountTheTargetHasNoAuth) {
  TPublishSettings s = Settings();
  s.centralUser.clear();
  s.centralPassword.clear();
  const TReplicationPlan plan = PlanReplications(s);
  ASSERT_FALSE(plan.docs.empty());
  EXPECT_FALSE(HasMember(ReplicationDocumentJson(plan.docs[0], plan.pressId)["target"], "auth"));
}

TEST(ReplicationPlan, WithoutAJobArchiveOnlyTheJobsIndexAndPressAndEachArchiveOnce) {
  TPublishSettings s = Settings();
  s.runningArchive.clear();
  s.endedArchives.clear();
  const TReplicationPlan plan = PlanReplications(s);
  ASSERT_EQ(plan.docs.size(), 2U);
  // An archive both running and listed as ended is the running one, copied continuously; one
  // listed twice is copied once.
  s.runningArchive = kRunning;
  s.endedArchives = {kRunning, kEnded, kEnded};
  const TReplicationPlan both = PlanReplications(s);
  ASSERT_EQ(both.docs.size(), 4U);
  EXPECT_TRUE(both.docs[2].continuous);
  EXPECT_FALSE(both.docs[3].continuous);
}

TEST(ReplicationPlan, PlainHttpToAnotherMachineOnlyWhenAllowed) {
  TPublishSettings s = Settings();
  s.centralURL = "http://10.0.0.5:5984/";
  EXPECT_THROW(PlanReplications(s), std::invalid_argument);
  s.allowPlainHttp = true;
  EXPECT_EQ(PlanReplications(s).docs[0].target.url, "http://10.0.0.5:5984/ostrel-jobs-halden-1");
  // This machine is no other machine.
  s.allowPlainHttp = false;
  s.centralURL = "http://localhost:5984";
  EXPECT_EQ(PlanReplications(s).docs[0].target.url, "http://localhost:5984/ostrel-jobs-halden-1");
}

TEST(ReplicationPlan, NothingWithoutCentralURLOrPressIdButThePressIsNamed) {
  TPublishSettings noURL = Settings();
  noURL.centralURL.clear();
  const TReplicationPlan cleared = PlanReplications(noURL);
  EXPECT_TRUE(cleared.docs.empty());
  EXPECT_EQ(cleared.pressId, "halden-1");  // its documents can still be told and removed
  for (const char* pressId : {"", " -- "}) {
    TPublishSettings noPress = Settings();
    noPress.pressId = pressId;
    EXPECT_TRUE(PlanReplications(noPress).docs.empty()) << pressId;
  }
}

TEST(ReplicationPlan, BadSettingsAreRefusedByNameWithoutThePassword) {
  struct Case {
    const char* centralURL;
    const char* running;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"central.shop.example:5984", kRunning, "central_url is not an http"},
           {"ftp://central.shop.example/", kRunning, "central_url is not an http"},
           {"https://halden:secretpw@central.shop.example/", kRunning,
            "central_url holds an account"},
           {"https:///", kRunning, "central_url names no server"},
           {"http://central.shop.example:5984/", kRunning,
            "central_url http://central.shop.example:5984 is plain http:// to another machine"},
           {"https://central.shop.example/", "ostrel-cockpit-scans",
            "not a job archive's name: \"ostrel-cockpit-scans\""},
       }) {
    SCOPED_TRACE(c.centralURL);
    TPublishSettings s = Settings();
    s.centralURL = c.centralURL;
    s.runningArchive = c.running;
    try {
      PlanReplications(s);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_EQ(message.find("secretpw"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace qx
