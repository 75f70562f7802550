// JMF scans of the ExPresso system (sender "Color Measurement System") and of pressSIGN systems
// (sender "pressSIGN") read straight into the measurement document.
#include "colour/colors.h"
#include "colour/rounding.h"
#include "import/measurement.h"
#include "import/scan_conversion.h"
#include "import/xml_reading.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace qx {

namespace {

JsonValue ErrorDocument(const std::string& message) {
  JsonValue error = JsonValue::object();
  error["error"] = message;
  return error;
}

std::string Attribute(const pugi::xml_node& node, const char* name) {
  return node.attribute(name).value();
}

// The printing unit the press assigns to an ink on a side; 0 when it has none.
int PrepressUnit(const JsonValue& pressAssignment, const std::string& side,
                 const std::string& inkName) {
  const JsonValue* entries = FindMember(pressAssignment, LowerAscii(side));
  if (!entries || !entries->is_array()) return 0;
  for (const auto& entry : *entries)
    if (LowerAscii(GetText(entry, "scanname")) == LowerAscii(inkName))
      return static_cast<int>(GetInteger(entry, "unit"));
  return 0;
}

struct TDensitySelection {
  double density = 0;
  int screenPercent = 0;
};

// Which of the patch's densities belongs to it: with one screen value the density of the
// filter's channel (a solid, 100 %), with several the density at the largest screen value.
TDensitySelection SelectDensity(const std::string& screen, const std::string& density,
                                const std::string& filter) {
  TDensitySelection selection;
  const auto screens = SplitText(screen, ' ');
  std::size_t index = 0;
  if (screens.size() <= 1) {
    selection.screenPercent = 100;
    const std::string channel = LowerAscii(filter);
    index = channel == "black" ? 3 : channel == "yellow" ? 2 : channel == "magenta" ? 1 : 0;
  } else {
    int best = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      const int value = ReadIntegerOr(screens[i], 0);
      if (i == 0 || value > best) best = value, index = i;
    }
    selection.screenPercent = best;
  }
  const auto densities = SplitText(density, ' ');
  if (densities.size() == 1) {
    selection.density = ReadNumberTolerant(densities[0], 0);
  } else if (index < densities.size()) {
    selection.density = ReadNumberTolerant(densities[index], 0);
  } else {
    selection = {};  // no density at the selected position
  }
  return selection;
}

// The scan's ink names and where they go: the alias each name resolves to, and the printing unit
// of each resolved ink (its position in the colorant order, or the press's unit for it when the
// press assigns units).
struct TJmfInks {
  JsonValue nameToAlias = JsonValue::object();
  JsonValue inkToUnit = JsonValue::object();
};

// The side and the inks in their colorant order; inks the press has no unit for are missing spots.
TJmfInks ReadInks(const pugi::xml_node& params, const JsonValue& aliases,
                  const JsonValue& pressAssignment, TScanConversion& conversion,
                  TBaseMeasurement& m) {
  // The colorant control is nested (one level per partition); the innermost holds the order.
  pugi::xml_node colorantControl = RequireChild(params, "ColorantControl");
  while (pugi::xml_node inner = colorantControl.child("ColorantControl"))
    colorantControl = inner;
  for (pugi::xml_node n = colorantControl; n && std::string_view(n.name()) == "ColorantControl";
       n = n.parent()) {
    if (pugi::xml_attribute side = n.attribute("Side")) {
      m.Side = side.value();
      break;
    }
  }

  TJmfInks inks;
  const pugi::xml_node order = RequireChild(colorantControl, "ColorantOrder");
  int position = 0;
  for (pugi::xml_node separation : order.children()) {
    if (separation.type() != pugi::node_element) continue;
    ++position;
    const std::string name = Attribute(separation, "Name");
    m.InksOriginal.push_back(name);
    const std::string resolved = conversion.RunAliasMatch(aliases, name);
    inks.nameToAlias[name] = resolved;
    inks.inkToUnit[resolved] = position;
    if (pressAssignment.is_object() && !pressAssignment.empty()) {
      const int unit = PrepressUnit(pressAssignment, m.Side, resolved);
      inks.inkToUnit[resolved] = unit;
      if (unit == 0) m.MissingSpots.push_back(resolved);
    }
    m.Inks.push_back(resolved);
  }
  return inks;
}

// The job, the measuring conditions, the press's keys, the sheet and the mode; the zone details
// that hold the patches.
pugi::xml_node ReadPrintCondition(const pugi::xml_node& params, TBaseMeasurement& m) {
  m.JobName = Attribute(params, "JobID");
  const pugi::xml_node printCondition = RequireChild(params, "PrintCondition");
  const pugi::xml_node conditions = printCondition.child("ColorMeasurementConditions");
  m.Illuminant = Attribute(conditions, "Illumination");
  if (pugi::xml_attribute observer = conditions.attribute("Observer"))
    m.Observer = std::string("O") + observer.value();
  if (pugi::xml_attribute polarization = conditions.attribute("Colorimetric_Polarization_Filter"))
    m.ColorimetricPolarizationFilter = std::string_view(polarization.value()) == "Y";
  if (pugi::xml_attribute filter = conditions.attribute("Density_Filter"))
    m.DensityFilter = IsOneOf(filter.value(), {"ISO_T", "StatusT"}) ? "ISO_T" : "ISO_E";
  m.PressKeys =
      StrictIntegerAttribute(RequireChild(printCondition, "OstrelCalculationParams"), "Zones");
  const pugi::xml_node zoneDetails = RequireChild(printCondition, "ZoneDetails");
  if (zoneDetails.attribute("SheetNumber")) {
    m.Number = StrictIntegerAttribute(zoneDetails, "SheetNumber");
    m._id = "measurement_" + std::to_string(m.Number);
  }
  m.Mode = MeasurementMode(Attribute(zoneDetails, "Mode"));
  return zoneDetails;
}

