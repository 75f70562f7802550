#include "app/scan_round.h"

#include <utility>

#include "job/ok_sheet.h"
#include "json/json.h"

namespace qx {

void TScanRound::Add(TRoundScan scan, JsonValue measurement) {
  if (scans_.empty()) started_ = std::chrono::steady_clock::now();
  scans_.push_back(std::move(scan));
  const std::string side = GetText(measurement, "Side");
  latest_[side] = std::move(measurement);
}

void TScanRound::ApplyToOKSheet(TOKSheetDoc& okSheet) const {
  // What FillTargets leaves: the side's targets replaced as a whole, and the side named.
  for (const TRoundScan& scan : scans_) {
    job::SideTargets(okSheet, scan.stored.lowerSide) = scan.densityTargets;
    SetField(okSheet, &TOKSheetDoc::side, scan.stored.lowerSide);
  }
}

void TScanRound::ApplyToStatus(TJobStatusDoc& status, const std::string& now) const {
  for (const TRoundScan& scan : scans_)
    job::ApplyStoredScan(status, scan.stored, scan.keywise, now);
}

}  // namespace qx
