#include "job/targets_transfer.h"

#include <algorithm>

#include "import/alias_matcher.h"
#include "text/helpers.h"

namespace qx::job {

namespace {
constexpr const char* kSides[] = {"front", "back"};

// Who saves an OK sheet from measured values (a scan, a targets file, spots assigned anew).
bool SavedFromMeasurement(const std::string& savedBy) {
  return savedBy == "ReceiveMeasurement" || savedBy == "ReceiveNewTargets" ||
         savedBy == "SpotsAssigned";
}

bool AnyTarget(const JsonValue& values) {
  if (!values.is_array()) return false;
  return std::any_of(values.begin(), values.end(),
                     [](const JsonValue& v) { return v.is_number() && v.get<double>() > 0; });
}

std::string AliasOf(const JsonValue& aliases, const std::string& name) {
  const TMatchResult match = TAliasMatcher::MatchAlias(aliases, name);
  return LowerAscii(match.found ? match.output : name);
}

// The current job's ink names of a side: its OK sheet's, then the press's inked units'.
std::vector<std::string> CurrentInks(const TOKSheetDoc& current, const JsonValue& press,
                                     const std::string& side) {
  std::vector<std::string> names;
  auto add = [&](const std::string& name) {
    if (name.empty() || name == "empty") return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  if (const JsonValue* targets = FindMember(current.density_names, side);
      targets && targets->is_object()) {
    for (const auto& [name, values] : targets->items())
      add(name);
  }
  if (const JsonValue* units = FindMember(press, side); units && units->is_array()) {
    for (const JsonValue& unit : *units)
      add(GetText(unit, "name"));
  }
  return names;
}

// The press's unit of an ink on a side, by the unit's ink name, else by the name scans give it
// (a measured OK sheet holds the scans' names), letter case ignored as the scan import does; 0
// when it has none.
std::int64_t UnitOf(const JsonValue& press, const std::string& side, const std::string& ink) {
  const JsonValue* units = FindMember(press, side);
  if (!units || !units->is_array()) return 0;
  const std::string name = LowerAscii(ink);
  for (const char* member : {"name", "scanname"}) {
    for (const JsonValue& unit : *units) {
      if (LowerAscii(GetText(unit, member)) == name) return GetInteger(unit, "unit");
    }
  }
  return 0;
}

JsonValue FittedToKeys(const JsonValue& values, std::int64_t keys) {
  JsonValue fitted = values.is_array() ? values : JsonValue::array();
  if (keys <= 0) return fitted;
  while (static_cast<std::int64_t>(fitted.size()) > keys)
    fitted.erase(fitted.end() - 1);
  while (static_cast<std::int64_t>(fitted.size()) < keys)
    fitted.push_back(0);
  return fitted;
}
}  // namespace

bool HasMeasuredTargets(const TOKSheetDoc& okSheet, const std::string& side) {
  if (!SavedFromMeasurement(okSheet.saved_by)) return false;
  const JsonValue* targets = FindMember(okSheet.density_names, side);
  if (!targets || !targets->is_object()) return false;
  for (const auto& [name, values] : targets->items()) {
    if (AnyTarget(values)) return true;
  }
  return false;
}

TTargetsTransfer TakeTargets(TOKSheetDoc& current, const TOKSheetDoc& archived,
                             const JsonValue& press, const JsonValue& aliases) {
  TTargetsTransfer transfer;
  const std::int64_t keys = GetInteger(press, "keys");
  if (!current.density_names.is_object()) current.density_names = JsonValue::object();
  if (!current.density.is_object()) current.density = JsonValue::object();
  for (const char* side : kSides) {
    const JsonValue* archivedTargets = FindMember(archived.density_names, side);
    if (!archivedTargets || !archivedTargets->is_object()) continue;
    const std::vector<std::string> inks = CurrentInks(current, press, side);
    bool overwrites = false;
    for (const auto& item : archivedTargets->items()) {
      const std::string& name = item.key();
      const JsonValue& values = item.value();
      if (!AnyTarget(values)) continue;
      auto match = std::find_if(inks.begin(), inks.end(), [&](const std::string& ink) {
        return LowerAscii(ink) == LowerAscii(name);
      });
      if (match == inks.end()) {
        const std::string alias = AliasOf(aliases, name);
        match = std::find_if(inks.begin(), inks.end(), [&](const std::string& ink) {
          return AliasOf(aliases, ink) == alias;
        });
      }
      if (match == inks.end()) {
        transfer.missed.push_back({side, name});
        continue;
      }
      JsonValue& sideTargets = MemberObject(current.density_names, side);
      if (const JsonValue* old = FindMember(sideTargets, *match); old && AnyTarget(*old))
        overwrites = true;
      const JsonValue fitted = FittedToKeys(values, keys);
      sideTargets[*match] = fitted;
      if (const std::int64_t unit = UnitOf(press, side, *match); unit > 0)
        current.density[std::to_string(unit)] = fitted;
      transfer.taken.push_back({side, *match, name});
    }
    if (overwrites && HasMeasuredTargets(current, side)) transfer.measuredSides.push_back(side);
  }
  return transfer;
}

}  // namespace qx::job
