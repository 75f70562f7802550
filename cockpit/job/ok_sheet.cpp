#include "job/ok_sheet.h"

#include "database/documents.h"

namespace qx::job {

namespace {
JsonValue NoTargets() {
  JsonValue names = JsonValue::object();
  names["front"] = JsonValue::object();
  names["back"] = JsonValue::object();
  return names;
}
}  // namespace

JsonValue NewOKSheet(const std::string& jobName) {
  JsonValue okSheet = JsonValue::object();
  okSheet["_id"] = kOKSheetId;
  okSheet["name"] = jobName;
  okSheet["density_names"] = NoTargets();
  return okSheet;
}

JsonValue OKSheetFromPress(const JsonValue& pressDoc) {
  JsonValue okSheet = JsonValue::object();
  okSheet["_id"] = kOKSheetId;
  okSheet["density"] = JsonValue::object();
  okSheet["density_names"] = NoTargets();
  for (const char* side : {"front", "back"}) {
    const JsonValue* units = FindMember(pressDoc, side);
    if (!units || !units->is_array()) continue;
    for (const JsonValue& unit : *units) {
      const std::string inkName = GetText(unit, "name");
      if (inkName == "empty") continue;
      const JsonValue* zones = FindMember(unit, "zonesettingsx");
      if (!zones || !zones->is_array()) continue;
      const std::string unitNumber = std::to_string(GetInteger(unit, "unit"));
      JsonValue& density = MemberArray(okSheet["density"], unitNumber);
      JsonValue& inkTargets = MemberArray(okSheet["density_names"][side], inkName);
      for (std::size_t i = 0; i < zones->size(); ++i) {
        density.push_back(0);
        inkTargets.push_back(0);
      }
    }
  }
  okSheet["missing_spots"] = JsonValue::array();
  return okSheet;
}

void ClearForRenamedJob(JsonValue& okSheet, const std::string& side) {
  okSheet["density"] = JsonValue::object();
  okSheet["density_names"] = NoTargets();
  okSheet["missing_spots"] = JsonValue::array();
  okSheet["side"] = side;
}

std::optional<JsonValue> MissingSpotsToKeep(const JsonValue& okSheet, const JsonValue& report,
                                            const std::string& lowerSide) {
  const JsonValue* names = FindMember(okSheet, "density_names");
  const JsonValue* sideInks = names ? FindMember(*names, lowerSide) : nullptr;
  const JsonValue* inks = FindMember(report, "Inks");
  if (!sideInks || !sideInks->is_object() || sideInks->empty() || !inks || !inks->is_array())
    return std::nullopt;
  for (const JsonValue& ink : *inks) {
    if (!HasMember(*sideInks, GetText(ink, "InkName"))) {
      const JsonValue* missing = FindMember(okSheet, "missing_spots");
      return missing ? *missing : JsonValue::array();
    }
  }
  return std::nullopt;
}

bool FillTargets(JsonValue& okSheet, const JsonValue& patches, std::int64_t keys,
                 const std::string& lowerSide) {
  bool keywise = false;
  JsonValue& densityNames = MemberObject(okSheet, "density_names");
  densityNames[lowerSide] = JsonValue::object();
  JsonValue& sideInks = densityNames[lowerSide];
  JsonValue unitTargets = JsonValue::object();
  if (patches.is_array()) {
    for (const JsonValue& patch : patches) {
      const std::string type = GetText(patch, "PatchType");
      const std::string ink = GetText(patch, "InkName");
      const std::int64_t key = GetInteger(patch, "Key");
      if ((type != "Solid" && type != "Spot") || key <= 0 || ink == "N/A" ||
          !GetBool(patch, "IsValid") || GetInteger(patch, "UnitNumber") <= 0)
        continue;
      if (!HasMember(sideInks, ink) && keys > 0) {
        JsonValue zeros = JsonValue::array();
        for (std::int64_t i = 0; i < keys; ++i)
          zeros.push_back(0);
        sideInks[ink] = std::move(zeros);
      }
      JsonValue* targets = FindMember(sideInks, ink);
      const double target = GetNumber(patch, "TargetDensity");
      if (targets && targets->is_array() && key <= static_cast<std::int64_t>(targets->size()))
        (*targets)[static_cast<std::size_t>(key - 1)] = target;
      if (target > 0) {
        const std::string unit = std::to_string(GetInteger(patch, "UnitNumber"));
        const JsonValue* held = FindMember(unitTargets, unit);
        if (held && AsNumber(*held) != target) keywise = true;
        unitTargets[unit] = target;
      }
    }
  }
  okSheet["side"] = lowerSide;
  return keywise;
}

}  // namespace qx::job
