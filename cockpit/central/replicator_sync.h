#pragma once
// Makes the local server's "_replicator" hold exactly the wanted documents of this press: a
// missing one is created, one whose content differs (edited by hand, or the plan changed) is
// written again, one of this press no longer wanted is deleted, an identical one is left alone
// (a second run writes nothing). Documents of other presses and of other programs are never
// touched. "_replicator" is created when it is missing.

#include <string>
#include <vector>

#include "central/replication_plan.h"
#include "couchdb/couchdb.h"

namespace qx {

// The ids of what one run did.
struct TReplicationSyncSummary {
  std::vector<std::string> created;
  std::vector<std::string> rewritten;
  std::vector<std::string> deleted;
  std::vector<std::string> unchanged;

  bool WroteNothing() const { return created.empty() && rewritten.empty() && deleted.empty(); }
};

inline constexpr const char* kReplicatorDatabase = "_replicator";

// Server failures arrive as the client's exceptions; what was done before stays done (the next
// run goes on from there).
TReplicationSyncSummary SyncReplications(ICouchDB& db, const TReplicationPlan& wanted);

// Whether `stored` (as "_replicator" gives it) says what `wanted` says: without "_rev" and the
// members the replicator adds ("_replication_*", "owner"), member order aside.
bool SameReplication(const JsonValue& stored, const JsonValue& wanted);

}  // namespace qx
