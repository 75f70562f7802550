#pragma once
// The CouchDB client. Callers hold it through ICouchDB (the cockpit) or ICouchDBMaint (the
// database maintenance library) and never see HTTP: they pass database names, document ids and
// JSON values and get JSON values, texts or Booleans back. Server failures arrive as the
// ECouchError_* exceptions of couch_errors.h.
//
// Query parameters are an argument of the calls that take them (TQuery). StartQuery and
// AddQueryParam, the client's older way, stay for callers of its surface: they fill a pending
// list that the next request through the common path carries once when the call has no
// parameters of its own. The cockpit and the maintenance library pass a TQuery. One instance is
// used by one thread at a time: its connection and request settings live on the instance. Each
// thread that talks to the database builds its own.
//
// The definitions, one file per concern: couchdb.cpp (construction, the common request path and
// its failure mapping), couch_session.cpp (account and root), couch_admin.cpp (databases,
// users), couch_documents.cpp, couch_design.cpp (shows, views, lists, updates),
// couch_attachments.cpp (attachments and plain downloads), couch_replication.cpp,
// couch_changes.cpp; couch_build_policy.* holds what sets the two builds apart.

#include <cstdint>
#include <memory>
#include <string>

#include "couchdb/couch_build_policy.h"
#include "couchdb/couch_errors.h"
#include "couchdb/couch_query.h"
#include "couchdb/couch_settings.h"
#include "couchdb/http_connection.h"
#include "json/json.h"

namespace qx {

// The operations both builds of the client offer.
class ICouchDBCommon {
 public:
  virtual ~ICouchDBCommon() = default;

