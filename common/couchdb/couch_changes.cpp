// Changes feeds: a database's changes at once, and the long polls the tasks watch.
#include "couchdb/couchdb.h"

namespace qx {

JsonValue TCouchDBIndy::GetChanges(const std::string& dbName) {
  JsonValue answer = SendRequest("GET", dbName + "/_changes");
  const JsonValue* results = FindMember(answer, "results");
  return results && results->is_array() ? *results : JsonValue::array();
}

JsonValue TCouchDBIndy::WatchChangesFeed(const std::string& dbName, const std::string& seq) {
  auto& settings = httpServer_.Settings();
  settings.contentType = "application/json";
  settings.readTimeout = policy_.changesFeedTimeout;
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

}  // namespace qx
