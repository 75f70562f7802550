// Payloads of the closed-loop commands that are built from documents: the unit lists of
// "KeyStatusChanged" and "BMode" and the density deviations of "DeltaDensities".
#include <algorithm>
#include <charconv>
#include <cmath>

#include "commands/commands_qxloop.h"

namespace qx {
namespace {

// Only a whole-text integer counts. "12" gives 12, while "12a", "+5", empty text or a value out of
// range give 0.
std::int64_t IntegerOrZero(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Half to even on the scaled value, as the closed-loop program's rounding of densities.
double RoundTo2(double value) {
  // For example, 0.125 scales to exactly 12.5, which nearbyint turns into 12 in the default
  // rounding mode, so the result is 0.12.
  return std::nearbyint(value * 100.0) / 100.0;
}

// The side's member of the status document, or nullptr when missing or null.
const JsonValue* SideMember(const JsonValue& statusDoc, const std::string& name) {
  const JsonValue* m = FindMember(statusDoc, name);
  return m && !m->is_null() ? m : nullptr;
}

}  // namespace

JsonValue KeyStatusUnits(const std::optional<JsonValue>& pressDoc) {
  JsonValue units = NewArray();
  // inkkeys maps unit numbers, written as text, to key-status arrays. Each member becomes one
  // entry, in the order items() yields them.
  const JsonValue* inkkeys = pressDoc ? FindMember(*pressDoc, "inkkeys") : nullptr;
  if (!inkkeys || !inkkeys->is_object()) return units;
  for (const auto& [name, value] : inkkeys->items()) {
    JsonValue entry = NewObject();
    // A name that is not a whole number gives Number 0.
    entry["Number"] = IntegerOrZero(name);
    if (value.is_array()) {
      entry["KeyStatus"] = value;
    } else {
      // A bad entry still appears, with an Error and an empty KeyStatus, so no unit drops out of
      // the list.
      entry["Error"] = "Key status of unit " + name + " is not an array";
      entry["KeyStatus"] = NewArray();
    }
    units.push_back(std::move(entry));
  }
  return units;
}

JsonValue BModeUnits(const std::optional<JsonValue>& pressDoc) {
  JsonValue units = NewArray();
  if (!pressDoc) return units;
  // A perfector_position above 0 selects unit_perfecting; otherwise unit_nonperfecting is used.
  const char* listName =
      GetInteger(*pressDoc, "perfector_position") > 0 ? "unit_perfecting" : "unit_nonperfecting";
  const JsonValue* list = FindMember(*pressDoc, listName);
  if (!list || !list->is_array()) return units;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const JsonValue& element = (*list)[i];
    JsonValue entry = NewObject();
    // Units are numbered by their position from 1, not by any field of the element.
    entry["Number"] = static_cast<std::int64_t>(i + 1);
    if (element.is_object()) {
      entry["ColorControl_Adjustment"] = GetNumber(element, "regulation_strength");
      // Value is only added when bestmatchmode is present.
      if (HasMember(element, "bestmatchmode"))
        entry["Value"] = GetInteger(element, "bestmatchmode");
    } else {
      entry["Error"] = "Unit " + std::to_string(i + 1) + " is not an object";
      entry["ColorControl_Adjustment"] = 0;
    }
    units.push_back(std::move(entry));
  }
  return units;
}

std::optional<JsonValue> DeltaDensitiesPayload(const std::string& dbName,
                                               const JsonValue& rawMeasurement,
                                               const JsonValue& statusDoc, const JsonValue& okSheet,
                                               std::int64_t deltaCounter) {
  std::string side = GetText(rawMeasurement, "Side");
  // The measurement's Number is the sheet counter and names the document, for example 42 gives
  // "measurement_42".
  std::int64_t number = GetInteger(rawMeasurement, "Number");
  JsonValue payload = NewObject();
  payload["DB"] = dbName;
  payload["Side"] = side;
  payload["Document"] = "measurement_" + std::to_string(number);
  payload["SheetsDeltaCounter"] = deltaCounter;
  payload["SheetCounter"] = number;

  std::string suffix = side == "Front" ? "_front" : side == "Back" ? "_back" : "";
  // Only Front and Back have status members, so any other side gives no payload.
  if (suffix.empty()) return std::nullopt;
  const JsonValue* units = SideMember(statusDoc, "patches_on_units" + suffix);
  const JsonValue* keys = SideMember(statusDoc, "patches_on_keys" + suffix);
  const JsonValue* channels = SideMember(statusDoc, "patches_on_channel" + suffix);
  if (units) payload["patches_on_units" + suffix] = *units;
  if (keys) payload["patches_on_keys" + suffix] = *keys;
  if (channels) payload["patches_on_channel" + suffix] = *channels;
  // The mode is Production when the larger of this side's OK-sheet and production numbers is
  // non-zero; both 0 means MakeReady.
  bool production = std::max(GetInteger(statusDoc, "ok_sheet_number" + suffix),
                             GetInteger(statusDoc, "production_number" + suffix)) != 0;
  payload["Mode"] = production ? "Production" : "MakeReady";
  payload["AutoTransfer"] = GetBool(statusDoc, "transfer_active" + suffix);
  // The copied members and the mode are discarded when units or keys is missing or is not an
  // array.
  if (!units || !keys || !units->is_array() || !keys->is_array()) return std::nullopt;

  // All three maps are keyed by unit number as text and hold one value per ink key of that unit.
  JsonValue& density = MemberObject(payload, "Density");
  JsonValue& printed = MemberObject(payload, "Density_Printed");
  JsonValue& target = MemberObject(payload, "Density_Target");
  const JsonValue* patches = FindMember(rawMeasurement, "Patches");
  if (!patches || !patches->is_array()) return payload;
  for (const JsonValue& patch : *patches) {
    std::int64_t n = GetInteger(patch, "Number");
    // A patch's Number indexes the status lists, so a patch outside them is skipped.
    if (n < 0 || static_cast<std::size_t>(n) >= units->size()) continue;
    std::size_t at = static_cast<std::size_t>(n);
    std::int64_t unit = GetIntegerAt(*units, at);
    // A unit of 0 or below marks a patch that belongs to no printing unit.
    if (unit <= 0) continue;
    std::int64_t key = GetIntegerAt(*keys, at);
    std::string channel = channels && channels->is_array() ? GetTextAt(*channels, at) : "";
    std::string u = std::to_string(unit);

    const JsonValue* okDensities = FindMember(okSheet, "Density");
    const JsonValue* okUnit = okDensities ? FindMember(*okDensities, u) : nullptr;
    if (!HasMember(density, u)) {
      // The first patch of a unit sizes its three arrays with zeros, one per OK-sheet density of
      // that unit. Without OK densities the arrays stay empty, and every key of that unit is then
      // skipped.
      JsonValue zeros = NewArray();
      for (std::size_t i = 0; okUnit && okUnit->is_array() && i < okUnit->size(); ++i)
        zeros.push_back(0);
      density[u] = zeros;
      printed[u] = zeros;
      target[u] = zeros;
    }
    // Keys count from 1, so key 1 writes index 0. A key beyond the OK sheet's key count is
    // skipped.
    if (key < 1 || static_cast<std::size_t>(key) > density[u].size()) continue;
    std::size_t k = static_cast<std::size_t>(key - 1);
    double t = okUnit && okUnit->is_array() ? GetNumberAt(*okUnit, k) : 0.0;
    double d;
    // Process channels read their colour from the CMYK member. Other channels use SpectralDensity,
    // and fall back to DominantDensity.Value when that is 0.
    if (IsOneOf(channel, {"K", "C", "M", "Y"})) {
      const JsonValue* cmyk = FindMember(patch, "CMYK");
      d = cmyk ? GetNumber(*cmyk, channel) : 0.0;
    } else {
      d = GetNumber(patch, "SpectralDensity");
      if (d == 0) {
        const JsonValue* dominant = FindMember(patch, "DominantDensity");
        d = dominant ? GetNumber(*dominant, "Value") : 0.0;
      }
    }
    printed[u][k] = d;
    target[u][k] = t;
    // The delta is target minus printed, rounded. For example, target 1.50 and printed 1.437 give
    // 0.063, which scales to 6.3, rounds to 6 and becomes 0.06.
    density[u][k] = RoundTo2(t - d);
  }
  return payload;
}

}  // namespace qx
