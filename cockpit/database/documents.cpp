#include "database/documents.h"

namespace qx {

JsonValue DefaultConfigurationJson() {
  JsonValue config = RecordToJson(TConfigCockpit{});
  config["enable_press_sync"] = true;
  config["alarm_enabled"] = true;
  return config;
}

JsonValue EmptyStatusJson() {
  return RecordToJson(TJobStatusDoc{});
}

bool SameDocument(const JsonValue& stored, const JsonValue& candidate) {
  auto canonical = [](const JsonValue& doc) {
    JsonValue copy = doc;
    RemoveMember(copy, "_rev");
    return nlohmann::json::parse(PrintJson(copy));
  };
  return canonical(stored) == canonical(candidate);
}

std::string MeasurementId(std::int64_t number) {
  return kMeasurementIdPrefix + std::to_string(number);
}

}  // namespace qx
