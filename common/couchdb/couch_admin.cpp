// Administration: databases (create, delete, compact, information, revision limit) and users.
#include "couchdb/couchdb.h"

namespace qx {

// ---- databases ----

void TCouchDBIndy::CreateDatabase(const std::string& dbName) {
  // The name is encoded as one path segment; every failure SendRequest raises propagates, so the
  // caller learns about an existing database or a refused request.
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

// The result is always an array: any failure, or an answer that is not an array, gives an empty
// one, so callers can loop over it without checks.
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
  // Unlike the other database calls, the name and endpoint go into the path as they are, after a
  // leading "/", and the payload is sent as printed JSON.
  return SendRequest("PUT", "/" + dbName + "/" + endpoint, PrintJson(payload));
}

JsonValue TCouchDBIndy::GetServerPath(const std::string& path, const TQuery& query) {
  return SendRequest("GET", path, {}, query);
}

JsonValue TCouchDBIndy::PutServerPath(const std::string& path, const JsonValue& body) {
  return SendRequest("PUT", path, PrintJson(body));
}

bool TCouchDBIndy::IsDatabaseAvailable(const std::string& dbName) {
  try {
    // The HEAD answer is judged by its "error" member; a not-found failure or an HTTP error ends
    // as false instead of propagating.
    return !GetBool(SendRequest("HEAD", dbName), "error", true);
  } catch (const EHttpError&) {
    return false;
  } catch (const ECouchError_NotFound&) {
    return false;
  }
}

bool TCouchDBIndy::SetRevsLimit(const std::string& dbName, int limit) {
  // The limit goes as bare number text for the body, for example "10", and the result is the
  // answer's "ok" flag.
  return GetBool(SendRequest("PUT", dbName + "/_revs_limit", std::to_string(limit)), "ok");
}

// ---- users ----

JsonValue TCouchDBIndy::GetAllUsers() {
  JsonValue users = JsonValue::object();
  for (const auto& row :
       GetAllDocs("_users", {{"startkey", "\"org.couchdb.user\""}, {"include_docs", "true"}})) {
    const JsonValue* doc = FindMember(row, "doc");
    if (doc && doc->is_object()) users[GetText(*doc, "name")] = *doc;
  }
  return users;
}

void TCouchDBIndy::CreateUser(JsonValue userDoc) {
  // A non-object argument becomes an empty object, so a bare user document is still built from the
  // defaults below.
  if (!userDoc.is_object()) userDoc = JsonValue::object();
  if (!HasMember(userDoc, "roles")) userDoc["roles"] = JsonValue::array();
  // The id is derived from the name: a name "scanner" gives "org.couchdb.user:scanner", which
  // overwrites any "_id" the caller passed.
  userDoc["_id"] = "org.couchdb.user:" + GetText(userDoc, "name");
  userDoc["type"] = "user";
  // A missing or empty password is filled from newUserPassword_.
  if (GetText(userDoc, "password").empty()) userDoc["password"] = newUserPassword_;
  SendRequest("PUT", "/_users/" + EncodePathSegment(GetText(userDoc, "_id")), PrintJson(userDoc));
}

}  // namespace qx
