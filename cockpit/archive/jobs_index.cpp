#include "archive/jobs_index.h"

#include <algorithm>

#include "couchdb/couch_errors.h"

namespace qx {

namespace {
constexpr int kConflictRounds = 5;
}

void EnsureJobsDatabase(ICouchDB& couch) {
  if (couch.IsDatabaseAvailable(kJobsDatabase)) return;
  try {
    couch.CreateDatabase(kJobsDatabase);
  } catch (const ECouchError_DbExists&) {
    // made meanwhile by another cockpit of the shop
  }
}

std::optional<TJobIndexDoc> ReadJobIndex(ICouchDB& couch, const std::string& id) {
  try {
    return RecordFromJson<TJobIndexDoc>(couch.GetDocument(kJobsDatabase, id));
  } catch (const ECouchError_NotFound&) {
    return std::nullopt;
  }
}

TJobIndexDoc UpdateJobIndex(ICouchDB& couch, TJobIndexDoc doc,
                            const std::function<void(TJobIndexDoc&)>& change) {
  for (int round = 1;; ++round) {
    change(doc);
    try {
      SetField(doc, &TJobIndexDoc::rev, couch.SaveDocumentRev(kJobsDatabase, RecordToJson(doc)));
      return doc;
    } catch (const ECouchError_Conflict&) {
      if (round == kConflictRounds) throw;
      if (auto stored = ReadJobIndex(couch, doc.id)) doc = std::move(*stored);
    }
  }
}

std::vector<TJobIndexDoc> ListJobIndex(ICouchDB& couch) {
  std::vector<TJobIndexDoc> jobs;
  JsonValue rows;
  try {
    rows = couch.GetAllDocs(kJobsDatabase, {{"include_docs", "true"}});
  } catch (const ECouchError_NotFound&) {
    return jobs;
  }
  for (const JsonValue& row : rows) {
    const JsonValue* doc = FindMember(row, "doc");
    if (!doc || !doc->is_object() || GetText(*doc, "_id").starts_with("_design/")) continue;
    jobs.push_back(RecordFromJson<TJobIndexDoc>(*doc));
  }
  std::sort(jobs.begin(), jobs.end(), [](const TJobIndexDoc& a, const TJobIndexDoc& b) {
    return a.started != b.started ? a.started > b.started : a.id > b.id;
  });
  return jobs;
}

}  // namespace qx
