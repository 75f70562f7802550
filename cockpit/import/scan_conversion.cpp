// The OK-sheet check and the XML declaration cleaner of the conversion services.
#include "import/scan_conversion.h"

#include "colour/colors.h"
#include "import/regex.h"
#include "text/strings.h"

namespace qx {

std::shared_ptr<IScanConversion> NewScanConversion() {
  return std::make_shared<TScanConversion>();
}

// Lower-cases the OK sheet's side and collects the lower-cased ink names under density_names for
// that side, then returns the unit of each assignment entry of that side whose scanname is not
// among them.
JsonValue TScanConversion::CheckMeasurementProblems(const JsonValue& pressAssignment,
                                                    const JsonValue& okSheet) {
  JsonValue units = JsonValue::array();
  const std::string side = LowerAscii(GetText(okSheet, "side"));
  std::vector<std::string> knownInks;
  if (const JsonValue* densityNames = FindMember(okSheet, "density_names"))
    if (const JsonValue* sideInks = FindMember(*densityNames, side);
        sideInks && sideInks->is_object())
      for (const auto& [name, targets] : sideInks->items())
        knownInks.push_back(LowerAscii(name));
  const JsonValue* entries = FindMember(pressAssignment, side);
  // A side with no array of entries gives an empty list.
  if (!entries || !entries->is_array()) return units;
  for (const auto& entry : *entries) {
    if (LowerAscii(GetText(entry, "name")) == "empty") continue;
    const std::string scanName = LowerAscii(GetText(entry, "scanname"));
    // E.g. density_names.front {"Cyan"} with front entries cyan/unit 1 and Spot A/unit 5 gives
    // [5].
    if (std::find(knownInks.begin(), knownInks.end(), scanName) == knownInks.end())
      units.push_back(GetInteger(entry, "unit"));
  }
  return units;
}

std::string TScanConversion::CleanXML(std::string_view text) {
  // Static so it compiles once; the lazy group stops at the first "?>", and only the first
  // declaration is removed.
  static const TRegex kDeclaration(R"(\<\?xml (.*?)\?\>)");
  std::string cleaned(text);
  if (const auto match = kDeclaration.Search(text))
    cleaned.erase(match->Begin(), match->End() - match->Begin());
  return cleaned;
}

}  // namespace qx
