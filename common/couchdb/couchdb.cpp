#include "couchdb/couchdb.h"

#include <charconv>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "couchdb/url_encoding.h"

namespace qx {

namespace {

using namespace std::chrono_literals;

// The cockpit waits the settings' request time-out for a server that took a request and sends
// nothing back: a hung server must not hold scans, commands or the operator for longer. Views,
// lists, replications and compactions may have a large index to build before their first byte.
constexpr int kIndexTimeoutFactor = 20;
constexpr std::chrono::milliseconds kConnectTimeout = 10s;

std::chrono::milliseconds CockpitTimeout(std::string_view path, std::chrono::seconds timeout) {
  for (std::string_view slow : {"/_view/", "/_list/", "_replicate", "/_compact"})
    if (path.find(slow) != std::string_view::npos) return timeout * kIndexTimeoutFactor;
  return timeout;
}

const char* const kHeadOk = R"({"error": false})";
const char* const kHeadFailed = R"({"error": true})";

std::string WithFinalSlash(std::string root) {
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

// The message of a connection failure on one line.
std::string OneLine(std::string_view message) {
  std::string out;
  for (char c : message)
    if (c != '\r' && c != '\n' && c != '\t') out += c;
  auto first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string RemoveQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

// CouchDB gives the quoted revision ("3-a1b2...") as a document's ETag; pouchdb-server gives a
// hash of its own.
bool IsRevision(std::string_view text) {
  auto dash = text.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == text.size()) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  for (std::size_t i = dash + 1; i < text.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write file " + path);
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  return text;
}

JsonValue ParseResponse(const std::string& body) {
  return ParseJson(body);
}

// The outcome of a HEAD request that failed without an answer from the server.
THttpResponse FailedHead() {
  THttpResponse r;
  r.status = 599;
  return r;
}

}  // namespace

TCouchDBIndy::TCouchDBIndy(const std::string& rootAddress, TCouchBuild build)
    : TCouchDBIndy(rootAddress, CouchSettingsFromEnvironment(), build) {}

TCouchDBIndy::TCouchDBIndy(const std::string& rootAddress, const TCouchSettings& settings,
                           TCouchBuild build)
    : build_(build),
      rootURL_(WithFinalSlash(rootAddress)),
      newUserPassword_(settings.newUserPassword),
      requestTimeout_(settings.requestTimeout),
      httpServer_(settings.user, settings.password) {
  if (build_ == TCouchBuild::Cockpit) httpServer_.Settings().connectTimeout = kConnectTimeout;
}

std::string TCouchDBIndy::EncodeURIComponent(std::string_view text) {
  return qx::EncodeURIComponent(text);
}

std::string TCouchDBIndy::EncodePathSegment(std::string_view text) {
  return qx::EncodePathSegment(text);
}

std::int64_t TCouchDBIndy::ReturnNumericRevision(std::string_view rawRev) {
  auto number = rawRev.substr(0, rawRev.find('-'));
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc() && end == number.data() + number.size() ? value : 0;
}

void TCouchDBIndy::PrepareForSave(JsonValue& doc) {
  if (GetText(doc, "_rev").empty()) RemoveMember(doc, "_rev");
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

// ---- the common request path ----

std::string TCouchDBIndy::TakeURL(const std::string& path) {
  // The root ends in "/"; a path that begins with one would double it.
  std::string url = rootURL_ + (path.starts_with('/') ? path.substr(1) : path);
  if (!queryParams_.empty()) {
    url += '?' + GetQueryParams();
    queryParams_.clear();
  }
  return url;
}

void TCouchDBIndy::RaiseServerOff(const EHttpTransportError& e) {
  // The failed connection is gone (THttpConnection drops it); the next request opens a new one
  // with the same account.
  if (dynamic_cast<const EHttpRefused*>(&e)) throw ECouchError_Refused(OneLine(e.what()));
  if (build_ == TCouchBuild::Maintenance)
    throw ECouchError_ServerOff(std::string("Database server is stopped. ") + e.what());
  throw ECouchError_ServerOff("Database server is stopped: " + OneLine(e.what()));
}

THttpResponse TCouchDBIndy::Exchange(std::string_view verb, const std::string& path,
                                     const std::string& body) {
  const std::string url = TakeURL(path);
  auto& settings = httpServer_.Settings();
  const bool maintenance = build_ == TCouchBuild::Maintenance;
  settings.readTimeout = maintenance ? 0ms : CockpitTimeout(path, requestTimeout_);
  settings.contentType = "application/json";

  THttpResponse response;
  try {
    response = httpServer_.Perform(verb, url, body);
  } catch (const ETransferCancelled&) {
    throw;  // the caller is stopping
  } catch (const EReadTimeout& e) {
    if (maintenance) {
      if (verb == "HEAD") return FailedHead();
      throw;
    }
    throw ECouchError_NoAnswer("Database server is not answering: " + std::string(e.what()));
  } catch (const EHttpTransportError& e) {
    // A refused server is said, never taken for a missing document.
    if (maintenance && verb == "HEAD" && !dynamic_cast<const EHttpRefused*>(&e))
      return FailedHead();
    RaiseServerOff(e);
  }
  if (verb == "HEAD" || !response.IsError()) return response;

  switch (response.status) {
    case 400:
      throw ECouchError_BadRequest("Bad request: " + path);
    case 403: {
      std::string reason;
      try {
        reason = GetText(ParseJson(response.body), "reason");
      } catch (const EJsonParseError&) {
      }
      throw ECouchError_Forbidden(reason);
    }
    case 404:
      throw ECouchError_NotFound("Resource not found: " + path);
    case 409:
      throw ECouchError_Conflict("Conflict: " + path + " " + body);
    case 412:
      throw ECouchError_DbExists("Database exists: " + path);
    case 500:
      if (!maintenance && (verb == "GET" || verb == "POST")) {
        // One repeat; whatever it fails with propagates as it is.
        std::this_thread::sleep_for(100ms);
        response = httpServer_.Perform(verb, url, body);
        if (response.IsError())
          throw EHttpError(response.status, response.statusLine, response.body);
        return response;
      }
      [[fallthrough]];
    default:
      throw EHttpError(response.status, response.statusLine, response.body);
  }
}

JsonValue TCouchDBIndy::SendRequest(std::string_view verb, const std::string& path,
                                    const std::string& body) {
  THttpResponse response = Exchange(verb, path, body);
  if (verb == "HEAD") return ParseJson(response.IsError() ? kHeadFailed : kHeadOk);
  if (verb == "DELETE") return JsonValue::object();
  if (build_ == TCouchBuild::Maintenance) return ParseResponse(response.body);
  try {
    return ParseResponse(response.body);
  } catch (const EJsonParseError& e) {
    throw ECouchError_BadData(std::string("Unknown data error: ") + e.what());
  }
}

// ---- databases ----

void TCouchDBIndy::CreateDatabase(const std::string& dbName) {
  SendRequest("PUT", EncodePathSegment(dbName));
}

bool TCouchDBIndy::DeleteDatabase(const std::string& dbName) {
  try {
    SendRequest("DELETE", EncodePathSegment(dbName));
    return true;
  } catch (const ECouchError_NotFound&) {
    return false;
  }
}

void TCouchDBIndy::CompactDatabase(const std::string& dbName) {
  SendRequest("POST", EncodePathSegment(dbName) + "/_compact");
}

JsonValue TCouchDBIndy::GetDatabaseInfo(const std::string& dbName) {
  return SendRequest("GET", EncodePathSegment(dbName));
}

JsonValue TCouchDBIndy::GetAllDBs() {
  try {
    JsonValue names = SendRequest("GET", "_all_dbs");
    return names.is_array() ? names : JsonValue::array();
  } catch (...) {
    return JsonValue::array();
  }
}

JsonValue TCouchDBIndy::CallDatabaseFunction(const std::string& dbName, const std::string& endpoint,
                                             const JsonValue& payload) {
  return SendRequest("PUT", "/" + dbName + "/" + endpoint, PrintJson(payload));
}

bool TCouchDBIndy::IsDatabaseAvailable(const std::string& dbName) {
  try {
    return !GetBool(SendRequest("HEAD", dbName), "error", true);
  } catch (const EHttpError&) {
    return false;
  } catch (const ECouchError_NotFound&) {
    return false;
  }
}

bool TCouchDBIndy::IsDocumentAvailable(const std::string& dbName, const std::string& docId) {
  std::string path = dbName;
  if (docId.empty()) {
    // The maintenance build asks whether the database itself exists.
    if (build_ == TCouchBuild::Cockpit) return false;
  } else {
    path += "/" + EncodePathSegment(docId);
  }
  try {
    return !GetBool(SendRequest("HEAD", path), "error", true);
  } catch (const ECouchError_NotFound&) {
    if (build_ == TCouchBuild::Maintenance) throw;
    return false;
  }
}

// ---- documents ----

namespace {
JsonValue RowsOf(const JsonValue& answer) {
  const JsonValue* rows = FindMember(answer, "rows");
  return rows && rows->is_array() ? *rows : JsonValue::array();
}
}  // namespace

JsonValue TCouchDBIndy::GetAllDocs(const std::string& dbName) {
  return RowsOf(SendRequest("GET", dbName + "/_all_docs"));
}

JsonValue TCouchDBIndy::PostAllDocs(const std::string& dbName, const JsonValue& payload) {
  return RowsOf(SendRequest("POST", dbName + "/_all_docs", PrintJson(payload)));
}

JsonValue TCouchDBIndy::GetDocument(const std::string& dbName, const std::string& docId) {
  return SendRequest("GET", dbName + "/" + EncodePathSegment(docId));
}

std::string TCouchDBIndy::RevisionFromHead(const std::string& dbName, const std::string& docId) {
  THttpResponse head = Exchange("HEAD", dbName + "/" + EncodePathSegment(docId));
  if (head.IsError()) return {};
  std::string etag = RemoveQuotes(head.Header("etag"));
  if (IsRevision(etag)) return etag;
  // The server's ETag is not the revision: read it from the document.
  return GetText(GetDocument(dbName, docId), "_rev");
}

std::string TCouchDBIndy::GetDocumentRevision(const std::string& dbName, const std::string& docId) {
  if (build_ == TCouchBuild::Maintenance) return RevisionFromHead(dbName, docId);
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
    settings.accept = "application/json";
    // CouchDB unquotes the header as a query value ("+" is a space there).
    settings.customHeaders = {"Destination: " + EncodeURIComponent(destinationId)};
    THttpResponse r =
        httpServer_.Perform("COPY", rootURL_ + dbName + "/" + EncodePathSegment(sourceId));
    if (r.IsError()) return false;
    return GetBool(ParseJson(r.body), "ok");
  } catch (...) {
    return false;
  }
}

JsonValue TCouchDBIndy::SaveDocument(const std::string& dbName, JsonValue doc) {
  PrepareForSave(doc);
  return SendRequest("POST", dbName, PrintJson(doc));
}

std::string TCouchDBIndy::SaveDocumentRev(const std::string& dbName, JsonValue doc) {
  return GetText(SaveDocument(dbName, std::move(doc)), "rev");
}

bool TCouchDBIndy::DeleteDocument(const std::string& dbName, const std::string& docId,
                                  const std::string& docRev) {
  std::string revision = docRev.empty() ? RevisionFromHead(dbName, docId) : docRev;
  AddQueryParam("rev", revision);
  SendRequest("DELETE", dbName + "/" + EncodePathSegment(docId));
  return true;
}

// ---- design functions ----

namespace {
std::string DesignPath(const std::string& dbName, const std::string& designName,
                       std::string_view kind, const std::string& name) {
  return dbName + "/_design/" + designName + "/" + std::string(kind) + "/" + name;
}
}  // namespace

JsonValue TCouchDBIndy::GetShow(const std::string& dbName, const std::string& designName,
                                const std::string& showName, const std::string& docId) {
  std::string path = DesignPath(dbName, designName, "_show", showName);
  if (!docId.empty()) path += "/" + EncodePathSegment(docId);
  return SendRequest("GET", path);
}

std::string TCouchDBIndy::PostShow(const std::string& dbName, const std::string& designName,
                                   const std::string& showName, const std::string& docId,
                                   const JsonValue& payload) {
  return PrintJson(SendRequest(
      "POST", DesignPath(dbName, designName, "_show", showName) + "/" + docId, PrintJson(payload)));
}

std::string TCouchDBIndy::PostShowXML(const std::string& dbName, const std::string& designName,
                                      const std::string& showName, const std::string& docId,
                                      const JsonValue& payload) {
  THttpResponse r = httpServer_.Perform(
      "POST",
      EncodeWholeURL(rootURL_ + DesignPath(dbName, designName, "_show", showName) + "/" + docId),
      PrintJson(payload));
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  return r.body;
}

JsonValue TCouchDBIndy::GetView(const std::string& dbName, const std::string& designName,
                                const std::string& viewName) {
  return RowsOf(SendRequest("GET", DesignPath(dbName, designName, "_view", viewName)));
}

JsonValue TCouchDBIndy::PostView(const std::string& dbName, const std::string& designName,
                                 const std::string& viewName, const JsonValue& payload) {
  return RowsOf(
      SendRequest("POST", DesignPath(dbName, designName, "_view", viewName), PrintJson(payload)));
}

JsonValue TCouchDBIndy::GetList(const std::string& dbName, const std::string& designName,
                                const std::string& listName, const std::string& viewName) {
  return SendRequest("GET", DesignPath(dbName, designName, "_list", listName) + "/" + viewName);
}

JsonValue TCouchDBIndy::PostList(const std::string& dbName, const std::string& designName,
                                 const std::string& listName, const std::string& viewName,
                                 const JsonValue& payload) {
  return SendRequest("POST", DesignPath(dbName, designName, "_list", listName) + "/" + viewName,
                     PrintJson(payload));
}

void TCouchDBIndy::RefreshStaleView(const std::string& dbName, const std::string& designName,
                                    const std::string& viewName) {
  AddQueryParam("stale", "update_after");
  AddQueryParam("limit", "1");
  GetView(dbName, designName, viewName);
}

std::string TCouchDBIndy::UpdateDocument(const std::string& dbName,
                                         const std::string& configDocName,
                                         const std::string& updateName, const std::string& docName,
                                         const JsonValue& payload) {
  std::string path = DesignPath(dbName, configDocName, "_update", updateName);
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
  return SendRequest("POST", path, PrintJson(payload));
}

void TCouchDBIndy::SaveBulk(const std::string& dbName, const JsonValue& docs) {
  if (!docs.is_array() || docs.empty()) return;
  JsonValue body = JsonValue::object();
  body["docs"] = docs;
  SendRequest("POST", dbName + "/_bulk_docs", PrintJson(body));
}

// ---- attachments and plain downloads ----

std::string TCouchDBIndy::SaveAttachment(const std::string& dbName, const std::string& docId,
                                         const std::string& docRev, const std::string& filePath,
                                         const std::string& attachmentName) {
  std::string url;
  if (build_ == TCouchBuild::Maintenance) {
    url = EncodeWholeURL(rootURL_ + dbName + "/" + docId + "/" + attachmentName + "?rev=" + docRev);
  } else {
    // Each name is one path segment: "/", "?" and "#" inside it are encoded too.
    url = rootURL_ + dbName + "/" + EncodePathSegment(docId) + "/" +
          EncodePathSegment(attachmentName) + "?rev=" + EncodeURIComponent(docRev);
  }
  std::string bytes = ReadFileBytes(filePath);
  httpServer_.Settings().contentType = "image/png";
  THttpResponse r = httpServer_.Perform("PUT", url, bytes);
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  return GetText(ParseJson(r.body), "rev");
}

std::string TCouchDBIndy::DatabaseURLWithAccount(const std::string& dbName) const {
  // The root with the account in it: http://user:password@host:port/ + database + "/".
  std::string root = rootURL_;
  auto scheme = root.find("://");
  std::string account =
      EncodePathSegment(httpServer_.User()) + ":" + EncodePathSegment(httpServer_.Password()) + "@";
  if (scheme != std::string::npos && root.find('@') == std::string::npos)
    root.insert(scheme + 3, account);
  return root + dbName + "/";
}

bool TCouchDBIndy::SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName,
                                          bool alreadyEncoded) {
  try {
    std::string prefix = DatabaseURLWithAccount("ostrel-prepress-2");
    std::string port;
    {
      // "5984/ostrel-prepress/" with the configured server's port.
      static const std::regex portPattern(R"(://[^/]*:(\d+)/)");
      std::smatch m;
      port = std::regex_search(rootURL_, m, portPattern) ? m[1].str() : "5984";
    }
    auto marker = url.find(port + "/ostrel-prepress/");
    if (marker != std::string::npos && marker > 0)
      prefix = DatabaseURLWithAccount("ostrel-prepress");

    std::string target;
    if (!url.starts_with(prefix) || alreadyEncoded) {
      target = Replace(Replace(url, " ", "%20"), "#", "%23");
    } else {
      std::string rest = url.substr(prefix.size());
      auto lastSlash = rest.rfind('/');
      std::string name = lastSlash == std::string::npos ? rest : rest.substr(lastSlash + 1);
      std::string id = lastSlash == std::string::npos ? std::string() : rest.substr(0, lastSlash);
      target = EncodePathSegment(id) + "/" + name;
      target = prefix + Replace(Replace(target, "#", "%23"), " ", "%20");
    }
    httpServer_.Settings().contentType = "image/png";
    THttpResponse r = httpServer_.Perform("GET", target);
    if (r.IsError()) return false;
    WriteFileBytes(attachmentName, r.body);
    return true;
  } catch (...) {
    return false;
  }
}

std::string TCouchDBIndy::GetXml(const std::string& url) {
  httpServer_.Settings().contentType = "text/xml";
  THttpResponse r = httpServer_.Perform("GET", EncodeWholeURL(url));
  if (r.IsError()) throw EHttpError(r.status, r.statusLine, r.body);
  return r.body;
}

bool TCouchDBIndy::GetPng(const std::string& url, const std::string& filePath) {
  try {
    httpServer_.Settings().contentType = "image/png";
    THttpResponse r = httpServer_.Perform("GET", EncodeWholeURL(url));
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (r.IsError() || !r.body.starts_with(kPngSignature)) return false;
    WriteFileBytes(filePath, r.body);
    return true;
  } catch (...) {
    return false;
  }
}

// ---- query parameters and credentials ----

void TCouchDBIndy::StartQuery() {
  queryParams_.clear();
}

void TCouchDBIndy::AddQueryParam(const std::string& paramName, const std::string& paramValue) {
  queryParams_.push_back(paramName + "=" + qx::EncodeURIComponent(paramValue));
}

std::string TCouchDBIndy::GetQueryParams() const {
  std::string joined;
  for (const auto& p : queryParams_) {
    if (!joined.empty()) joined += '&';
    joined += p;
  }
  return joined;
}

void TCouchDBIndy::SetNewCredentials(const std::string& newRoot, const std::string& user,
                                     const std::string& pass) {
  if (user != "none") httpServer_.SetUser(user);
  if (pass != "none") httpServer_.SetPassword(pass);
  if (!newRoot.empty()) rootURL_ = WithFinalSlash(newRoot);
}

// ---- users ----

JsonValue TCouchDBIndy::GetAllUsers() {
  AddQueryParam("startkey", "\"org.couchdb.user\"");
  AddQueryParam("include_docs", "true");
  JsonValue users = JsonValue::object();
  for (const auto& row : GetAllDocs("_users")) {
    const JsonValue* doc = FindMember(row, "doc");
    if (doc && doc->is_object()) users[GetText(*doc, "name")] = *doc;
  }
  return users;
}

void TCouchDBIndy::CreateUser(JsonValue userDoc) {
  if (!userDoc.is_object()) userDoc = JsonValue::object();
  if (!HasMember(userDoc, "roles")) userDoc["roles"] = JsonValue::array();
  userDoc["_id"] = "org.couchdb.user:" + GetText(userDoc, "name");
  userDoc["type"] = "user";
  if (GetText(userDoc, "password").empty()) userDoc["password"] = newUserPassword_;
  SendRequest("PUT", "/_users/" + EncodePathSegment(GetText(userDoc, "_id")), PrintJson(userDoc));
}

bool TCouchDBIndy::AuthenticateUser(const std::string& user, const std::string& password) {
  JsonValue body = JsonValue::object();
  body["name"] = user;
  body["password"] = password.empty() ? newUserPassword_ : password;
  return GetBool(SendRequest("POST", "_session", PrintJson(body)), "ok");
}

// ---- replication ----

JsonValue TCouchDBIndy::ReplicationBody(const std::string& source, const std::string& destination,
                                        bool continuous, bool createTarget) const {
  JsonValue body = JsonValue::object();
  body["source"] = source;
  body["target"] = destination;
  body["continuous"] = continuous;
  body["create_target"] = createTarget;
  return body;
}

void TCouchDBIndy::CancelReplications() {
  JsonValue tasks = SendRequest("GET", "_active_tasks");
  if (!tasks.is_array()) return;
  const std::string password = httpServer_.Password();
  for (const auto& task : tasks) {
    JsonValue body = JsonValue::object();
    body["cancel"] = true;
    body["continuous"] = true;
    body["create_target"] = true;
    body["source"] = Replace(GetText(task, "source"), "*****", password);
    body["target"] = Replace(GetText(task, "target"), "*****", password);
    SendRequest("POST", "_replicate", PrintJson(body));
  }
}

bool TCouchDBIndy::Replicate(const std::string& source, const std::string& destination,
                             bool continuous, bool createTarget, int retries) {
  JsonValue body = ReplicationBody(source, destination, continuous, createTarget);
  JsonValue cancel = body;
  cancel["cancel"] = true;
  try {
    SendRequest("POST", "_replicate", PrintJson(cancel));
  } catch (...) {
    // No identical replication was running.
  }
  bool replicated = false;
  for (int attempt = 0; attempt < retries && !replicated; ++attempt) {
    try {
      SendRequest("POST", "_replicate", PrintJson(body));
      replicated = true;
    } catch (...) {
    }
    std::this_thread::sleep_for(500ms);
  }
  return replicated;
}

bool TCouchDBIndy::Replicate(const std::string& source, const std::string& destination,
                             bool continuous) {
  JsonValue body = ReplicationBody(source, destination, continuous, true);
  JsonValue cancel = body;
  cancel["cancel"] = true;
  try {
    SendRequest("POST", "_replicate", PrintJson(cancel));
  } catch (...) {
  }
  try {
    SendRequest("POST", "_replicate", PrintJson(body));
    return true;
  } catch (...) {
    return false;
  }
}

bool TCouchDBIndy::SetRevsLimit(const std::string& dbName, int limit) {
  return GetBool(SendRequest("PUT", dbName + "/_revs_limit", std::to_string(limit)), "ok");
}

// ---- changes ----

JsonValue TCouchDBIndy::GetChanges(const std::string& dbName) {
  JsonValue answer = SendRequest("GET", dbName + "/_changes");
  const JsonValue* results = FindMember(answer, "results");
  return results && results->is_array() ? *results : JsonValue::array();
}

JsonValue TCouchDBIndy::WatchChangesFeed(const std::string& dbName, const std::string& seq) {
  auto& settings = httpServer_.Settings();
  settings.contentType = "application/json";
  settings.readTimeout = build_ == TCouchBuild::Cockpit ? 3000ms : 0ms;
  THttpResponse r =
      httpServer_.Perform("GET", rootURL_ + dbName + "/_changes?feed=longpoll&since=" + seq);
  if (r.IsError()) throw std::runtime_error(r.body);
  return ParseJson(r.body);
}

JsonValue TCouchDBIndy::WatchChangesFeedExtended(const std::string& dbName, const std::string& seq,
                                                 const std::string& feed, const std::string& filter,
                                                 bool includeDocs, int timeoutMs) {
  auto& settings = httpServer_.Settings();
  settings.contentType = "application/json";
  settings.readTimeout = std::chrono::milliseconds(timeoutMs);
  std::string url = rootURL_ + dbName + "/_changes?feed=" + feed + "&since=" + seq +
                    "&include_docs=" + (includeDocs ? "true" : "false") +
                    (filter.empty() ? "" : "&filter=" + filter);
  THttpResponse r;
  try {
    r = httpServer_.Perform("GET", url);
  } catch (const EReadTimeout&) {
    httpServer_.Close();
    throw EReadTimeout();
  }
  if (r.IsError()) throw std::runtime_error(r.body);
  try {
    return ParseJson(r.body);
  } catch (const EJsonParseError&) {
    // A document id holding a lone surrogate escape (a JavaScript writer's) would stop the feed
    // at its sequence for good: the row is read with U+FFFD in its place.
    return ParseJson(ReplaceLoneSurrogateEscapes(r.body));
  }
}

void TCouchDBIndy::SetStopToken(std::stop_token token) {
  httpServer_.Settings().stopToken = std::move(token);
}

// ---- factories ----

std::shared_ptr<ICouchDB> NewCouchDB() {
  TCouchSettings settings = CouchSettingsFromEnvironment();
  return std::make_shared<TCouchDBIndy>(settings.rootURL, settings, TCouchBuild::Cockpit);
}

std::shared_ptr<ICouchDBMaint> NewCouchDBMaint() {
  TCouchSettings settings = CouchSettingsFromEnvironment();
  return std::make_shared<TCouchDBIndy>(settings.rootURL, settings, TCouchBuild::Maintenance);
}

}  // namespace qx