// One patch of the zone details; a solid or spot patch with a CIELAB target gives its ink's
// colour in `inksRGB`.
TBasePatch ReadPatch(const pugi::xml_node& element, const TJmfInks& inks, JsonValue& inksRGB) {
  TBasePatch patch;
  patch.IsValid = true;
  patch.Number = StrictIntegerAttribute(element, "Patch");
  if (element.attribute("Center"))
    patch.Position = ReadNumberTolerant(NumberListAttribute(element, "Center"), 0);

  if (const JsonValue* alias = FindMember(inks.nameToAlias, Attribute(element, "Separation")))
    patch.InkName = AsText(*alias);
  if (IsOneOf(patch.InkName, {"Black", "Cyan", "Magenta", "Yellow"}))
    patch.InkName = LowerAscii(patch.InkName);
  patch.UnitNumber = static_cast<int>(GetInteger(inks.inkToUnit, patch.InkName));

  if (element.attribute("RemissionColorimetric")) {
    patch.Remission = TColors::MapRemissionToArray(
        NumberListAttribute(element, "RemissionColorimetric", TListBrackets::Allowed), ' ', 400,
        false);
    patch.SpectralDensity = TColors::SpectrumToSpectralDensity(patch.Remission);
  }

  const std::string filter = Attribute(element, "TargetFilter");
  const std::string densityText = NumberListAttribute(element, "Density");
  const TDensitySelection selection =
      SelectDensity(Attribute(element, "Screen"), densityText, filter);
  patch.Density = selection.density;
  patch.TargetDensity = ReadNumberTolerant(NumberListAttribute(element, "TargetDensity"), 0);
  if (IsOneOf(filter, {"Black", "Magenta", "Cyan", "Yellow", ""}))
    patch.CMYK = TColors::MapCMYKToObject(densityText, -1);
  else
    patch.SpectralDensity = patch.Density;  // a spot ink's own filter density

  const pugi::xml_attribute typeAttribute = element.attribute("PatchType");
  const std::string instrumentType = typeAttribute ? typeAttribute.value() : "SD";
  patch.PatchType = TColors::MapXMLPatchType(instrumentType, patch.InkName);

  const pugi::xml_attribute lab = element.attribute("Lab");
  if (lab) {
    patch.LAB = TColors::MapLABToObject(NumberListAttribute(element, "Lab"), -1);
    patch.TargetLAB = TColors::MapLABToObject(NumberListAttribute(element, "TargetLab"), -1);
    patch.RGB = TColors::XYZToRGB(TColors::LABToXYZ(patch.TargetLAB));
    if (!patch.InkName.empty() && IsOneOf(patch.PatchType, {"Solid", "Spot"}))
      inksRGB[patch.InkName] = RecordToJson(patch.RGB);
  }
  patch.Key = StrictIntegerAttribute(element, "Key");
  if (typeAttribute && IsOneOf(typeAttribute.value(), {"DP", "GB"}))
    patch.TVIPosition = selection.screenPercent;
  if (lab) SetColourDifferences(patch);
  return patch;
}

TBaseMeasurement ConvertJmf(std::string_view scanText, const JsonValue& aliases,
                            const JsonValue& pressAssignment, TScanConversion& conversion) {
  TBaseMeasurement m = RecordWithDefaults<TBaseMeasurement>();
  m.InksRGB = JsonValue::object();
  m.MissingSpots = JsonValue::array();

  pugi::xml_document document;
  LoadXml(document, TScanConversion::CleanXML(scanText));
  const pugi::xml_node root = document.document_element();
  const pugi::xml_node command = root.child("Command");
  if (!command) throw EImportError("Invalid measurement format, expected ExPresso XML");

  m.Timestamp = Attribute(command, "Time");
  const pugi::xml_node params = RequireChild(command, "ResourceCmdParams");
  const TJmfInks inks = ReadInks(params, aliases, pressAssignment, conversion, m);
  const pugi::xml_node zoneDetails = ReadPrintCondition(params, m);
  for (pugi::xml_node element : zoneDetails.children()) {
    if (element.type() != pugi::node_element) continue;
    m.Patches.push_back(ReadPatch(element, inks, m.InksRGB));
  }
  return m;
}

}  // namespace

JsonValue TScanConversion::ConvertXML_ExPresso(std::string_view scanText, const JsonValue& aliases,
                                               const JsonValue& pressAssignment) {
  if (scanText.empty()) return ErrorDocument("Cannot read scan file");
  try {
    return RecordToJson(ConvertJmf(scanText, aliases, pressAssignment, *this));
  } catch (const std::exception& e) {
    return ErrorDocument(e.what());
  }
}

}  // namespace qx
