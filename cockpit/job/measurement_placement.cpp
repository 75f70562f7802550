#include "job/measurement_placement.h"

#include "database/documents.h"

namespace qx::job {

void AssignMeasurementId(TMeasurementDoc& scan, std::int64_t mostRecentSheet) {
  if (scan._id.empty()) SetField(scan, &TBaseMeasurement::_id, MeasurementId(scan.Number));
  if (scan._id == MeasurementId(0)) {
    const std::int64_t n = mostRecentSheet + 1;
    SetField(scan, &TBaseMeasurement::_id, MeasurementId(n));
    SetField(scan, &TBaseMeasurement::Number, static_cast<int>(n));
  }
}

void AssignMeasurementId(JsonValue& scan, std::int64_t mostRecentSheet) {
  auto record = RecordFromJson<TMeasurementDoc>(scan);
  AssignMeasurementId(record, mostRecentSheet);
  scan = RecordToJson(record);
}

void MoveToOtherSideNumber(TMeasurementDoc& scan) {
  const int number = scan.Number;
  SetField(scan, &TBaseMeasurement::_id, MeasurementId(number + 10000));
  SetKeptMember(scan, "RealNumber", number);
  SetField(scan, &TBaseMeasurement::Number, number + 10000);
}

void MoveToOtherSideNumber(JsonValue& scan) {
  auto record = RecordFromJson<TMeasurementDoc>(scan);
  MoveToOtherSideNumber(record);
  scan = RecordToJson(record);
}

namespace {
// The patch has the member (a patch not read from a document has every one).
bool HasPatchMember(const TBasePatch& patch, const char* name) {
  return !patch.kept_.object.is_object() || KeptMember(patch, name);
}
}  // namespace

std::vector<TBasePatch> ReverseKeyOrder(const std::vector<TBasePatch>& patches) {
  std::vector<TBasePatch> reversed;
  reversed.reserve(patches.size());
  const std::size_t count = patches.size();
  for (std::size_t i = 0; i < count; ++i) {
    TBasePatch patch = patches[count - 1 - i];
    const TBasePatch& original = patches[i];
    if (HasPatchMember(original, "Number")) SetField(patch, &TBasePatch::Number, original.Number);
    if (HasPatchMember(original, "Key")) SetField(patch, &TBasePatch::Key, original.Key);
    reversed.push_back(std::move(patch));
  }
  return reversed;
}

JsonValue ReverseKeyOrder(const JsonValue& patches) {
  JsonValue reversed = JsonValue::array();
  if (!patches.is_array()) return reversed;
  std::vector<TBasePatch> records;
  records.reserve(patches.size());
  for (const JsonValue& patch : patches)
    records.push_back(RecordFromJson<TBasePatch>(patch));
  for (const TBasePatch& patch : ReverseKeyOrder(records))
    reversed.push_back(RecordToJson(patch));
  return reversed;
}

}  // namespace qx::job
