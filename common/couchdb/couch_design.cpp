// Design functions: shows, views, lists and update handlers of a design document.
#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"
#include "couchdb/url_encoding.h"

namespace qx {

namespace {
// The parts are joined without encoding. For example, ("jobs", "app", "_view", "byDate") gives
// "jobs/_design/app/_view/byDate"; callers encode a trailing document id themselves.
std::string DesignPath(const std::string& dbName, const std::string& designName,
                       std::string_view kind, const std::string& name) {
  return dbName + "/_design/" + designName + "/" + std::string(kind) + "/" + name;
}
}  // namespace

JsonValue TCouchDBIndy::GetShow(const std::string& dbName, const std::string& designName,
                                const std::string& showName, const std::string& docId) {
  std::string path = DesignPath(dbName, designName, "_show", showName);
  // The document id is optional: without it, the show function runs with no document.
  if (!docId.empty()) path += "/" + EncodePathSegment(docId);
  return SendRequest("GET", path);
}

std::string TCouchDBIndy::PostShow(const std::string& dbName, const std::string& designName,
                                   const std::string& showName, const std::string& docId,
                                   const JsonValue& payload) {
  // SendRequest parses the answer, so the returned text is that JSON printed again, not the
  // server's exact bytes.
  return PrintJson(SendRequest(
      "POST", DesignPath(dbName, designName, "_show", showName) + "/" + docId, PrintJson(payload)));
}

std::string TCouchDBIndy::PostShowXML(const std::string& dbName, const std::string& designName,
                                      const std::string& showName, const std::string& docId,
                                      const JsonValue& payload) {
  // The request bypasses SendRequest so that the answer is kept as raw text. XML would not parse
  // as JSON, and the whole URL is encoded once here.
  THttpResponse r = httpServer_.Perform(
      "POST",
      EncodeWholeURL(rootURL_ + DesignPath(dbName, designName, "_show", showName) + "/" + docId),
      PrintJson(payload));
  // An error status raises EHttpError; nothing is converted to the Couch error types.
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  return r.body;
}

JsonValue TCouchDBIndy::GetView(const std::string& dbName, const std::string& designName,
                                const std::string& viewName, const TQuery& query) {
  // The answer goes through couch_internal::RowsOf, as GetAllDocs does, so callers of both get the
  // same shape.
  return couch_internal::RowsOf(
      SendRequest("GET", DesignPath(dbName, designName, "_view", viewName), {}, query));
}

JsonValue TCouchDBIndy::PostView(const std::string& dbName, const std::string& designName,
                                 const std::string& viewName, const JsonValue& payload,
                                 const TQuery& query) {
  // Same as GetView, but query parameters travel in the URL while the payload goes as the JSON
  // body.
  return couch_internal::RowsOf(SendRequest(
      "POST", DesignPath(dbName, designName, "_view", viewName), PrintJson(payload), query));
}

JsonValue TCouchDBIndy::GetList(const std::string& dbName, const std::string& designName,
                                const std::string& listName, const std::string& viewName,
                                const TQuery& query) {
  // The list answer is returned whole: a list function shapes its own output, so it does not go
  // through RowsOf.
  return SendRequest("GET", DesignPath(dbName, designName, "_list", listName) + "/" + viewName, {},
                     query);
}

JsonValue TCouchDBIndy::PostList(const std::string& dbName, const std::string& designName,
                                 const std::string& listName, const std::string& viewName,
                                 const JsonValue& payload, const TQuery& query) {
  return SendRequest("POST", DesignPath(dbName, designName, "_list", listName) + "/" + viewName,
                     PrintJson(payload), query);
}

void TCouchDBIndy::RefreshStaleView(const std::string& dbName, const std::string& designName,
                                    const std::string& viewName) {
  // With stale=update_after the server answers from the current index and rebuilds it afterwards.
  // limit=1 keeps the answer small, and the answer itself is discarded.
  GetView(dbName, designName, viewName, {{"stale", "update_after"}, {"limit", "1"}});
}

std::string TCouchDBIndy::UpdateDocument(const std::string& dbName,
                                         const std::string& configDocName,
                                         const std::string& updateName, const std::string& docName,
                                         const JsonValue& payload) {
  std::string path = DesignPath(dbName, configDocName, "_update", updateName);
  // The target document is optional and encoded as one segment; without it the update function
  // runs with no document.
  if (!docName.empty()) path += "/" + EncodePathSegment(docName);
  // An update function may answer any text: only the header matters here.
  return Exchange("POST", path, PrintJson(payload)).Header("x-couch-update-newrev");
}

JsonValue TCouchDBIndy::UpdateDocumentAndReturn(const std::string& dbName,
                                                const std::string& configDocName,
                                                const std::string& updateName,
                                                const std::string& docName,
                                                const JsonValue& payload) {
  std::string path = DesignPath(dbName, configDocName, "_update", updateName);
  if (!docName.empty()) path += "/" + EncodePathSegment(docName);
  // Unlike UpdateDocument, the update function's answer must be JSON here, because SendRequest
  // parses it.
  return SendRequest("POST", path, PrintJson(payload));
}

}  // namespace qx
