// Copying documents revision for revision ("_revs_diff", "_bulk_get", "new_edits": false) and a
// database's local documents.
#include "couchdb/couch_errors.h"
#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"

namespace qx {

JsonValue TCouchDBIndy::RevsDiff(const std::string& dbName, const JsonValue& idRevs) {
  // The argument maps ids to revision lists. A non-object or empty one gives an empty object
  // without a request.
  if (!idRevs.is_object() || idRevs.empty()) return JsonValue::object();
  return SendRequest("POST", dbName + "/_revs_diff", PrintJson(idRevs));
}

JsonValue TCouchDBIndy::BulkGetWithHistory(const std::string& dbName, const JsonValue& idRevs) {
  JsonValue docs = JsonValue::array();
  // An empty or non-array list returns an empty array without a request.
  if (!idRevs.is_array() || idRevs.empty()) return docs;
  JsonValue body = JsonValue::object();
  body["docs"] = idRevs;
  // revs=true brings each document's revision history, and attachments=true includes attachment
  // bodies inline. Together they give what SaveReplicated needs to store the revisions unchanged.
  JsonValue answer = SendRequest("POST", dbName + "/_bulk_get", PrintJson(body),
                                 {{"revs", "true"}, {"attachments", "true"}});
  // {"results": [{"id", "docs": [{"ok": doc} | {"error": …}]}]}
  const JsonValue* results = FindMember(answer, "results");
  // Results without a document list, and entries that carry "error" instead of "ok", are skipped
  // silently. The documents of all ids end up in one flat array.
  if (!results || !results->is_array()) return docs;
  for (const JsonValue& result : *results) {
    const JsonValue* found = FindMember(result, "docs");
    if (!found || !found->is_array()) continue;
    for (const JsonValue& one : *found) {
      const JsonValue* doc = FindMember(one, "ok");
      if (doc && doc->is_object()) docs.push_back(*doc);
    }
  }
  return docs;
}

// A non-array or empty list returns without a request.
void TCouchDBIndy::SaveReplicated(const std::string& dbName, const JsonValue& docs) {
  if (!docs.is_array() || docs.empty()) return;
  JsonValue body = JsonValue::object();
  body["docs"] = docs;
  // With new_edits false the server keeps the revisions as given instead of making new ones.
  body["new_edits"] = false;
  JsonValue answer = SendRequest("POST", dbName + "/_bulk_docs", PrintJson(body));
  // With "new_edits": false the server answers only the documents it could not store.
  if (!answer.is_array()) return;
  // The first row with an "error" raises runtime_error naming the id, database, error and reason;
  // rows after it are not examined.
  for (const JsonValue& row : answer) {
    const std::string error = GetText(row, "error");
    if (!error.empty())
      throw std::runtime_error("Cannot store \"" + GetText(row, "id") + "\" in " + dbName + ": " +
                               error + " " + GetText(row, "reason"));
  }
}

JsonValue TCouchDBIndy::GetLocal(const std::string& dbName, const std::string& name) {
  // The name is encoded as one path segment below "_local/".
  return SendRequest("GET", dbName + "/_local/" + EncodePathSegment(name));
}

void TCouchDBIndy::SaveLocal(const std::string& dbName, const std::string& name, JsonValue doc) {
  // The name in the path identifies the document, so an "_id" left in the body, for example by
  // GetLocal, is dropped before sending.
  RemoveMember(doc, "_id");
  SendRequest("PUT", dbName + "/_local/" + EncodePathSegment(name), PrintJson(doc));
}

}  // namespace qx
