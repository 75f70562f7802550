#pragma once
// "Print it like last time": an archived job's OK-sheet targets taken into the current job. Per
// side, each ink of the archived OK sheet with targets is matched to an ink of the current job
// (its OK sheet's inks and the press's inked units of the side) by name, letter case ignored,
// else by what the aliases make of both names (the rules the scan import applies). A matched
// ink's per-key targets replace the current ones (fitted to the press's keys) and its unit's
// "density"; inks without a match are named and left alone.

#include <string>
#include <vector>

#include "database/documents.h"
#include "json/json.h"

namespace qx::job {

struct TTakenInk {
  std::string side;  // "front" or "back"
  std::string ink;   // the current job's name
  std::string from;  // the archived job's name
};
struct TMissedInk {
  std::string side;
  std::string ink;  // the archived job's name
};

struct TTargetsTransfer {
  std::vector<TTakenInk> taken;
  std::vector<TMissedInk> missed;
  // The current job's sides that hold targets read from a measured sheet or a targets file and
  // would be overwritten: the operator is asked first.
  std::vector<std::string> measuredSides;
};

// Changes `current` (the live OK sheet) and says what it took.
TTargetsTransfer TakeTargets(TOKSheetDoc& current, const TOKSheetDoc& archived,
                             const JsonValue& press, const JsonValue& aliases);

// Whether the OK sheet's targets of a side came from a measured sheet or a targets file.
bool HasMeasuredTargets(const TOKSheetDoc& okSheet, const std::string& side);

}  // namespace qx::job
