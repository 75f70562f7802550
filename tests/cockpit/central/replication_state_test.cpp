// The states of this press's replications from the server's scheduler
// (GET /_scheduler/docs/_replicator as Apache CouchDB 3 answers it; pouchdb-server has no
// scheduler, so a scripted peer answers): running, crashing with its reason, failed, a completed
// one-shot copy, a document not listed yet (pending), another press's document left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "central/replication_state.h"
#include "scripted_http_peer.h"

namespace qx {
namespace {

constexpr const char* kEnded = "ostrel-job-halden-20261213-101500-flyer-9f00";
constexpr const char* kRunning = "ostrel-job-halden-20261214-044000-catalogue-1a2b";
constexpr const char* kUnauthorized =
    "unauthorized: unauthorized to access or create database "
    "https://central.shop.example/ostrel-jobs-halden/";

// What Apache CouchDB 3 answers, member for member as its documentation shows.
const char* const kSchedulerDocs = R"({"total_rows": 6, "offset": 0, "docs": [
  {"database": "_replicator", "doc_id": "qxcockpit-halden-archive-ostrel-job-halden-20261214-044000-catalogue-1a2b",
   "id": "e5c1d0b2+continuous", "node": "couchdb@127.0.0.1",
   "source": "http://127.0.0.1:5984/ostrel-job-halden-20261214-044000-catalogue-1a2b/",
   "target": "https://central.shop.example/ostrel-job-halden-20261214-044000-catalogue-1a2b/",
   "state": "running",
   "info": {"revisions_checked": 12, "missing_revisions_found": 12, "docs_read": 12,
            "docs_written": 12, "changes_pending": 0, "doc_write_failures": 0,
            "checkpointed_source_seq": "12-g1AAAA"},
   "error_count": 0, "last_updated": "2026-12-14T04:40:12Z", "start_time": "2026-12-14T04:40:10Z"},
  {"database": "_replicator", "doc_id": "qxcockpit-halden-jobs", "id": null, "state": "crashing",
   "info": {"error": "unauthorized: unauthorized to access or create database https://central.shop.example/ostrel-jobs-halden/"},
   "error_count": 3, "last_updated": "2026-12-14T04:41:00Z", "start_time": "2026-12-14T04:40:10Z"},
  {"database": "_replicator", "doc_id": "qxcockpit-halden-archive-ostrel-job-halden-20261213-101500-flyer-9f00",
   "id": null, "state": "completed",
   "info": {"revisions_checked": 311, "missing_revisions_found": 311, "docs_read": 311,
            "docs_written": 311, "changes_pending": null, "doc_write_failures": 0,
            "checkpointed_source_seq": "311-g1AAAA"},
   "error_count": 0, "last_updated": "2026-12-14T04:40:40Z", "start_time": "2026-12-14T04:40:10Z"},
  {"database": "_replicator", "doc_id": "qxcockpit-halden-2-live", "id": null, "state": "failed",
   "info": {"error": "some other press"}, "error_count": 1,
   "last_updated": "2026-12-14T04:40:00Z", "start_time": "2026-12-14T04:40:00Z"}
]})";

TReplicationPlan Plan() {
  TPublishSettings s;
  s.centralURL = "https://central.shop.example/";
  s.centralUser = "halden";
  s.centralPassword = "central-secret-7f3";
  s.localURL = "http://127.0.0.1:5984/";
  s.pressId = "halden";
  s.runningArchive = kRunning;
  s.endedArchives = {kEnded};
  return PlanReplications(s);
}

