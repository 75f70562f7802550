// The conversion-side ink-name matcher and the compilation of pattern rules.
#include <optional>

#include "colour/colors.h"
#include "import/alias_matcher.h"
#include "import/regex.h"
#include "import/scan_conversion.h"
#include "text/strings.h"

namespace qx {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    pos += to.size();
  }
  return text;
}

// A converted pattern key such as "SPOT %NUMBER%% C= C%" against an ink name. Tokens between
// percent signs: "NUMBER" keeps digits, "find=replace" demands `find` (letter case counts) and
// writes `replace`, an empty token takes any text and drops it, any other token is a literal
// that must match and is dropped. Literal text between and after the tokens must match as well
// and is written to the output, like the text before the first token.
std::optional<std::string> MatchPatternKey(const std::string& key, std::string_view input) {
  static const TRegex kToken(R"(\%(.*?)\%)");
  enum class Kind { Keep, Replace, Discard, Literal };
  struct Part {
    Kind kind;
    std::string text;  // the token, or the literal text
  };
  std::vector<Part> parts;
  std::string expression = "^";
  std::size_t previousEnd = 0;
  const auto tokens = kToken.SearchAll(key);
  for (const auto& token : tokens) {
    const std::string literal = key.substr(previousEnd, token.Begin() - previousEnd);
    if (!literal.empty()) {
      expression += "(" + literal + ")";
      parts.push_back({Kind::Literal, literal});
    }
    const std::string name(token.Group(1));
    if (name == "NUMBER") {
      expression += R"((\d+))";
      parts.push_back({Kind::Keep, name});
    } else if (std::count(name.begin(), name.end(), '=') == 1) {
      expression += "(.*?)";
      parts.push_back({Kind::Replace, name});
    } else if (!name.empty()) {
      expression += "(" + name.substr(0, name.find('=')) + ")";
      parts.push_back({Kind::Discard, name});
    } else {
      expression += "(.*?)";
      parts.push_back({Kind::Discard, name});
    }
    previousEnd = token.End();
  }
  const std::string trailing = key.substr(previousEnd);
  if (!trailing.empty()) {
    expression += "(" + trailing + ")";
    parts.push_back({Kind::Literal, trailing});
  }
  expression += "$";

  const auto match = TRegex(expression).Search(input);
  if (!match) return std::nullopt;
  std::string output;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view captured = match->Group(i + 1);
    switch (parts[i].kind) {
      case Kind::Literal:
        output += parts[i].text;
        break;
      case Kind::Keep:
        output += captured;
        break;
      case Kind::Replace: {
        const auto equals = parts[i].text.find('=');
        if (captured != std::string_view(parts[i].text).substr(0, equals)) return std::nullopt;
        output += parts[i].text.substr(equals + 1);
        break;
      }
      case Kind::Discard:
        break;
    }
  }
  return output;
}

}  // namespace

std::string TScanConversion::MatchAlias(const JsonValue& document, std::string_view inputName) {
  std::string result(inputName);
  bool matched = false;
  std::string matchText;
  JsonValue simple = JsonValue::object();
  if (document.is_object()) {
    for (const auto& [name, value] : document.items()) {
      if (!value.is_string()) continue;
      const std::string& text = value.get_ref<const std::string&>();
      try {
        if (text != "spot" && name.find("%%") == std::string::npos) {
          simple[LowerAscii(name)] = text;
        } else if (text != "spot") {
          // Wildcard alias: each "%%" stands for any text; the rest is expression text.
          const TRegex wildcard("^" + ReplaceAll(LowerAscii(name), "%%", "(.*?)") + "$");
          if (wildcard.Search(inputName)) matched = true, matchText = text;
        } else if (auto output = MatchPatternKey(name, inputName)) {
          matched = true, matchText = *output;
        }
      } catch (const ERegexError&) {
        // A member whose expression does not compile (or runs away) is skipped.
      }
    }
  }
  if (matched) {
    result = std::string(Trim(matchText));
    if (IsProcessInkName(result)) result = LowerAscii(result);
    return result;
  }
  if (const JsonValue* value = FindMember(simple, LowerAscii(inputName))) result = AsText(*value);
  if (IsOneOf(result, {"Black", "Cyan", "Magenta", "Yellow"})) result = LowerAscii(result);
  return result;
}

std::string TScanConversion::RunAliasMatch(const JsonValue& finalAliasDoc,
                                           std::string_view inkName) {
  return MatchAlias(finalAliasDoc, inkName);
}

std::string TScanConversion::ConvertPattern(const JsonValue& patternRule) {
  static const TRegex kGroupName(R"(\[(.*?)\])");
  const std::string pattern = GetText(patternRule, "pattern");
  const JsonValue* groups = FindMember(patternRule, "groups");
  std::string key = pattern;
  for (const auto& bracket : kGroupName.SearchAll(pattern)) {
    const JsonValue* group = groups ? FindMember(*groups, bracket.Group(1)) : nullptr;
    if (!group || !group->is_object()) continue;
    const std::string type = GetText(*group, "type");
    std::string replacement;
    if (type == "exact_match")
      replacement = "%" + GetText(*group, "find") + "=" + GetText(*group, "replace_with") + "%";
    else if (type == "any_match")
      replacement = "%%";
    else if (type == "numeric" && GetText(*group, "action") == "keep")
      replacement = "%NUMBER%";
    else
      continue;
    const std::string written(bracket.Group(0));
    if (const auto pos = key.find(written); pos != std::string::npos)
      key.replace(pos, written.size(), replacement);
  }
  return key;
}

JsonValue TScanConversion::GenerateFinalAliasDoc(const JsonValue& aliases) {
  JsonValue final = aliases.is_object() ? aliases : JsonValue::object();
  if (const JsonValue* dynamic = FindMember(aliases, "-dynamic")) {
    if (dynamic->is_array())
      for (const auto& rule : *dynamic)
        if (rule.is_object()) final[ConvertPattern(rule)] = "spot";
    RemoveMember(final, "-dynamic");
  }
  return final;
}

}  // namespace qx
