// Interpretation of parsed X-Rite files: the measurement document and the OK-sheet targets.
#include "colour/colors.h"
#include "colour/rounding.h"
#include "import/alias_matcher.h"
#include "import/provider_xrite.h"
#include "import/xml_reading.h"
#include "text/dates.h"
#include "text/strings.h"

namespace qx {

namespace {

// Starts from D50 and keeps the last candidate found in list order, so "D65/10" gives "D65" and a
// text naming none stays "D50".
std::string Illuminant(const std::string& illObs) {
  std::string illuminant = "D50";
  for (const char* candidate : {"D55", "D65", "D75", "F2", "F7", "F11"})
    if (illObs.find(candidate) != std::string::npos) illuminant = candidate;
  return illuminant;
}

double DensityOfChannel(const TPatchDensity& density, const std::string& channel) {
  const std::string c = LowerAscii(channel);
  if (c == "v") return density.V;
  if (c == "c") return density.C;
  if (c == "m") return density.M;
  if (c == "y") return density.Y;
  return 0;
}

TCMYK AsCMYK(const TPatchDensity& density) {
  return {density.C, density.M, density.Y, density.V};
}

// The unit keys of the two- and three-colour overprints ("2+3" -> "cm").
void AddOverprintUnits(JsonValue& unitToInk, const JsonValue& inkToUnit) {
  // An ink absent from inkToUnit counts as unit 0.
  auto unit = [&](const char* ink) { return std::to_string(GetInteger(inkToUnit, ink, 0)); };
  const std::string c = unit("cyan"), m = unit("magenta"), y = unit("yellow");
  auto add = [&](std::initializer_list<std::string> units, const char* name) {
    std::string key;
    for (const auto& u : units)
      key += (key.empty() ? "" : "+") + u;
    unitToInk[key] = name;
  };
  // Each ordering of the units is its own key: with cyan on 2 and magenta on 3, both "2+3" and
  // "3+2" map to "cm".
  add({c, m}, "cm"), add({m, c}, "cm");
  add({m, y}, "my"), add({y, m}, "my");
  add({c, y}, "cy"), add({y, c}, "cy");
  add({c, m, y}, "cmy"), add({c, y, m}, "cmy"), add({m, c, y}, "cmy");
  add({m, y, c}, "cmy"), add({y, m, c}, "cmy"), add({y, c, m}, "cmy");
}

// One patch of the scan; a solid or spot patch gives its ink's colour in `inksRGB`.
TBasePatch ConvertPatch(const TPatchInformation& p, const JsonValue& unitToInk,
                        JsonValue& inksRGB) {
  TBasePatch q;
  q.InkName = GetText(unitToInk, p.PrintingUnit);
  // Only a Dud text of "false", in any case, marks the patch valid; an empty Dud makes it invalid.
  q.IsValid = LowerAscii(p.Dud) == "false";
  q.Key = p.Key;
  q.Number = p.PatchNumber;
  q.Position = p.Dist;
  q.Remission.reserve(p.MeasuredSpectral.size());
  for (double percent : p.MeasuredSpectral)
    q.Remission.push_back(RoundDecimals(percent / 100, 4));  // percent -> fraction
  q.SpectralDensity = TColors::SpectrumToSpectralDensity(q.Remission);
  q.CMYK = AsCMYK(p.MeasuredDensity);
  q.TargetCMYK = AsCMYK(p.TargetDensity);
  q.DensityBestMatch = p.BestMatchDensity;
  q.Density = DensityOfChannel(p.MeasuredDensity, p.Channel);
  q.TargetDensity = DensityOfChannel(p.TargetDensity, p.Channel);
  q.LAB = p.MeasuredColor;
  q.TargetLAB = p.TargetColor;
  // The patch's display colour comes from the target LAB, not the measured one.
  q.RGB = TColors::XYZToRGB(TColors::LABToXYZ(q.TargetLAB));
  q.PatchType = TColors::MapSVFPatchType(p.PatchType, q.InkName);
  q.PatchTypeOriginal = p.PatchType;

  // Solid, spot and TVI patches need a whole-number printing unit; other types never read it, so
  // their unit text may be anything.
  if (IsOneOf(q.PatchType, {"Solid", "Spot", "TVI"}) && !ReadInteger(p.PrintingUnit, q.UnitNumber))
    throw EImportError("Patch " + std::to_string(p.PatchNumber) + " (" + p.PatchType +
                       "): printing unit \"" + p.PrintingUnit + "\" is not an integer");
  // Keyed by the mapped ink name, so a later solid or spot patch of the same ink overwrites the
  // colour; this runs before Paper renames the ink.
  if (IsOneOf(q.PatchType, {"Solid", "Spot"})) inksRGB[q.InkName] = RecordToJson(q.RGB);
  if (q.PatchType == "Paper") q.InkName = "paper";
  if (q.PatchType == "Gray") {
    // "Gray50-40-40": the tint before the first "-".
    std::string rest = p.PatchType;
    // Removing "Gray" from "Gray50-40-40" leaves "50-40-40"; the part before the first dash, "50",
    // is the position, and text without a dash gives 0.
    if (const auto gray = rest.find("Gray"); gray != std::string::npos) rest.erase(gray, 4);
    const std::size_t dash = rest.find('-');
    q.TVIPosition = dash == std::string::npos ? 0 : ReadIntegerOr(rest.substr(0, dash), 0);
  }
  if (q.PatchType == "TVI") {
    // "Tint40": the nominal tint.
    std::string rest = p.PatchType;
    if (const auto tint = rest.find("Tint"); tint != std::string::npos) rest.erase(tint, 4);
    // Removing "Tint" from "Tint40" leaves "40"; text that is no integer gives 0.
    q.TVIPosition = ReadIntegerOr(rest, 0);
  }
  // Runs last so the differences see the final measured and target values.
  SetColourDifferences(q);
  return q;
}

}  // namespace

TBaseMeasurement TProviderXRite::ConvertToBaseMeasurement(const TBaseMeasurementXRite& measurement,
                                                          const JsonValue* aliases) {
  TBaseMeasurement result;
  JsonValue unitToInk = JsonValue::object();
  JsonValue inkToUnit = JsonValue::object();
  const TSheetInformation& sheet = measurement.SheetInformation;

  // An unreadable sheet number falls back to 1: sheet "7" gives _id "measurement_7", an empty one
  // "measurement_1".
  result.Number = ReadIntegerOr(sheet.SheetNumber, 1);
  result._id = "measurement_" + std::to_string(result.Number);
  result.JobName = sheet.JobName;
  result.Mode = MeasurementMode(sheet.Mode);
  result.Illuminant = Illuminant(sheet.Ill_Obs);
  result.Observer = sheet.Ill_Obs.find("/10") != std::string::npos ||
                            sheet.Ill_Obs.find("_10") != std::string::npos
                        ? "O10"
                        : "O2";
  result.DensityFilter =
      IsOneOf(sheet.DensityStatus, {"ISO_T", "StatusT", "Status T"}) ? "ISO_T" : "ISO_E";
  result.PressName = measurement.PressInformation.PressName;
  result.PressKeys = measurement.PressInformation.NumberKeys;
  result.InksRGB = JsonValue::object();
  result.InksUnits = JsonValue::object();
  // Every text except "no" in any case, an empty one included, counts as a polarisation filter.
  result.ColorimetricPolarizationFilter = LowerAscii(sheet.Polarization) != "no";

  for (const TInk& ink : measurement.InkInformation.Inks) {
    result.InksOriginal.push_back(ink.InkName);
    std::string name = ink.InkName;
    if (aliases) {
      const TMatchResult match = TAliasMatcher::MatchAlias(*aliases, name);
      if (match.found) name = match.output;
    }
    // Lower-cased after alias matching because AddOverprintUnits looks inks up as "cyan",
    // "magenta" and "yellow"; a name in another case would give unit 0 there.
    if (IsProcessInkName(name)) name = LowerAscii(name);
    result.Inks.push_back(name);
    // Both maps use UnitNumberAfterDot: unitToInk by its decimal text, which is how ConvertPatch
    // looks up PrintingUnit, and inkToUnit by name, keeping the last unit when a name repeats.
    unitToInk[std::to_string(ink.UnitNumberAfterDot)] = name;
    inkToUnit[name] = ink.UnitNumberAfterDot;
    MemberArray(result.InksUnits, name).push_back(ink.UnitNumberAfterDot);
  }
  AddOverprintUnits(unitToInk, inkToUnit);

  const std::string side = LowerAscii(sheet.Scanside);
  // Only "bottom" or "back", in any case, give the back side; any other text, empty included, is
  // the front.
  result.Side = side == "bottom" || side == "back" ? "Back" : "Front";
  result.Timestamp = NormalizeDate(sheet.ScanDate) + NormalizeTime(sheet.ScanTime);

  for (const TPatchInformation& p : measurement.Patches)
    result.Patches.push_back(ConvertPatch(p, unitToInk, result.InksRGB));
  return result;
}

JsonValue& TProviderXRite::ConvertToOKSheet(const TBaseTargetsXRite& targets, JsonValue& okSheet,
                                            const JsonValue* existingMissingSpots,
                                            std::string_view forcedSide,
                                            const JsonValue* pressAssignment) {
  // A non-object okSheet is replaced; an object keeps its other members.
  if (!okSheet.is_object()) okSheet = JsonValue::object();
  std::string side = LowerAscii(forcedSide);
  // A forced side wins, lower-cased; otherwise only the exact text "Bottom" selects "back".
  if (side.empty()) side = targets.SheetInformation.Scanside == "Bottom" ? "back" : "front";
  okSheet["xrite_mode"] = targets.SheetInformation.Mode;
  okSheet["side"] = side;
  // Every member is in place before references into the object are taken: adding a member may
  // move the others.
  MemberObject(okSheet, "density_names");
  okSheet["missing_spots"] = existingMissingSpots && existingMissingSpots->is_array()
                                 ? *existingMissingSpots
                                 : JsonValue::array();
  MemberObject(okSheet, "rgb");
  JsonValue& densityNames = MemberObject(okSheet, "density_names");
  JsonValue& rgb = MemberObject(okSheet, "rgb");
  // Only this side's densities are reset; the other side's stay.
  densityNames[side] = JsonValue::object();

  std::vector<std::string> known;  // compared without letter case
  // Without a press assignment nothing is known, so every target ink is appended to missing_spots.
  if (pressAssignment) {
    if (const JsonValue* entries = FindMember(*pressAssignment, side);
        entries && entries->is_array())
      for (const auto& entry : *entries)
        if (const std::string scanName = GetText(entry, "scanname"); !Trim(scanName).empty())
          known.push_back(LowerAscii(scanName));
    // Spots already listed as missing count as known, so a rerun does not list them again.
    for (const auto& name : okSheet["missing_spots"])
      known.push_back(LowerAscii(AsText(name)));
  }
  JsonValue& missing = okSheet["missing_spots"];
  for (const TInk& ink : targets.Inks) {
    JsonValue densities = JsonValue::array();
    for (double target : ink.Targets)
      densities.push_back(target);
    densityNames[side][ink.InkName] = std::move(densities);
    // Colour from the target LAB through XYZ; an ink name that repeats keeps its last densities
    // and colour.
    rgb[ink.InkName] = RecordToJson(TColors::XYZToRGB(TColors::LABToXYZ(ink.LAB)));
    if (std::find(known.begin(), known.end(), LowerAscii(ink.InkName)) == known.end())
      missing.push_back(ink.InkName);
  }
  return okSheet;
}

}  // namespace qx