  virtual void CreateDatabase(const std::string& dbName) = 0;
  // false when the server answers 404.
  virtual bool DeleteDatabase(const std::string& dbName) = 0;
  virtual void CompactDatabase(const std::string& dbName) = 0;
  virtual JsonValue GetDatabaseInfo(const std::string& dbName) = 0;
  // Database names; an empty array on any failure.
  virtual JsonValue GetAllDBs() = 0;
  virtual bool IsDocumentAvailable(const std::string& dbName, const std::string& docId) = 0;
  // The elements of "rows".
  virtual JsonValue GetAllDocs(const std::string& dbName, const TQuery& query = {}) = 0;
  virtual JsonValue PostAllDocs(const std::string& dbName, const JsonValue& payload,
                                const TQuery& query = {}) = 0;
  virtual JsonValue GetDocument(const std::string& dbName, const std::string& docId) = 0;
  virtual std::string GetDocumentRevision(const std::string& dbName, const std::string& docId) = 0;
  virtual JsonValue GetDesignDocument(const std::string& dbName, const std::string& docId) = 0;
  // The server's answer ("id", "rev"). "_rev" empty creates a new document; inline attachments
  // are dropped (only stubs of stored attachments are sent).
  virtual JsonValue SaveDocument(const std::string& dbName, JsonValue doc) = 0;
  virtual std::string SaveDocumentRev(const std::string& dbName, JsonValue doc) = 0;
  // Without a revision the current one is looked up first.
  virtual bool DeleteDocument(const std::string& dbName, const std::string& docId,
                              const std::string& docRev = {}) = 0;
  virtual JsonValue GetShow(const std::string& dbName, const std::string& designName,
                            const std::string& showName, const std::string& docId) = 0;
  virtual std::string PostShow(const std::string& dbName, const std::string& designName,
                               const std::string& showName, const std::string& docId,
                               const JsonValue& payload) = 0;
  virtual std::string PostShowXML(const std::string& dbName, const std::string& designName,
                                  const std::string& showName, const std::string& docId,
                                  const JsonValue& payload) = 0;
  // The "rows" of a view.
  virtual JsonValue GetView(const std::string& dbName, const std::string& designName,
                            const std::string& viewName, const TQuery& query = {}) = 0;
  virtual JsonValue PostView(const std::string& dbName, const std::string& designName,
                             const std::string& viewName, const JsonValue& payload,
                             const TQuery& query = {}) = 0;
  virtual JsonValue GetList(const std::string& dbName, const std::string& designName,
                            const std::string& listName, const std::string& viewName,
                            const TQuery& query = {}) = 0;
  // Uploads a file as a PNG attachment; the new revision.
  virtual std::string SaveAttachment(const std::string& dbName, const std::string& docId,
                                     const std::string& docRev, const std::string& filePath,
                                     const std::string& attachmentName) = 0;
  virtual std::string GetXml(const std::string& url) = 0;
  virtual bool GetPng(const std::string& url, const std::string& filePath) = 0;
  virtual void RefreshStaleView(const std::string& dbName, const std::string& designName,
                                const std::string& viewName) = 0;
  // The "X-Couch-Update-NewRev" header of the answer.
  virtual std::string UpdateDocument(const std::string& dbName, const std::string& configDocName,
                                     const std::string& updateName, const std::string& docName,
                                     const JsonValue& payload) = 0;
  // Sends nothing for an empty array.
  virtual void SaveBulk(const std::string& dbName, const JsonValue& docs) = 0;
  // "none" keeps the user or password; an empty root keeps the root.
  virtual void SetNewCredentials(const std::string& newRoot, const std::string& user,
                                 const std::string& pass) = 0;
  virtual JsonValue GetAllUsers() = 0;
  virtual void CreateUser(JsonValue userDoc) = 0;
  virtual bool AuthenticateUser(const std::string& user, const std::string& password) = 0;
  virtual void CancelReplications() = 0;
  // Long-poll on a database's changes after `seq` (kept as the text it came in).
  virtual JsonValue WatchChangesFeed(const std::string& dbName, const std::string& seq) = 0;
  // Requests of this client are abandoned with ETransferCancelled once `token` is signalled
  // (a stopping task need not wait for its long poll to time out).
  virtual void SetStopToken(std::stop_token token) = 0;
  // The pending parameters: emptied; one appended (the value encoded, the name as it is). Every
  // request through the common path empties the list; one whose call has no TQuery of its own
  // carries it.
  virtual void StartQuery() = 0;
  virtual void AddQueryParam(const std::string& paramName, const std::string& paramValue) = 0;
};

// The cockpit's client.
class ICouchDB : public virtual ICouchDBCommon {
 public:
  virtual JsonValue CallDatabaseFunction(const std::string& dbName, const std::string& endpoint,
                                         const JsonValue& payload) = 0;
  // The JSON answer to a GET of a server path that belongs to no one database
  // ("_scheduler/docs/_replicator"); the path as it is, not encoded.
  virtual JsonValue GetServerPath(const std::string& path, const TQuery& query = {}) = 0;
  // The same for a PUT of `body` ("_node/<node>/_config/admins/<name>").
  virtual JsonValue PutServerPath(const std::string& path, const JsonValue& body) = 0;
  virtual bool IsDatabaseAvailable(const std::string& dbName) = 0;
  virtual bool CopyDocument(const std::string& dbName, const std::string& sourceId,
                            const std::string& destinationId) = 0;
  virtual bool SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName,
                                      bool alreadyEncoded) = 0;
  // Posts up to `retries` attempts after cancelling an identical running replication.
  virtual bool Replicate(const std::string& source, const std::string& destination, bool continuous,
                         bool createTarget, int retries) = 0;
  virtual JsonValue GetChanges(const std::string& dbName) = 0;
  // Raises EReadTimeout (after closing the connection) when nothing arrived within
  // timeoutMs: the sign that nothing changed.
  virtual JsonValue WatchChangesFeedExtended(const std::string& dbName, const std::string& seq,
                                             const std::string& feed, const std::string& filter,
                                             bool includeDocs, int timeoutMs) = 0;

  // Copying documents between databases revision for revision, as the server's own replication
  // does: the same "_rev" on both sides, so that "_revs_diff" proves a copy complete.
  // `idRevs`: {"id": ["rev", …]}; the answer names what `dbName` lacks ({"id": {"missing": […]}}).
  virtual JsonValue RevsDiff(const std::string& dbName, const JsonValue& idRevs) = 0;
  // The named revisions ([{"id", "rev"}]) with their revision history and attachments inline;
  // a revision the database does not have is left out.
  virtual JsonValue BulkGetWithHistory(const std::string& dbName, const JsonValue& idRevs) = 0;
  // Stores documents as they are ("new_edits": false); every one must carry "_rev".
  virtual void SaveReplicated(const std::string& dbName, const JsonValue& docs) = 0;
  // A database's local document "_local/<name>" (never replicated, not listed, gone with the
  // database); GetLocal raises ECouchError_NotFound when it is missing.
  virtual JsonValue GetLocal(const std::string& dbName, const std::string& name) = 0;
  virtual void SaveLocal(const std::string& dbName, const std::string& name, JsonValue doc) = 0;
};

