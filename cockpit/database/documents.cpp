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

std::string MeasurementId(std::int64_t number) {
  return kMeasurementIdPrefix + std::to_string(number);
}

}  // namespace qx
