#pragma once
// "qxcockpit-status" in this press's "ostrel-central": how its publishing fares, written by the
// cockpit at the start, at every heartbeat and when the closed-loop status changes, and published
// with the press document. On the central server it is the press's sign of life: the overview
// counts a press whose newest data (this document's time, or its latest sheet's) is too old as
// stale, and shows the replications that fail with their reasons.

#include <string>
#include <vector>

#include "couchdb/couchdb.h"
#include "records/record.h"

namespace qx {

// The closed-loop program's last status texts of the sides, as the console shows them.
struct TPublishLoopStatus {
  std::string front;
  std::string back;
  std::string time;  // UTC: when either changed

  bool operator==(const TPublishLoopStatus&) const = default;
};
QX_RECORD(TPublishLoopStatus, QX_FIELD(front), QX_FIELD(back), QX_FIELD(time))

struct TPublishReplication {
  std::string id;
  std::string kind;   // "jobs", "press", "archive"
  std::string state;  // the scheduler's state; "pending" while it lists none
  std::string reason;
};
QX_RECORD(TPublishReplication, QX_FIELD(id), QX_FIELD(kind), QX_FIELD(state), QX_FIELD(reason))

struct TPublishStatusDoc {
  std::string id;
  std::string rev;
  std::string type = "qxcockpit-status";
  std::string press_id;      // as configured
  std::string installation;  // this press's server (InstallationId): tells two presses apart
  std::string time;          // UTC, when written
  std::string job;           // the running job's archive
  TPublishLoopStatus loop_status;
  std::vector<TPublishReplication> replications;
  std::string publishing;  // why this press does not publish; empty when it does
  TKeptMembers kept_;
};
QX_RECORD(TPublishStatusDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(type, "qxcockpit-status"), QX_FIELD(press_id), QX_FIELD(installation),
          QX_FIELD(time), QX_FIELD(job), QX_FIELD(loop_status), QX_FIELD(replications),
          QX_FIELD(publishing))

// This press's server's own id: 32 hex digits made once and kept in
// "_local/qxcockpit-installation" of "ostrel-central" (local documents are never replicated, so
// a copy of the database elsewhere does not carry it).
std::string InstallationId(ICouchDB& local);

// What a cockpit says when another cockpit publishes under its press id already (its notice, and
// the overview's text for such a press).
std::string DuplicatePressNotice(const std::string& pressId);

// Writes `doc` as "qxcockpit-status" of "ostrel-central" over whatever revision is stored.
void WritePublishStatus(ICouchDB& local, TPublishStatusDoc doc);

}  // namespace qx
