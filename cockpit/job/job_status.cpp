#include "job/job_status.h"

#include <stdexcept>

#include "database/documents.h"

namespace qx::job {

std::string SideMember(const char* base, const std::string& lowerSide) {
  return std::string(base) + "_" + lowerSide;
}

namespace {
// The record's field of a per-side number; null for a side it has no field for.
std::int64_t TJobStatusDoc::*SideField(const char* base, const std::string& lowerSide) {
  using S = TJobStatusDoc;
  const bool front = lowerSide == "front";
  if (!front && lowerSide != "back") return nullptr;
  const std::string b = base;
  if (b == kOKSheetNumber) return front ? &S::ok_sheet_number_front : &S::ok_sheet_number_back;
  if (b == kProductionNumber)
    return front ? &S::production_number_front : &S::production_number_back;
  if (b == kSheetCounter) return front ? &S::sheet_counter_front : &S::sheet_counter_back;
  return nullptr;
}
}  // namespace

std::int64_t SideNumber(const TJobStatusDoc& status, const char* base,
                        const std::string& lowerSide) {
  if (auto field = SideField(base, lowerSide)) return status.*field;
  const JsonValue* member = KeptMember(status, SideMember(base, lowerSide));
  return member ? AsInteger(*member) : 0;
}

void SetSideNumber(TJobStatusDoc& status, const char* base, const std::string& lowerSide,
                   std::int64_t number) {
  if (auto field = SideField(base, lowerSide))
    SetField(status, field, number);
  else
    SetKeptMember(status, SideMember(base, lowerSide), number);
}

void ApplyStoredScan(TJobStatusDoc& status, const TStoredScan& scan, bool keywise,
                     const std::string& now) {
  // The members are set in this order: a status without them gains them in it.
  SetField(status, &TJobStatusDoc::id, std::string(kStatusId));
  const bool okSet = SideNumber(status, kOKSheetNumber, scan.lowerSide) > 0;
  const bool prodSet = SideNumber(status, kProductionNumber, scan.lowerSide) > 0;
  SetField(status, &TJobStatusDoc::name, scan.jobName);
  SetField(status, &TJobStatusDoc::most_recent_sheet, scan.number);
  SetField(status, &TJobStatusDoc::last_measurement_time, scan.timestamp);
  SetSideNumber(status, kSheetCounter, scan.lowerSide, scan.number);
  if (!okSet && keywise) SetSideNumber(status, kOKSheetNumber, scan.lowerSide, scan.number);
  if (okSet && !keywise) SetSideNumber(status, kOKSheetNumber, scan.lowerSide, 0);
  if (!prodSet && scan.lowerMode == "production" && !okSet)
    SetSideNumber(status, kProductionNumber, scan.lowerSide, scan.number);
  if (prodSet && scan.lowerMode == "makeready" && !okSet)
    SetSideNumber(status, kProductionNumber, scan.lowerSide, 0);
  SetKeptMember(status, "timestamp", now);
}

void ApplyStoredScan(JsonValue& status, const TStoredScan& scan, bool keywise,
                     const std::string& now) {
  auto record = RecordFromJson<TJobStatusDoc>(status);
  ApplyStoredScan(record, scan, keywise, now);
  status = RecordToJson(record);
}

TJobStatusDoc NewJobStatusRecord(const std::string& jobName) {
  JsonValue empty = EmptyStatusJson();
  RemoveMember(empty, "_rev");
  auto status = RecordFromJson<TJobStatusDoc>(empty);
  SetField(status, &TJobStatusDoc::name, jobName);
  return status;  // the empty status's sheet numbers are zero
}

JsonValue NewJobStatus(const std::string& jobName) {
  return RecordToJson(NewJobStatusRecord(jobName));
}

std::optional<std::int64_t> OKSheetNumberAfterTargets(const std::string& xriteMode,
                                                      const std::string& sheetNumber,
                                                      std::int64_t currentSheet) {
  if (xriteMode == "Retarget3") return 0;
  if (xriteMode != "Target") return std::nullopt;
  if (sheetNumber == "--") return currentSheet;
  try {
    std::size_t used = 0;
    const std::int64_t parsed = std::stoll(sheetNumber, &used);
    if (used == sheetNumber.size()) return parsed;
  } catch (const std::exception&) {
    // not an integer: the side's current sheet stays
  }
  return currentSheet;
}

}  // namespace qx::job
