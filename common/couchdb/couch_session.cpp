// The client's account and server: credentials, the root URL, logging a user in.
#include "couchdb/couch_internal.h"
#include "couchdb/couchdb.h"
#include "couchdb/url_encoding.h"

namespace qx {

void TCouchDBIndy::SetNewCredentials(const std::string& newRoot, const std::string& user,
                                     const std::string& pass) {
  if (user != "none") httpServer_.SetUser(user);
  if (pass != "none") httpServer_.SetPassword(pass);
  if (!newRoot.empty()) rootURL_ = couch_internal::WithFinalSlash(newRoot);
}

bool TCouchDBIndy::AuthenticateUser(const std::string& user, const std::string& password) {
  JsonValue body = JsonValue::object();
  body["name"] = user;
  body["password"] = password.empty() ? newUserPassword_ : password;
  return GetBool(SendRequest("POST", "_session", PrintJson(body)), "ok");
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

}  // namespace qx