// The maintenance library's client.
class ICouchDBMaint : public virtual ICouchDBCommon {
 public:
  // The pending parameters joined with "&".
  virtual std::string GetQueryParams() const = 0;
  virtual JsonValue PostList(const std::string& dbName, const std::string& designName,
                             const std::string& listName, const std::string& viewName,
                             const JsonValue& payload, const TQuery& query = {}) = 0;
  virtual JsonValue UpdateDocumentAndReturn(const std::string& dbName,
                                            const std::string& configDocName,
                                            const std::string& updateName,
                                            const std::string& docName,
                                            const JsonValue& payload) = 0;
  virtual bool SetRevsLimit(const std::string& dbName, int limit) = 0;
  // One cancelling request, then exactly one attempt; the target is created when missing.
  virtual bool Replicate(const std::string& source, const std::string& destination,
                         bool continuous) = 0;
};

class TCouchDBIndy final : public ICouchDB, public ICouchDBMaint {
 public:
  // Credentials come from the settings (couch_settings.h).
  TCouchDBIndy(const std::string& rootAddress, TCouchBuild build = TCouchBuild::Cockpit);
  TCouchDBIndy(const std::string& rootAddress, const TCouchSettings& settings,
               TCouchBuild build = TCouchBuild::Cockpit);

  // For query parameter values: a space becomes "+".
  static std::string EncodeURIComponent(std::string_view text);
  // For database names and document ids in a path: as above, but a space becomes "%20".
  static std::string EncodePathSegment(std::string_view text);
  // The number before the first "-" of a revision ("3-a1b2" -> 3); 0 when there is none.
  static std::int64_t ReturnNumericRevision(std::string_view rawRev);
  // Removes an empty "_rev" and every attachment that is not a stub of a stored one.
  static void PrepareForSave(JsonValue& doc);

  const std::string& RootURL() const { return rootURL_; }

