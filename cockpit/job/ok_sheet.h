#pragma once
// The job's OK sheet ("oksheet"): the target densities per side, ink and key
// ("density_names"), per printing unit ("density"), the spot inks the press lacks
// ("missing_spots"). Held as the record TOKSheetDoc, which keeps what it was read from; the
// rules set its members as editing the document would: members they do not touch keep their
// values and places, members they add are appended in the order added. The JsonValue forms read
// the document into the record, apply the rule and write it back.

#include <cstdint>
#include <optional>
#include <string>

#include "database/documents.h"
#include "json/json.h"

namespace qx::job {

// The OK sheet of a job that starts with targets: its name and no targets on either side.
TOKSheetDoc NewOKSheetRecord(const std::string& jobName);
JsonValue NewOKSheet(const std::string& jobName);

// The OK sheet of a job the presetting program sends: zero targets for every inked unit of the
// press document's sides, one per key ("zonesettingsx"), by unit and by ink.
TOKSheetDoc OKSheetRecordFromPress(const JsonValue& pressDoc);
JsonValue OKSheetFromPress(const JsonValue& pressDoc);

// A job renamed by another program starts without targets; "side" becomes `side`.
void ClearForRenamedJob(TOKSheetDoc& okSheet, const std::string& side);
void ClearForRenamedJob(JsonValue& okSheet, const std::string& side);

// Targets for the job already held: the OK sheet's missing spots are kept when the report
// names an ink the side's targets lack (nullopt: they are not).
std::optional<JsonValue> MissingSpotsToKeep(const TOKSheetDoc& okSheet, const JsonValue& report,
                                            const std::string& lowerSide);
std::optional<JsonValue> MissingSpotsToKeep(const JsonValue& okSheet, const JsonValue& report,
                                            const std::string& lowerSide);

// The side's targets from a measurement's valid solid and spot patches of a printing unit, one
// array of `keys` per ink (a patch beyond the press's keys has nowhere to go); "side" becomes
// `lowerSide`. True when one unit's targets differ between keys: the operator set them key-wise.
bool FillTargets(TOKSheetDoc& okSheet, const JsonValue& patches, std::int64_t keys,
                 const std::string& lowerSide);
bool FillTargets(JsonValue& okSheet, const JsonValue& patches, std::int64_t keys,
                 const std::string& lowerSide);

// The side's targets ("density_names" of the side): the object, created empty (and the
// "density_names" member with it) as the rules create them.
JsonValue& SideTargets(TOKSheetDoc& okSheet, const std::string& lowerSide);

}  // namespace qx::job
