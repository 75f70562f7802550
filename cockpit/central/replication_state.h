#pragma once
// How this press's replications fare, as the server's scheduler says
// (GET /_scheduler/docs/_replicator, Apache CouchDB 3): per wanted document its state and, for
// one that fails, why.

#include <cstdint>
#include <string>
#include <vector>

#include "central/replication_plan.h"
#include "couchdb/couchdb.h"

namespace qx {

enum class TReplicationStateKind {
  Initializing,
  Running,
  Pending,  // also: a wanted document the scheduler does not list (yet)
  Crashing,
  Error,
  Failed,
  Completed,
  Unknown,  // a state this program does not know; its text is in `stateText`
};

struct TReplicationState {
  std::string docId;
  TReplicationKind kind = TReplicationKind::Jobs;
  TReplicationStateKind state = TReplicationStateKind::Pending;
  std::string stateText;  // as the scheduler wrote it
  std::string reason;     // "info"."error" of a failing one ("unauthorized: …")
  std::int64_t errorCount = 0;
  std::string lastUpdated;  // as the scheduler wrote it (UTC)

  // Crashing, error or failed: the replication does not get through.
  bool Fails() const;
};

TReplicationStateKind ReplicationStateKindOf(const std::string& text);

// The states of the plan's documents, in the plan's order, from the scheduler's answer
// ({"docs": [{"doc_id", "state", "info", "error_count", "last_updated"}, …]}).
std::vector<TReplicationState> ReplicationStatesFrom(const JsonValue& schedulerDocs,
                                                     const TReplicationPlan& plan);

// Asks the server; its failures arrive as the client's exceptions.
std::vector<TReplicationState> ReadReplicationStates(ICouchDB& db, const TReplicationPlan& plan);

}  // namespace qx
