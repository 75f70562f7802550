#pragma once
// The job status document ("status", the record TJobStatusDoc): what a stored measurement, new
// targets and a new job change in it. The record keeps what it was read from and the rules set
// its members as editing the document would: members the rules do not touch keep their values
// and places (the press-side programs and the page carry their own), members a rule adds are
// appended in the order it adds them. The JsonValue forms read the document into the record,
// apply the rule and write it back.

#include <cstdint>
#include <optional>
#include <string>

#include "database/documents.h"
#include "json/json.h"

namespace qx::job {

// The per-side members of the status, "<base>_front" / "<base>_back": the one place their
// names are built. `lowerSide` is the side as the OK sheet and the status name it.
inline constexpr const char* kOKSheetNumber = "ok_sheet_number";
inline constexpr const char* kProductionNumber = "production_number";
inline constexpr const char* kSheetCounter = "sheet_counter";
std::string SideMember(const char* base, const std::string& lowerSide);
// The status's per-side number `base` of `lowerSide` (0 when it has none), and set as editing the
// document would.
std::int64_t SideNumber(const TJobStatusDoc& status, const char* base,
                        const std::string& lowerSide);
void SetSideNumber(TJobStatusDoc& status, const char* base, const std::string& lowerSide,
                   std::int64_t number);

// What the status learns from one stored measurement.
struct TStoredScan {
  std::string lowerSide;  // after reverse perfecting
  std::string lowerMode;  // "makeready", "production", ...
  std::int64_t number = 0;
  std::string jobName;
  std::string timestamp;
};

// The status after a stored measurement. `keywise`: the OK sheet's targets differ key by key
// within a unit (an OK sheet was taken); the side's OK sheet number follows it. The production
// number is set by the first production scan and cleared by a makeready scan, both only while
// no OK sheet is set. `now` becomes "timestamp".
void ApplyStoredScan(TJobStatusDoc& status, const TStoredScan& scan, bool keywise,
                     const std::string& now);
void ApplyStoredScan(JsonValue& status, const TStoredScan& scan, bool keywise,
                     const std::string& now);

// The status of a job that starts with targets for another job: empty, named, its sheet
// numbers zero, without "_rev".
TJobStatusDoc NewJobStatusRecord(const std::string& jobName);
JsonValue NewJobStatus(const std::string& jobName);

// The side's OK sheet number after new targets in the instrument's `xriteMode`: "Target" takes
// the targets' sheet number (a whole integer; "--" or anything else keeps `currentSheet`),
// "Retarget3" clears it, any other mode leaves it (nullopt).
std::optional<std::int64_t> OKSheetNumberAfterTargets(const std::string& xriteMode,
                                                      const std::string& sheetNumber,
                                                      std::int64_t currentSheet);

}  // namespace qx::job
