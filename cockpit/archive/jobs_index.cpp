/*
 * Reads and writes the "ostrel-jobs" index documents. ReadJobIndex and ListJobIndexDocuments turn
 * a missing document or database into nothing or an empty array. UpdateJobIndex saves through the
 * document's revision and retries on conflicts. DatabaseNames with IsArchiveGone let callers find
 * archives whose database no longer exists.
 */
#include "archive/jobs_index.h"

#include <algorithm>

#include "couchdb/couch_errors.h"

namespace qx {

namespace {
// Save attempts before a conflict is rethrown.
constexpr int kConflictRounds = 5;
}

const std::string& ArchiveDatabaseOf(const TJobIndexDoc& job) {
  // Returns a reference into `job`, valid only while `job` lives.
  return job.database.empty() ? job.id : job.database;
}

std::set<std::string> DatabaseNames(ICouchDB& couch) {
  std::set<std::string> names;
  for (const JsonValue& name : couch.GetAllDBs()) {
    if (name.is_string()) names.insert(name.get<std::string>());
  }
  return names;
}

bool IsArchiveGone(const std::string& state, const std::string& database,
                   const std::set<std::string>& databases) {
  // Removed or missing jobs are expected to have no database, so only running and ended jobs can
  // be gone.
  return (state == kJobRunning || state == kJobEnded) && !databases.contains(database);
}

void EnsureJobsDatabase(ICouchDB& couch) {
  // Another cockpit may create it between this check and the create, hence the DbExists catch.
  if (couch.IsDatabaseAvailable(kJobsDatabase)) return;
  try {
    couch.CreateDatabase(kJobsDatabase);
  } catch (const ECouchError_DbExists&) {
    // made meanwhile by another cockpit of the shop
  }
}

std::optional<TJobIndexDoc> ReadJobIndex(ICouchDB& couch, const std::string& id,
                                         const std::string& jobsDatabase) {
  try {
    return RecordFromJson<TJobIndexDoc>(couch.GetDocument(jobsDatabase, id));
  } catch (const ECouchError_NotFound&) {
    return std::nullopt;
  }
}

TJobIndexDoc UpdateJobIndex(ICouchDB& couch, TJobIndexDoc doc,
                            const std::function<void(TJobIndexDoc&)>& change) {
  // Each round applies `change` to the latest known document; after a conflict the stored one is
  // reloaded, and the fifth conflict is rethrown. If the document has vanished, the retry keeps
  // the current copy.
  for (int round = 1;; ++round) {
    change(doc);
    try {
      // Storing the new revision in the returned document lets a caller save it again without a
      // conflict.
      SetField(doc, &TJobIndexDoc::rev, couch.SaveDocumentRev(kJobsDatabase, RecordToJson(doc)));
      return doc;
    } catch (const ECouchError_Conflict&) {
      if (round == kConflictRounds) throw;
      if (auto stored = ReadJobIndex(couch, doc.id)) doc = std::move(*stored);
    }
  }
}

JsonValue ListJobIndexDocuments(ICouchDB& couch, const std::string& jobsDatabase) {
  JsonValue rows;
  try {
    rows = couch.GetAllDocs(jobsDatabase, {{"include_docs", "true"}});
  } catch (const ECouchError_NotFound&) {
    return JsonValue::array();
  }
  struct TEntry {
    std::string started;
    std::string id;
    JsonValue* doc;
  };
  std::vector<TEntry> entries;
  for (JsonValue& row : rows) {
    JsonValue* doc = FindMember(row, "doc");
    if (!doc || !doc->is_object()) continue;
    std::string id = GetText(*doc, "_id");
    // Design documents hold views, not jobs.
    if (id.starts_with("_design/")) continue;
    entries.push_back({GetText(*doc, "started"), std::move(id), doc});
  }
  // Newest first by comparing "started" as text, which orders fixed-format UTC times; equal times
  // fall back to descending id.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    return a.started != b.started ? a.started > b.started : a.id > b.id;
  });
  JsonValue docs = JsonValue::array();
  for (TEntry& entry : entries)
    docs.push_back(std::move(*entry.doc));
  return docs;
}

std::vector<TJobIndexDoc> ListJobIndex(ICouchDB& couch) {
  std::vector<TJobIndexDoc> jobs;
  for (const JsonValue& doc : ListJobIndexDocuments(couch))
    jobs.push_back(RecordFromJson<TJobIndexDoc>(doc));
  return jobs;
}

}  // namespace qx
