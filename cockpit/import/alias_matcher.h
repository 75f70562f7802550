#pragma once
// The scan-import ink-name matcher: instrument ink names of X-Rite files to the cockpit's names,
// by the aliases document ("aliases" in "ostrel-central"). Simple names are tried first (letter
// case ignored), then the "-dynamic" rules in document order; the first that applies wins. The
// four process inks come back lower-case.

#include <string>
#include <string_view>

#include "json/json.h"
#include "records/record.h"

namespace qx {

// One "-dynamic" rule: a rule text such as "SPOT |x| C" (literal start, a placeholder between
// two "|" or two "%", literal end) and how the output is built.
struct TComplexAlias {
  std::string rule;
  std::string prefix;
  std::string suffix;
  std::string fixed_result;
};
QX_RECORD(TComplexAlias, QX_FIELD(rule), QX_FIELD(prefix), QX_FIELD(suffix), QX_FIELD(fixed_result))

struct TMatchResult {
  bool found = false;
  std::string rule;    // the simple name or the dynamic rule that matched
  std::string output;  // the resulting ink name
};
QX_RECORD(TMatchResult, QX_FIELD(found), QX_FIELD(rule), QX_FIELD(output))

class TAliasMatcher {
 public:
  TAliasMatcher() = delete;
  static TMatchResult MatchAlias(const JsonValue& aliases, std::string_view inputName);
  // The output of one dynamic rule for the input, empty when the rule does not apply.
  static std::string RunComplexAlias(const TComplexAlias& alias, std::string_view inputName);
};

// True for "black", "cyan", "magenta" and "yellow" in any letter case.
bool IsProcessInkName(std::string_view name);

}  // namespace qx
