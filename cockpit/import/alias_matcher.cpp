#include "import/alias_matcher.h"

#include "colour/colors.h"
#include "import/regex.h"
#include "text/strings.h"

namespace qx {

bool IsProcessInkName(std::string_view name) {
  return IsOneOf(LowerAscii(name), {"black", "cyan", "magenta", "yellow"});
}

TMatchResult TAliasMatcher::MatchAlias(const JsonValue& aliases, std::string_view inputName) {
  TMatchResult result;
  if (aliases.is_object()) {
    // Simple names: every text member but the bookkeeping ones and the compiled pattern keys
    // (value "spot"). A later member of the same name (letter case ignored) replaces an earlier.
    for (const auto& [name, value] : aliases.items()) {
      if (name == "_id" || name == "_rev" || name == "-dynamic") continue;
      if (!value.is_string() || value.get_ref<const std::string&>() == "spot") continue;
      if (EqualsIgnoreCase(name, inputName)) {
        result.found = true;
        result.rule = std::string(inputName);
        result.output = value.get<std::string>();
      }
    }
    const JsonValue* dynamic = FindMember(aliases, "-dynamic");
    // Only the object form holds rules for this matcher; the array form is the alias test's.
    if (!result.found && dynamic && dynamic->is_object()) {
      for (const auto& [ruleText, rule] : dynamic->items()) {
        const TComplexAlias alias{ruleText, GetText(rule, "prefix"), GetText(rule, "suffix"),
                                  GetText(rule, "fixed_result")};
        std::string output = RunComplexAlias(alias, inputName);
        if (!output.empty()) {
          result.found = true;
          result.rule = ruleText;
          result.output = std::move(output);
          break;
        }
      }
    }
  }
  if (IsProcessInkName(result.output)) result.output = LowerAscii(result.output);
  return result;
}

std::string TAliasMatcher::RunComplexAlias(const TComplexAlias& alias, std::string_view inputName) {
  static const TRegex kBarMarker(R"(\|(.*?)\|)");
  static const TRegex kPercentMarker(R"(\%(.*?)\%)");
  char marker = 0;
  try {
    if (kBarMarker.Search(alias.rule)) marker = '|';
    if (kPercentMarker.Search(alias.rule)) marker = '%';
  } catch (const ERegexError&) {
    return {};  // a rule text the marker search cannot finish is no rule
  }
  if (!marker) return {};

  const std::string_view rule = alias.rule;
  const std::string startText(rule.substr(0, rule.find(marker)));
  const std::string endText(rule.substr(rule.rfind(marker) + 1));

  // ASCII lower-casing keeps byte positions, so offsets in the lower-cased texts are offsets in
  // the originals.
  const std::string input(inputName);
  const std::string lowerInput = LowerAscii(input);
  const std::string lowerStart = LowerAscii(startText);
  std::string rest = input;
  if (!startText.empty()) {
    const std::size_t at = lowerInput.find(lowerStart);
    if (at == std::string::npos) return {};
    rest = input.substr(at + startText.size());
  }
  const std::string lowerEnd = LowerAscii(endText);
  if (!endText.empty() && LowerAscii(rest).find(lowerEnd) == std::string::npos) return {};

  // Cut before the end text: p is the 1-based position of the last character of the rest that
  // is any character of the end text.
  if (!lowerEnd.empty()) {
    const std::size_t last = LowerAscii(rest).find_last_of(lowerEnd);
    const long long p = last == std::string::npos ? 0 : static_cast<long long>(last) + 1;
    const long long keep = p - static_cast<long long>(endText.size());
    if (keep > 0) rest.resize(static_cast<std::size_t>(keep));
  }
  const std::string trimmed(Trim(rest));
  if (trimmed.empty()) return {};
  if (!alias.fixed_result.empty()) return alias.fixed_result;
  return alias.prefix + trimmed + alias.suffix;
}

}  // namespace qx
