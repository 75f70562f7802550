#include "archive/archive_copy.h"

#include <vector>

namespace qx {

namespace {
// Documents per "_bulk_get" and "_bulk_docs": a measurement with spectra is some 150 KB of text
// and a few times that parsed; a backlog of scans is copied ten at a time, so the cockpit's memory
// does not grow with it.
constexpr std::size_t kBatch = 10;
}  // namespace

JsonValue CurrentRevisions(ICouchDB& couch, const std::string& database) {
  JsonValue idRevs = JsonValue::object();
  for (const JsonValue& row : couch.GetAllDocs(database)) {
    const JsonValue* value = FindMember(row, "value");
    const std::string rev = value ? GetText(*value, "rev") : std::string();
    const std::string id = GetText(row, "id");
    if (!rev.empty() && !id.starts_with("_design/")) idRevs[id] = JsonValue::array({rev});
  }
  return idRevs;
}

JsonValue MissingRevisions(ICouchDB& couch, const std::string& archive, const JsonValue& idRevs) {
  JsonValue missing = JsonValue::object();
  if (!idRevs.is_object() || idRevs.empty()) return missing;
  const JsonValue diff = couch.RevsDiff(archive, idRevs);
  if (!diff.is_object()) return missing;
  for (const auto& [id, entry] : diff.items()) {
    const JsonValue* revs = FindMember(entry, "missing");
    if (revs && revs->is_array() && !revs->empty()) missing[id] = *revs;
  }
  return missing;
}

std::size_t CopyMissing(ICouchDB& couch, const std::string& live, const std::string& archive,
                        const JsonValue& idRevs) {
  const JsonValue missing = MissingRevisions(couch, archive, idRevs);
  std::vector<JsonValue> wanted;
  for (const auto& [id, revs] : missing.items()) {
    for (const JsonValue& rev : revs) {
      JsonValue one = JsonValue::object();
      one["id"] = id;
      one["rev"] = rev;
      wanted.push_back(std::move(one));
    }
  }
  std::size_t copied = 0;
  for (std::size_t at = 0; at < wanted.size(); at += kBatch) {
    JsonValue batch = JsonValue::array();
    for (std::size_t i = at; i < wanted.size() && i < at + kBatch; ++i)
      batch.push_back(wanted[i]);
    const JsonValue docs = couch.BulkGetWithHistory(live, batch);
    couch.SaveReplicated(archive, docs);
    copied += docs.size();
  }
  return copied;
}

}  // namespace qx
