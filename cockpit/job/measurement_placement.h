#pragma once
// Where a measurement is filed in the job's scans database: "measurement_<Number>", the next
// sheet for a scan without number, above 10000 for the other side of a sheet already stored.
// The rules work on the measurement's record (TMeasurementDoc), setting members as editing the
// document would; the JsonValue forms read the document into the record, apply the rule and
// write it back.

#include <cstdint>
#include <vector>

#include "import/measurement.h"
#include "json/json.h"

namespace qx::job {

// The scan's "_id": its number's id when it has none; a scan numbered 0 becomes the sheet after
// `mostRecentSheet` ("_id" and "Number").
void AssignMeasurementId(TMeasurementDoc& scan, std::int64_t mostRecentSheet);
void AssignMeasurementId(JsonValue& scan, std::int64_t mostRecentSheet);

// The sheet's number is stored with the other side: this side is filed under Number + 10000
// ("_id", "Number"), "RealNumber" keeps the sheet's.
void MoveToOtherSideNumber(TMeasurementDoc& scan);
void MoveToOtherSideNumber(JsonValue& scan);

// The patches in reverse order, each keeping the "Number" and "Key" of its position: a side
// scanned from its far end.
std::vector<TBasePatch> ReverseKeyOrder(const std::vector<TBasePatch>& patches);
JsonValue ReverseKeyOrder(const JsonValue& patches);

}  // namespace qx::job
