#include "job/job_status.h"

#include <stdexcept>

#include "database/documents.h"

namespace qx::job {

std::string SideMember(const char* base, const std::string& lowerSide) {
  return std::string(base) + "_" + lowerSide;
}

void ApplyStoredScan(JsonValue& status, const TStoredScan& scan, bool keywise,
                     const std::string& now) {
  const std::string okMember = SideMember(kOKSheetNumber, scan.lowerSide);
  const std::string prodMember = SideMember(kProductionNumber, scan.lowerSide);
  // The members are written in this order: a status without them gains them in it.
  status["_id"] = kStatusId;
  const bool okSet = GetInteger(status, okMember) > 0;
  const bool prodSet = GetInteger(status, prodMember) > 0;
  status["name"] = scan.jobName;
  status["most_recent_sheet"] = scan.number;
  status["last_measurement_time"] = scan.timestamp;
  status[SideMember(kSheetCounter, scan.lowerSide)] = scan.number;
  if (!okSet && keywise) status[okMember] = scan.number;
  if (okSet && !keywise) status[okMember] = 0;
  if (!prodSet && scan.lowerMode == "production" && !okSet) status[prodMember] = scan.number;
  if (prodSet && scan.lowerMode == "makeready" && !okSet) status[prodMember] = 0;
  status["timestamp"] = now;
}

JsonValue NewJobStatus(const std::string& jobName) {
  JsonValue status = EmptyStatusJson();
  status["name"] = jobName;
  for (const char* member : {"most_recent_sheet", "sheet_counter_front", "ok_sheet_number_front",
                             "sheet_counter_back", "ok_sheet_number_back"})
    status[member] = 0;
  RemoveMember(status, "_rev");
  return status;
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
