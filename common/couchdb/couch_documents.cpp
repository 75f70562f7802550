// Documents: existence, reading (one, all, by keys), revisions, saving one or many, copying,
// deleting.
#include <charconv>

#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"
#include "couchdb/url_encoding.h"

namespace qx {

namespace {

// Every double quote is removed, not just the outer pair, so "\"3-a1b2\"" becomes 3-a1b2.
std::string RemoveQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

// CouchDB gives the quoted revision ("3-a1b2...") as a document's ETag; pouchdb-server gives a
// hash of its own.
bool IsRevision(std::string_view text) {
  // Digits before the dash and hex digits after it are required. "3-a1b2" passes, while "-a1",
  // "3-", "x3-ab" and "3-xyz" all fail.
  auto dash = text.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == text.size()) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  for (std::size_t i = dash + 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

std::int64_t TCouchDBIndy::ReturnNumericRevision(std::string_view rawRev) {
  // Only the digits before the first dash count. "12-abc" gives 12, while "abc", "", "12x-ab",
  // "-3" and numbers too large for int64 all give 0.
  auto number = rawRev.substr(0, rawRev.find('-'));
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc() && end == number.data() + number.size() ? value : 0;
}

void TCouchDBIndy::PrepareForSave(JsonValue& doc) {
  // An empty "_rev" is removed, so the document is saved as new instead of against an empty
  // revision.
  if (GetText(doc, "_rev").empty()) RemoveMember(doc, "_rev");
  // Only attachments marked "stub" are kept, so an attachment carrying inline data is dropped. For
  // example, {"a.png": stub, "b.png": data} keeps a.png alone, and when nothing is kept the member
  // disappears.
  if (const JsonValue* attachments = FindMember(doc, "_attachments")) {
    JsonValue stored = JsonValue::object();
    if (attachments->is_object())
      for (const auto& [name, attachment] : attachments->items())
        if (GetBool(attachment, "stub")) stored[name] = attachment;
    if (stored.empty())
      RemoveMember(doc, "_attachments");
    else
      doc["_attachments"] = std::move(stored);
  }
}

bool TCouchDBIndy::IsDocumentAvailable(const std::string& dbName, const std::string& docId) {
  std::string path = dbName;
  // An empty id asks about the database itself, unless the policy answers false without a request.
  if (docId.empty()) {
    // Otherwise the question is whether the database itself exists.
    if (policy_.emptyDocumentIdIsMissing) return false;
  } else {
    path += "/" + EncodeDocumentId(docId);
  }
  try {
    return !GetBool(SendRequest("HEAD", path), "error", true);
  } catch (const ECouchError_NotFound&) {
    // Under the maintenance policy a not-found failure propagates instead of becoming false.
    if (!policy_.notFoundIsMissing) throw;
    return false;
  }
}

JsonValue TCouchDBIndy::GetAllDocs(const std::string& dbName, const TQuery& query) {
  return couch_internal::RowsOf(SendRequest("GET", dbName + "/_all_docs", {}, query));
}

JsonValue TCouchDBIndy::PostAllDocs(const std::string& dbName, const JsonValue& payload,
                                    const TQuery& query) {
  return couch_internal::RowsOf(
      SendRequest("POST", dbName + "/_all_docs", PrintJson(payload), query));
}

JsonValue TCouchDBIndy::GetDocument(const std::string& dbName, const std::string& docId) {
  return SendRequest("GET", dbName + "/" + EncodeDocumentId(docId));
}

std::string TCouchDBIndy::RevisionFromHead(const std::string& dbName, const std::string& docId) {
  // Exchange gives the raw response, so an error status yields "" instead of raising.
  THttpResponse head = Exchange("HEAD", dbName + "/" + EncodeDocumentId(docId));
  if (head.IsError()) return {};
  std::string etag = RemoveQuotes(head.Header("etag"));
  // When the ETag is not a revision, the document is read in full, which costs a second request.
  if (IsRevision(etag)) return etag;
  // The server's ETag is not the revision: read it from the document.
  return GetText(GetDocument(dbName, docId), "_rev");
}

std::string TCouchDBIndy::GetDocumentRevision(const std::string& dbName, const std::string& docId) {
  // The maintenance build lets any failure propagate; the cockpit build turns every failure into
  // "".
  if (!policy_.revisionLookupFailureIsEmpty) return RevisionFromHead(dbName, docId);
  try {
    return RevisionFromHead(dbName, docId);
  } catch (...) {
    return {};
  }
}

JsonValue TCouchDBIndy::GetDesignDocument(const std::string& dbName, const std::string& docId) {
  return SendRequest("GET", dbName + "/_design/" + docId);
}

bool TCouchDBIndy::CopyDocument(const std::string& dbName, const std::string& sourceId,
                                const std::string& destinationId) {
  try {
    auto& settings = httpServer_.Settings();
    // The accept value and the Destination header are set on the shared client's settings before
    // the COPY request.
    settings.accept = "application/json";
    // CouchDB unquotes the header as a query value ("+" is a space there).
    settings.customHeaders = {"Destination: " + EncodeURIComponent(destinationId)};
    THttpResponse r =
        httpServer_.Perform("COPY", rootURL_ + dbName + "/" + EncodePathSegment(sourceId));
    // An error status, an answer without a true "ok", and any exception all give false.
    if (r.IsError()) return false;
    return GetBool(ParseJson(r.body), "ok");
  } catch (...) {
    return false;
  }
}

JsonValue TCouchDBIndy::SaveDocument(const std::string& dbName, JsonValue doc) {
  // PrepareForSave strips an empty revision and non-stub attachments. A POST to the database
  // stores the document, and the server's answer is returned unchanged.
  PrepareForSave(doc);
  return SendRequest("POST", dbName, PrintJson(doc));
}

std::string TCouchDBIndy::SaveDocumentRev(const std::string& dbName, JsonValue doc) {
  return GetText(SaveDocument(dbName, std::move(doc)), "rev");
}

void TCouchDBIndy::SaveBulk(const std::string& dbName, const JsonValue& docs) {
  // A non-array or empty list returns without a request. The answer is not examined, so rejections
  // of single documents pass unnoticed, unlike in SaveReplicated.
  if (!docs.is_array() || docs.empty()) return;
  JsonValue body = JsonValue::object();
  body["docs"] = docs;
  SendRequest("POST", dbName + "/_bulk_docs", PrintJson(body));
}

bool TCouchDBIndy::DeleteDocument(const std::string& dbName, const std::string& docId,
                                  const std::string& docRev) {
  // Without a given revision, the current one is looked up through RevisionFromHead. The result is
  // true whenever SendRequest does not raise; failures propagate.
  std::string revision = docRev.empty() ? RevisionFromHead(dbName, docId) : docRev;
  SendRequest("DELETE", dbName + "/" + EncodeDocumentId(docId), {}, {{"rev", revision}});
  return true;
}

}  // namespace qx
