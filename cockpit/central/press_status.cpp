/*
 * Judges a replication state text by its kind, as TReplicationState::Fails does.
 */
#include "central/press_status.h"

#include "central/replication_state.h"

namespace qx {

bool IsFailingReplication(const std::string& state) {
  TReplicationState known;
  known.state = ReplicationStateKindOf(state);
  return known.Fails();
}

}  // namespace qx