  void CreateDatabase(const std::string& dbName) override;
  bool DeleteDatabase(const std::string& dbName) override;
  void CompactDatabase(const std::string& dbName) override;
  JsonValue GetDatabaseInfo(const std::string& dbName) override;
  JsonValue GetAllDBs() override;
  JsonValue CallDatabaseFunction(const std::string& dbName, const std::string& endpoint,
                                 const JsonValue& payload) override;
  JsonValue GetServerPath(const std::string& path, const TQuery& query = {}) override;
  JsonValue PutServerPath(const std::string& path, const JsonValue& body) override;
  bool IsDatabaseAvailable(const std::string& dbName) override;
  bool IsDocumentAvailable(const std::string& dbName, const std::string& docId) override;
  JsonValue GetAllDocs(const std::string& dbName, const TQuery& query = {}) override;
  JsonValue PostAllDocs(const std::string& dbName, const JsonValue& payload,
                        const TQuery& query = {}) override;
  JsonValue GetDocument(const std::string& dbName, const std::string& docId) override;
  std::string GetDocumentRevision(const std::string& dbName, const std::string& docId) override;
  JsonValue GetDesignDocument(const std::string& dbName, const std::string& docId) override;
  bool CopyDocument(const std::string& dbName, const std::string& sourceId,
                    const std::string& destinationId) override;
  JsonValue SaveDocument(const std::string& dbName, JsonValue doc) override;
  std::string SaveDocumentRev(const std::string& dbName, JsonValue doc) override;
  bool DeleteDocument(const std::string& dbName, const std::string& docId,
                      const std::string& docRev = {}) override;
  JsonValue GetShow(const std::string& dbName, const std::string& designName,
                    const std::string& showName, const std::string& docId) override;
  std::string PostShow(const std::string& dbName, const std::string& designName,
                       const std::string& showName, const std::string& docId,
                       const JsonValue& payload) override;
  std::string PostShowXML(const std::string& dbName, const std::string& designName,
                          const std::string& showName, const std::string& docId,
                          const JsonValue& payload) override;
  JsonValue GetView(const std::string& dbName, const std::string& designName,
                    const std::string& viewName, const TQuery& query = {}) override;
  JsonValue PostView(const std::string& dbName, const std::string& designName,
                     const std::string& viewName, const JsonValue& payload,
                     const TQuery& query = {}) override;
  JsonValue GetList(const std::string& dbName, const std::string& designName,
                    const std::string& listName, const std::string& viewName,
                    const TQuery& query = {}) override;
  JsonValue PostList(const std::string& dbName, const std::string& designName,
                     const std::string& listName, const std::string& viewName,
                     const JsonValue& payload, const TQuery& query = {}) override;
  std::string SaveAttachment(const std::string& dbName, const std::string& docId,
                             const std::string& docRev, const std::string& filePath,
                             const std::string& attachmentName) override;
  bool SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName,
                              bool alreadyEncoded) override;
  std::string GetXml(const std::string& url) override;
  bool GetPng(const std::string& url, const std::string& filePath) override;
  void RefreshStaleView(const std::string& dbName, const std::string& designName,
                        const std::string& viewName) override;
  std::string UpdateDocument(const std::string& dbName, const std::string& configDocName,
                             const std::string& updateName, const std::string& docName,
                             const JsonValue& payload) override;
  JsonValue UpdateDocumentAndReturn(const std::string& dbName, const std::string& configDocName,
                                    const std::string& updateName, const std::string& docName,
                                    const JsonValue& payload) override;
  void SaveBulk(const std::string& dbName, const JsonValue& docs) override;
  void SetNewCredentials(const std::string& newRoot, const std::string& user,
                         const std::string& pass) override;
  JsonValue GetAllUsers() override;
  void CreateUser(JsonValue userDoc) override;
  bool AuthenticateUser(const std::string& user, const std::string& password) override;
  void CancelReplications() override;
  bool Replicate(const std::string& source, const std::string& destination, bool continuous,
                 bool createTarget, int retries) override;
  bool Replicate(const std::string& source, const std::string& destination,
                 bool continuous) override;
  JsonValue GetChanges(const std::string& dbName) override;
  JsonValue WatchChangesFeed(const std::string& dbName, const std::string& seq) override;
  JsonValue WatchChangesFeedExtended(const std::string& dbName, const std::string& seq,
                                     const std::string& feed, const std::string& filter,
                                     bool includeDocs, int timeoutMs) override;
  JsonValue RevsDiff(const std::string& dbName, const JsonValue& idRevs) override;
  JsonValue BulkGetWithHistory(const std::string& dbName, const JsonValue& idRevs) override;
  void SaveReplicated(const std::string& dbName, const JsonValue& docs) override;
  JsonValue GetLocal(const std::string& dbName, const std::string& name) override;
  void SaveLocal(const std::string& dbName, const std::string& name, JsonValue doc) override;
  bool SetRevsLimit(const std::string& dbName, int limit) override;
  void SetStopToken(std::stop_token token) override;
  void StartQuery() override;
  void AddQueryParam(const std::string& paramName, const std::string& paramValue) override;
  std::string GetQueryParams() const override;

 private:
  // The common request path: URL with the call's parameters, settings, the failure mapping of
  // the build's policy. Returns the answer of a successful request (HEAD: also of an HTTP error
  // status). Failure messages name the path without the parameters.
  THttpResponse Exchange(std::string_view verb, const std::string& path,
                         const std::string& body = {}, const TQuery& query = {});
  // Exchange, with the body parsed as JSON for GET, POST and PUT; HEAD gives {"error": bool}.
  JsonValue SendRequest(std::string_view verb, const std::string& path,
                        const std::string& body = {}, const TQuery& query = {});
  [[noreturn]] void RaiseServerOff(const EHttpTransportError& e) const;
  std::string RevisionFromHead(const std::string& dbName, const std::string& docId);
  std::string DatabaseURLWithAccount(const std::string& dbName) const;
  // Posts `body` with "cancel": true; failing means none was running.
  void CancelIdenticalReplication(const JsonValue& body);
  JsonValue ReplicationBody(const std::string& source, const std::string& destination,
                            bool continuous, bool createTarget) const;

  TCouchBuildPolicy policy_;
  std::string rootURL_;
  std::string newUserPassword_;
  std::chrono::seconds requestTimeout_;
  THttpConnection httpServer_;
  TQuery pendingQuery_;  // StartQuery / AddQueryParam
};

// A client for the configured server (couch_settings.h).
std::shared_ptr<ICouchDB> NewCouchDB();
std::shared_ptr<ICouchDBMaint> NewCouchDBMaint();

}  // namespace qx
