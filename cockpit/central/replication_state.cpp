#include "central/replication_state.h"

#include <array>
#include <utility>

namespace qx {

namespace {
constexpr std::array<std::pair<const char*, TReplicationStateKind>, 7> kStateNames = {{
    {"initializing", TReplicationStateKind::Initializing},
    {"running", TReplicationStateKind::Running},
    {"pending", TReplicationStateKind::Pending},
    {"crashing", TReplicationStateKind::Crashing},
    {"error", TReplicationStateKind::Error},
    {"failed", TReplicationStateKind::Failed},
    {"completed", TReplicationStateKind::Completed},
}};

// The scheduler's "info": {"error": text} for a failing replication (an object or null
// otherwise); an error that is not a text is given as its JSON.
std::string ReasonOf(const JsonValue& entry) {
  const JsonValue* info = FindMember(entry, "info");
  if (!info || !info->is_object()) return {};
  const JsonValue* error = FindMember(*info, "error");
  if (!error || error->is_null()) return {};
  return error->is_string() ? error->get<std::string>() : PrintJson(*error);
}
}  // namespace

bool TReplicationState::Fails() const {
  return state == TReplicationStateKind::Crashing || state == TReplicationStateKind::Error ||
         state == TReplicationStateKind::Failed;
}

TReplicationStateKind ReplicationStateKindOf(const std::string& text) {
  for (const auto& [name, kind] : kStateNames)
    if (text == name) return kind;
  return TReplicationStateKind::Unknown;
}

std::vector<TReplicationState> ReplicationStatesFrom(const JsonValue& schedulerDocs,
                                                     const TReplicationPlan& plan) {
  const JsonValue* docs = FindMember(schedulerDocs, "docs");
  std::vector<TReplicationState> states;
  for (const TReplicationDoc& doc : plan.docs) {
    TReplicationState state{doc.id, doc.kind, TReplicationStateKind::Pending, "pending", {}, 0, {}};
    if (docs && docs->is_array()) {
      for (const JsonValue& entry : *docs) {
        if (GetText(entry, "doc_id") != doc.id) continue;
        state.stateText = GetText(entry, "state");
        state.state = ReplicationStateKindOf(state.stateText);
        state.reason = ReasonOf(entry);
        state.errorCount = GetInteger(entry, "error_count");
        state.lastUpdated = GetText(entry, "last_updated");
        break;
      }
    }
    states.push_back(std::move(state));
  }
  return states;
}

std::vector<TReplicationState> ReadReplicationStates(ICouchDB& db, const TReplicationPlan& plan) {
  if (plan.docs.empty()) return {};
  return ReplicationStatesFrom(db.GetServerPath("_scheduler/docs/_replicator"), plan);
}

}  // namespace qx
