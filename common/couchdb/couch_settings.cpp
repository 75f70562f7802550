#include "couchdb/couch_settings.h"

#include <charconv>
#include <cstdlib>

namespace qx {

namespace {
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

}  // namespace

std::chrono::seconds SecondsFromEnvironment(const char* name, std::chrono::seconds fallback) {
  const std::string text = EnvOr(name, "");
  int seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 1 ||
      seconds > 3600)
    return fallback;
  return std::chrono::seconds(seconds);
}

TCouchSettings CouchSettingsFromEnvironment() {
  return {EnvOr("QXCOCKPIT_COUCHDB_URL", "http://127.0.0.1:5984/"),
          EnvOr("QXCOCKPIT_COUCHDB_USER", "ostrel"), EnvOr("QXCOCKPIT_COUCHDB_PASSWORD", "vorlach"),
          EnvOr("QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD", "anchorvalueseed_90876_%&"),
          SecondsFromEnvironment("QXCOCKPIT_COUCHDB_TIMEOUT", std::chrono::seconds(15))};
}

TCentralAccount CentralAccountFromEnvironment() {
  return {EnvOr("QXCOCKPIT_CENTRAL_USER", ""), EnvOr("QXCOCKPIT_CENTRAL_PASSWORD", "")};
}

}  // namespace qx
