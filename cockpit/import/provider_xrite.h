#pragma once
// TProviderXRite: X-Rite IntelliTrax / eXact scan files. The parsers read a file's text into the
// intermediate records exactly as written (SVF measurement text files, TVF/TDF target text files,
// X-Rite XML measurement files); the conversions interpret them into the measurement document
// and merge targets into the OK sheet. Pure functions of their input, safe on any thread.
//
// Failures raise EImportError (import/import_error.h) whose message names the line (text files)
// or the element (XML) where the input went wrong.

#include <string>
#include <string_view>

#include "import/import_error.h"
#include "import/measurement.h"
#include "json/json.h"

namespace qx {

class TProviderXRite {
 public:
  TProviderXRite() = delete;

  static TBaseMeasurementXRite ParseSVF(std::string_view text);
  // aliases: the "aliases" document, or null for no alias rules.
  static TBaseTargetsXRite ParseTVF(std::string_view text, const JsonValue* aliases);
  static TBaseMeasurementXRite ParseXML(std::string_view text);

  // The ink name of a unit label: "Spot 485 C(2.7)" -> "Spot 485 C".
  static std::string GetSVFUnitName(std::string_view label);
  // The unit number of a unit label: "Black(1.10)" -> 10. Raises EImportError for a label
  // without a point or without exactly one closing character after the digits.
  static int GetSVFUnitNumber(std::string_view label);

  // aliases: the "aliases" document, or null.
  static TBaseMeasurement ConvertToBaseMeasurement(const TBaseMeasurementXRite& measurement,
                                                   const JsonValue* aliases);
  // Merges a target file into the OK sheet (changed in place and returned). existingMissingSpots
  // and pressAssignment may be null; forcedSide "front"/"back" or empty.
  static JsonValue& ConvertToOKSheet(const TBaseTargetsXRite& targets, JsonValue& okSheet,
                                     const JsonValue* existingMissingSpots,
                                     std::string_view forcedSide, const JsonValue* pressAssignment);
};

}  // namespace qx
