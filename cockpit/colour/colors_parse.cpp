// Colour values out of instrument text and the mapping of instrument patch codes.
#include <charconv>
#include <climits>

#include "colour/colors.h"
#include "colour/rounding.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace qx {

std::vector<std::string_view> SplitText(std::string_view text, char delimiter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t pos = text.find(delimiter, start);
    if (pos == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerAscii(a) == LowerAscii(b);
}

bool ReadInteger(std::string_view text, int& out) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (value < INT_MIN || value > INT_MAX) return false;
  out = static_cast<int>(value);
  return true;
}

int ReadIntegerOr(std::string_view text, int fallback) {
  int value = 0;
  return ReadInteger(text, value) ? value : fallback;
}

namespace {

double ReadRounded(std::string_view text, int decimals) {
  const double value = ReadNumberTolerant(text, 0);
  return decimals == -1 ? value : RoundDecimals(value, decimals);
}

bool IsProcessInk(std::string_view inkName) {
  return IsOneOf(LowerAscii(inkName), {"black", "cyan", "magenta", "yellow"});
}

}  // namespace

TCMYK TColors::MapCMYKToObject(std::string_view inputCMYK, int decimals) {
  const auto parts = SplitText(inputCMYK, ' ');
  if (parts.size() != 4) return {};
  return {ReadRounded(parts[0], decimals), ReadRounded(parts[1], decimals),
          ReadRounded(parts[2], decimals), ReadRounded(parts[3], decimals)};
}

TLAB TColors::MapLABToObject(std::string_view inputLAB, int decimals) {
  const auto parts = SplitText(Trim(inputLAB), ' ');
  if (parts.size() != 3) return {};
  return {ReadRounded(parts[0], decimals), ReadRounded(parts[1], decimals),
          ReadRounded(parts[2], decimals)};
}

TLCH TColors::MapLCHToObject(std::string_view inputLCH) {
  const auto parts = SplitText(inputLCH, ' ');
  if (parts.size() != 3) return {};
  return {ReadNumberTolerant(parts[0], 0), ReadNumberTolerant(parts[1], 0),
          ReadNumberTolerant(parts[2], 0)};
}

TXYZ TColors::MapXYZToObject(std::string_view inputXYZ) {
  const auto parts = SplitText(inputXYZ, ' ');
  if (parts.size() != 3) return {};
  return {ReadNumberTolerant(parts[0], 0), ReadNumberTolerant(parts[1], 0),
          ReadNumberTolerant(parts[2], 0)};
}

TRemission TColors::MapRemissionToArray(std::string_view inputRemission, char delimiter,
                                        int startingValue, bool /*useMaxOne*/) {
  std::string_view text = Trim(inputRemission);
  if (!text.empty() && text.front() == '[')
    text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  if (text.empty()) return {};
  auto parts = SplitText(text, delimiter);
  std::size_t first = 0;
  // The first value lies at startingValue nm; values below 400 nm have no place in the record.
  while (startingValue < 400 && first < parts.size()) {
    ++first;
    startingValue += 10;
  }
  const std::size_t count = std::min<std::size_t>(parts.size() - first, 31);
  TRemission values;
  values.reserve(count);
  for (std::size_t i = first; i < first + count; ++i)
    values.push_back(ReadNumberTolerant(parts[i], 0));
  return values;
}

std::string TColors::MapSeparationArrayToString(std::span<const int> arr) {
  std::string out;
  for (std::size_t i = 0; i < arr.size(); ++i) {
    if (i > 0) out += ' ';
    out += std::to_string(arr[i]);
  }
  return out;
}

TGrayArray TColors::GraysToArray(std::string_view sourceString) {
  TGrayArray grays;
  for (auto part : SplitText(sourceString, ' '))
    grays.push_back(ReadIntegerOr(part, 0));
  return grays;
}

std::string TColors::MapSVFPatchType(std::string_view patchType, std::string_view inkName) {
  if (patchType == "Solid") return IsProcessInk(inkName) ? "Solid" : "Spot";
  if (patchType.find("Tint") != std::string_view::npos) return "TVI";
  if (patchType.starts_with("Overprint")) return "Overprint";
  if (patchType.starts_with("3overprint") || patchType.starts_with("Gray")) return "Gray";
  if (patchType.starts_with("Paper")) return "Paper";
  return "NU";
}

std::string TColors::MapXMLPatchType(std::string_view patchType, std::string_view inkName) {
  if (patchType == "SD") return IsProcessInk(inkName) ? "Solid" : "Spot";
  if (patchType == "DP") return "TVI";
  if (patchType == "GB") return "Gray";
  if (patchType == "CAL") return "Paper";
  if (IsOneOf(patchType, {"CM", "MY", "CY"})) return std::string(patchType);
  return "NU";
}

int TColors::MapSVFGrayCode(std::string_view patchType) {
  std::string rest(patchType);
  if (auto pos = rest.find("Gray"); pos != std::string::npos) rest.erase(pos, 4);
  if (rest.empty()) return 0;
  return ReadIntegerOr(SplitText(rest, '-').front(), 100);
}

std::string TColors::MapSVFOverprint(std::string_view unitNumbers, const JsonValue& inkNames) {
  std::string letters;
  for (auto unit : SplitText(unitNumbers, '+')) {
    const std::string ink = LowerAscii(GetText(inkNames, unit));
    if (ink == "cyan") letters += 'C';
    if (ink == "magenta") letters += 'M';
    if (ink == "yellow") letters += 'Y';
  }
  return LowerAscii(letters);
}

}  // namespace qx
