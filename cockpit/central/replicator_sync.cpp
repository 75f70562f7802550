#include "central/replicator_sync.h"

#include <algorithm>
#include <map>

namespace qx {

namespace {

// What the server writes into a replication document itself.
bool IsServerMember(const std::string& name) {
  return name == "_rev" || name.starts_with("_replication_") || name == "owner";
}

// Equal JSON with objects compared member by member whatever their order.
bool SameValue(const JsonValue& a, const JsonValue& b) {
  if (a.is_object() != b.is_object() || a.is_array() != b.is_array()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!SameValue(a[i], b[i])) return false;
    return true;
  }
  if (!a.is_object()) return a == b;
  if (a.size() != b.size()) return false;
  for (const auto& [name, value] : a.items()) {
    const JsonValue* other = FindMember(b, name);
    if (!other || !SameValue(value, *other)) return false;
  }
  return true;
}

JsonValue WithoutServerMembers(const JsonValue& doc) {
  JsonValue kept = JsonValue::object();
  for (const auto& [name, value] : doc.items())
    if (!IsServerMember(name)) kept[name] = value;
  return kept;
}

bool IsOurs(const JsonValue& doc, const std::string& pressId) {
  const JsonValue* marker = FindMember(doc, kReplicationMarker);
  return marker && marker->is_object() && GetText(*marker, "press_id") == pressId;
}

}  // namespace

bool SameReplication(const JsonValue& stored, const JsonValue& wanted) {
  return SameValue(WithoutServerMembers(stored), WithoutServerMembers(wanted));
}

TReplicationSyncSummary SyncReplications(ICouchDB& db, const TReplicationPlan& wanted) {
  if (!db.IsDatabaseAvailable(kReplicatorDatabase)) db.CreateDatabase(kReplicatorDatabase);
  // This press's documents by id: marked as ours, or under a wanted id (a hand edit that lost
  // the marker is put back, not run into a conflict).
  std::map<std::string, JsonValue> stored;
  if (!wanted.pressId.empty()) {
    const auto isWanted = [&wanted](const std::string& id) {
      return std::any_of(wanted.docs.begin(), wanted.docs.end(),
                         [&id](const TReplicationDoc& doc) { return doc.id == id; });
    };
    for (const JsonValue& row : db.GetAllDocs(kReplicatorDatabase, {{"include_docs", "true"}})) {
      const JsonValue* doc = FindMember(row, "doc");
      const std::string id = GetText(row, "id");
      if (doc && doc->is_object() && (IsOurs(*doc, wanted.pressId) || isWanted(id)))
        stored.emplace(id, *doc);
    }
  }
  TReplicationSyncSummary summary;
  for (const TReplicationDoc& doc : wanted.docs) {
    JsonValue json = ReplicationDocumentJson(doc, wanted.pressId);
    const auto found = stored.find(doc.id);
    if (found == stored.end()) {
      db.SaveDocument(kReplicatorDatabase, std::move(json));
      summary.created.push_back(doc.id);
      continue;
    }
    if (SameReplication(found->second, json)) {
      summary.unchanged.push_back(doc.id);
    } else {
      // Deleted and written anew rather than updated: a server whose replicator marks a
      // document "triggered" refuses any edit of it but the replicator's own.
      db.DeleteDocument(kReplicatorDatabase, doc.id, GetText(found->second, "_rev"));
      db.SaveDocument(kReplicatorDatabase, std::move(json));
      summary.rewritten.push_back(doc.id);
    }
    stored.erase(found);
  }
  for (const auto& [id, doc] : stored) {
    db.DeleteDocument(kReplicatorDatabase, id, GetText(doc, "_rev"));
    summary.deleted.push_back(id);
  }
  return summary;
}

}  // namespace qx
