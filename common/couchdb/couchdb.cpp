// The client's construction, the common request path with its failure mapping, and the
// factories. The operations are in the couch_*.cpp files of their concern (couchdb.h lists them).
#include "couchdb/couchdb.h"

#include <thread>
#include <utility>

#include "couchdb/couch_internal.h"
#include "couchdb/url_encoding.h"

namespace qx {

using couch_internal::OneLine;
using couch_internal::WithFinalSlash;

namespace {

using namespace std::chrono_literals;

const char* const kHeadOk = R"({"error": false})";
const char* const kHeadFailed = R"({"error": true})";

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
    : policy_(CouchBuildPolicy(build)),
      rootURL_(WithFinalSlash(rootAddress)),
      newUserPassword_(settings.newUserPassword),
      requestTimeout_(settings.requestTimeout),
      httpServer_(settings.user, settings.password) {
  httpServer_.Settings().connectTimeout = policy_.connectTimeout;
}

std::string TCouchDBIndy::EncodeURIComponent(std::string_view text) {
  return qx::EncodeURIComponent(text);
}

std::string TCouchDBIndy::EncodePathSegment(std::string_view text) {
  return qx::EncodePathSegment(text);
}

void TCouchDBIndy::SetStopToken(std::stop_token token) {
  httpServer_.Settings().stopToken = std::move(token);
}

// ---- the pending query parameters ----

void TCouchDBIndy::StartQuery() {
  pendingQuery_ = TQuery();
}

void TCouchDBIndy::AddQueryParam(const std::string& paramName, const std::string& paramValue) {
  pendingQuery_.AddQueryParam(paramName, paramValue);
}

std::string TCouchDBIndy::GetQueryParams() const {
  return pendingQuery_.GetQueryParams();
}

// ---- the common request path ----

void TCouchDBIndy::RaiseServerOff(const EHttpTransportError& e) const {
  // The failed connection is gone (THttpConnection drops it); the next request opens a new one
  // with the same account.
  if (dynamic_cast<const EHttpRefused*>(&e)) throw ECouchError_Refused(OneLine(e.what()));
  throw ECouchError_ServerOff(policy_.serverOffMessage(e.what()));
}

THttpResponse TCouchDBIndy::Exchange(std::string_view verb, const std::string& path,
                                     const std::string& body, const TQuery& query) {
  // The root ends in "/"; a path that begins with one would double it.
  const TQuery pending = std::exchange(pendingQuery_, TQuery());
  const std::string url = (query.IsEmpty() ? pending : query)
                              .AppendTo(rootURL_ + (path.starts_with('/') ? path.substr(1) : path));
  auto& settings = httpServer_.Settings();
  settings.readTimeout = policy_.answerTimeout(path, requestTimeout_);
  settings.contentType = "application/json";

  THttpResponse response;
  try {
    response = httpServer_.Perform(verb, url, body);
  } catch (const ETransferCancelled&) {
    throw;  // the caller is stopping
  } catch (const EReadTimeout& e) {
    if (verb == "HEAD" && policy_.unansweredHeadIsMissing) return FailedHead();
    if (!policy_.noAnswerIsServerOff) throw;
    throw ECouchError_NoAnswer("Database server is not answering: " + std::string(e.what()));
  } catch (const EHttpTransportError& e) {
    // A refused server is said, never taken for a missing document.
    if (verb == "HEAD" && policy_.unansweredHeadIsMissing && !dynamic_cast<const EHttpRefused*>(&e))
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
      if (policy_.repeatsServerError && (verb == "GET" || verb == "POST")) {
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
                                    const std::string& body, const TQuery& query) {
  THttpResponse response = Exchange(verb, path, body, query);
  if (verb == "HEAD") return ParseJson(response.IsError() ? kHeadFailed : kHeadOk);
  if (verb == "DELETE") return JsonValue::object();
  try {
    return ParseJson(response.body);
  } catch (const EJsonParseError& e) {
    if (!policy_.unreadableIsBadData) throw;
    throw ECouchError_BadData(std::string("Unknown data error: ") + e.what());
  }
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
