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

// The OK sheet's "density_names" object, set as an empty object when it is null (as
// MemberObject would).
JsonValue& DensityNames(TOKSheetDoc& okSheet) {
  if (okSheet.density_names.is_null())
    SetField(okSheet, &TOKSheetDoc::density_names, JsonValue::object());
  return okSheet.density_names;
}

// The record of a document, changed by `rule`, written back.
template <class Rule>
auto OnRecord(JsonValue& okSheet, Rule rule) {
  auto record = RecordFromJson<TOKSheetDoc>(okSheet);
  auto result = rule(record);
  okSheet = RecordToJson(record);
  return result;
}
}  // namespace

JsonValue& SideTargets(TOKSheetDoc& okSheet, const std::string& lowerSide) {
  return MemberObject(DensityNames(okSheet), lowerSide);
}

TOKSheetDoc NewOKSheetRecord(const std::string& jobName) {
  auto okSheet = RecordFromJson<TOKSheetDoc>(JsonValue::object());
  SetField(okSheet, &TOKSheetDoc::id, std::string(kOKSheetId));
  SetField(okSheet, &TOKSheetDoc::name, jobName);
  SetField(okSheet, &TOKSheetDoc::density_names, NoTargets());
  return okSheet;
}

JsonValue NewOKSheet(const std::string& jobName) {
  return RecordToJson(NewOKSheetRecord(jobName));
}

TOKSheetDoc OKSheetRecordFromPress(const JsonValue& pressDoc) {
  auto okSheet = RecordFromJson<TOKSheetDoc>(JsonValue::object());
  SetField(okSheet, &TOKSheetDoc::id, std::string(kOKSheetId));
  SetField(okSheet, &TOKSheetDoc::density, JsonValue::object());
  SetField(okSheet, &TOKSheetDoc::density_names, NoTargets());
  for (const char* side : {"front", "back"}) {
    const JsonValue* units = FindMember(pressDoc, side);
    if (!units || !units->is_array()) continue;
    for (const JsonValue& unit : *units) {
      const std::string inkName = GetText(unit, "name");
      if (inkName == "empty") continue;
      const JsonValue* zones = FindMember(unit, "zonesettingsx");
      if (!zones || !zones->is_array()) continue;
      const std::string unitNumber = std::to_string(GetInteger(unit, "unit"));
      JsonValue& density = MemberArray(okSheet.density, unitNumber);
      JsonValue& inkTargets = MemberArray(okSheet.density_names[side], inkName);
      for (std::size_t i = 0; i < zones->size(); ++i) {
        density.push_back(0);
        inkTargets.push_back(0);
      }
    }
  }
  SetField(okSheet, &TOKSheetDoc::missing_spots, JsonValue::array());
  return okSheet;
}

JsonValue OKSheetFromPress(const JsonValue& pressDoc) {
  return RecordToJson(OKSheetRecordFromPress(pressDoc));
}

void ClearForRenamedJob(TOKSheetDoc& okSheet, const std::string& side) {
  SetField(okSheet, &TOKSheetDoc::density, JsonValue::object());
  SetField(okSheet, &TOKSheetDoc::density_names, NoTargets());
  SetField(okSheet, &TOKSheetDoc::missing_spots, JsonValue::array());
  SetField(okSheet, &TOKSheetDoc::side, side);
}

void ClearForRenamedJob(JsonValue& okSheet, const std::string& side) {
  OnRecord(okSheet, [&](TOKSheetDoc& record) {
    ClearForRenamedJob(record, side);
    return 0;
  });
}

std::optional<JsonValue> MissingSpotsToKeep(const TOKSheetDoc& okSheet, const JsonValue& report,
                                            const std::string& lowerSide) {
  const JsonValue* sideInks = FindMember(okSheet.density_names, lowerSide);
  const JsonValue* inks = FindMember(report, "Inks");
  if (!sideInks || !sideInks->is_object() || sideInks->empty() || !inks || !inks->is_array())
    return std::nullopt;
  for (const JsonValue& ink : *inks) {
    if (!HasMember(*sideInks, GetText(ink, "InkName"))) {
      // A sheet without the member keeps an empty list (one with null, null).
      if (okSheet.missing_spots.is_null() && !KeptMember(okSheet, "missing_spots"))
        return JsonValue::array();
      return okSheet.missing_spots;
    }
  }
  return std::nullopt;
}

std::optional<JsonValue> MissingSpotsToKeep(const JsonValue& okSheet, const JsonValue& report,
                                            const std::string& lowerSide) {
  return MissingSpotsToKeep(RecordFromJson<TOKSheetDoc>(okSheet), report, lowerSide);
}

bool FillTargets(TOKSheetDoc& okSheet, const JsonValue& patches, std::int64_t keys,
                 const std::string& lowerSide) {
  bool keywise = false;
  JsonValue& densityNames = DensityNames(okSheet);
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
  SetField(okSheet, &TOKSheetDoc::side, lowerSide);
  return keywise;
}

bool FillTargets(JsonValue& okSheet, const JsonValue& patches, std::int64_t keys,
                 const std::string& lowerSide) {
  return OnRecord(
      okSheet, [&](TOKSheetDoc& record) { return FillTargets(record, patches, keys, lowerSide); });
}

}  // namespace qx::job