TEST(ReplicationState, ReadsThisPressesReplicationsFromTheScheduler) {
  test::TScriptedHttpPeer peer([](const test::TPeerRequest& request) {
    if (request.method == "GET" && request.target == "/_scheduler/docs/_replicator")
      return test::TPeerReply{200, kSchedulerDocs, {{"Content-Type", "application/json"}}};
    return test::TPeerReply{
        404, R"({"error":"not_found","reason":"missing"})", {{"Content-Type", "application/json"}}};
  });
  TCouchSettings settings{peer.RootURL(), "ostrel", "local-pw", "new-pw"};
  TCouchDBIndy couch(peer.RootURL(), settings);
  const std::vector<TReplicationState> states = ReadReplicationStates(couch, Plan());

  struct Want {
    std::string docId;
    TReplicationStateKind state;
    std::string reason;
    std::int64_t errorCount;
    bool fails;
  };
  const std::vector<Want> wants = {
      {"qxcockpit-halden-jobs", TReplicationStateKind::Crashing, kUnauthorized, 3, true},
      // Not listed by the scheduler yet: written, not yet taken up.
      {"qxcockpit-halden-press", TReplicationStateKind::Pending, "", 0, false},
      {std::string("qxcockpit-halden-archive-") + kRunning, TReplicationStateKind::Running, "", 0,
       false},
      {std::string("qxcockpit-halden-archive-") + kEnded, TReplicationStateKind::Completed, "", 0,
       false},
  };
  ASSERT_EQ(states.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    SCOPED_TRACE(wants[i].docId);
    EXPECT_EQ(states[i].docId, wants[i].docId);
    EXPECT_EQ(states[i].state, wants[i].state);
    EXPECT_EQ(states[i].reason, wants[i].reason);
    EXPECT_EQ(states[i].errorCount, wants[i].errorCount);
    EXPECT_EQ(states[i].Fails(), wants[i].fails);
  }
  EXPECT_EQ(states[0].lastUpdated, "2026-12-14T04:41:00Z");
  EXPECT_EQ(states[3].kind, TReplicationKind::Archive);
  ASSERT_EQ(peer.Requests().size(), 1U);
}

TEST(ReplicationState, StatesAndReasonsAsTheSchedulerWritesThem) {
  struct Case {
    const char* entry;
    TReplicationStateKind state;
    const char* reason;
    bool fails;
  };
  for (
      const Case& c : std::vector<Case>{
          {R"({"state": "initializing", "info": null})", TReplicationStateKind::Initializing, "",
           false},
          {R"({"state": "pending", "info": null})", TReplicationStateKind::Pending, "", false},
          {R"({"state": "error", "info": {"error": "db_not_found: could not open http://127.0.0.1:5984/ostrel-jobs/"}})",
           TReplicationStateKind::Error,
           "db_not_found: could not open http://127.0.0.1:5984/ostrel-jobs/", true},
          {R"({"state": "failed", "info": {"error": {"bad_source": "unreachable"}}})",
           TReplicationStateKind::Failed, R"({"bad_source":"unreachable"})", true},
          {R"({"state": "halted"})", TReplicationStateKind::Unknown, "", false},
      }) {
    SCOPED_TRACE(c.entry);
    JsonValue entry = ParseJson(c.entry);
    entry["doc_id"] = "qxcockpit-halden-jobs";
    JsonValue answer = JsonValue::object();
    answer["docs"] = JsonValue::array();
    answer["docs"].push_back(entry);
    const std::vector<TReplicationState> states = ReplicationStatesFrom(answer, Plan());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states[0].state, c.state);
    EXPECT_EQ(states[0].stateText, GetText(entry, "state"));
    EXPECT_EQ(states[0].reason, c.reason);
    EXPECT_EQ(states[0].Fails(), c.fails);
  }
}

TEST(ReplicationState, NothingIsAskedWhenNothingIsWanted) {
  test::TScriptedHttpPeer peer([](const test::TPeerRequest&) { return test::TPeerReply{}; });
  TCouchSettings settings{peer.RootURL(), "ostrel", "local-pw", "new-pw"};
  TCouchDBIndy couch(peer.RootURL(), settings);
  EXPECT_TRUE(ReadReplicationStates(couch, TReplicationPlan{"halden", {}}).empty());
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
}  // namespace qx
