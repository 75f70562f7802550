#include "job/measurement_placement.h"

#include "database/documents.h"

namespace qx::job {

void AssignMeasurementId(JsonValue& scan, std::int64_t mostRecentSheet) {
  if (GetText(scan, "_id").empty()) scan["_id"] = MeasurementId(GetInteger(scan, "Number"));
  if (GetText(scan, "_id") == MeasurementId(0)) {
    const std::int64_t n = mostRecentSheet + 1;
    scan["_id"] = MeasurementId(n);
    scan["Number"] = n;
  }
}

void MoveToOtherSideNumber(JsonValue& scan) {
  const std::int64_t number = GetInteger(scan, "Number");
  scan["_id"] = MeasurementId(number + 10000);
  scan["RealNumber"] = number;
  scan["Number"] = number + 10000;
}

JsonValue ReverseKeyOrder(const JsonValue& patches) {
  JsonValue reversed = JsonValue::array();
  if (!patches.is_array()) return reversed;
  const std::size_t count = patches.size();
  for (std::size_t i = 0; i < count; ++i) {
    JsonValue patch = patches[count - 1 - i];
    const JsonValue& original = patches[i];
    if (const JsonValue* number = FindMember(original, "Number")) patch["Number"] = *number;
    if (const JsonValue* key = FindMember(original, "Key")) patch["Key"] = *key;
    reversed.push_back(std::move(patch));
  }
  return reversed;
}

bool SameDocument(const JsonValue& stored, const JsonValue& candidate) {
  auto canonical = [](const JsonValue& doc) {
    JsonValue copy = doc;
    RemoveMember(copy, "_rev");
    return nlohmann::json::parse(PrintJson(copy));
  };
  return canonical(stored) == canonical(candidate);
}

}  // namespace qx::job
