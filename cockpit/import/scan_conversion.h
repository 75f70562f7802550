#pragma once
// The conversion services the cockpit and the folder watcher call: the JMF conversion of
// ExPresso and pressSIGN (Bodoni) scans, the conversion-side ink-name matcher (wildcard and
// pattern rules before simple names, the last matching rule wins) and the check of an OK sheet
// against the press's ink assignment.

#include <memory>
#include <string>
#include <string_view>

#include "json/json.h"

namespace qx {

class IScanConversion {
 public:
  virtual ~IScanConversion() = default;
  // The measurement document of a JMF scan, or {"error": message}; never raises.
  virtual JsonValue ConvertXML_ExPresso(std::string_view scanText, const JsonValue& aliases,
                                        const JsonValue& pressAssignment) = 0;
  virtual std::string RunAliasMatch(const JsonValue& finalAliasDoc, std::string_view inkName) = 0;
  // Printing units (integers) of the OK sheet's side whose ink has no target densities.
  virtual JsonValue CheckMeasurementProblems(const JsonValue& pressAssignment,
                                             const JsonValue& okSheet) = 0;
};

class TScanConversion : public IScanConversion {
 public:
  JsonValue ConvertXML_ExPresso(std::string_view scanText, const JsonValue& aliases,
                                const JsonValue& pressAssignment) override;
  std::string RunAliasMatch(const JsonValue& finalAliasDoc, std::string_view inkName) override;
  JsonValue CheckMeasurementProblems(const JsonValue& pressAssignment,
                                     const JsonValue& okSheet) override;

  // The conversion matcher: the resolved ink name, the input itself when nothing applies.
  static std::string MatchAlias(const JsonValue& document, std::string_view inputName);
  // A pattern rule {"pattern": "SPOT [n][c]", "groups": {...}} as a converted pattern key
  // ("SPOT %NUMBER%% C= C%").
  static std::string ConvertPattern(const JsonValue& patternRule);
  // A copy of the aliases document with its "-dynamic" pattern rules compiled into members
  // converted key -> "spot", and "-dynamic" removed.
  static JsonValue GenerateFinalAliasDoc(const JsonValue& aliases);
  // The text without its first XML declaration (<?xml ... ?> within one line).
  static std::string CleanXML(std::string_view text);
};

std::shared_ptr<IScanConversion> NewScanConversion();

}  // namespace qx
