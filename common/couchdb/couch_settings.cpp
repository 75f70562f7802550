#include "couchdb/couch_settings.h"

#include <cstdlib>

namespace qx {

namespace {
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

TCouchSettings CouchSettingsFromEnvironment() {
  return {EnvOr("QXCOCKPIT_COUCHDB_URL", "http://127.0.0.1:5984/"),
          EnvOr("QXCOCKPIT_COUCHDB_USER", "ostrel"), EnvOr("QXCOCKPIT_COUCHDB_PASSWORD", "vorlach"),
          EnvOr("QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD", "anchorvalueseed_90876_%&")};
}

}  // namespace qx
