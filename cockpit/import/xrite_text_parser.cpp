// X-Rite tab-separated text scan files: SVF measurements and TVF/TDF targets.
#include <algorithm>
#include <map>
#include <optional>

#include "colour/colors.h"
#include "import/alias_matcher.h"
#include "import/provider_xrite.h"
#include "import/text_lines.h"
#include "import/xml_reading.h"
#include "text/numbers.h"
#include "text/strings.h"

namespace qx {

namespace {

// More ink keys than any press has; a larger count is a broken file, not a reason to allocate.
constexpr int kMaxKeys = 1000;

using Fields = std::vector<std::string_view>;

// Text that does not read as a number becomes 0 instead of an error.
double Number(std::string_view text) {
  return ReadNumberTolerant(text, 0);
}

// Field `index` of the line, raising an error that says which column was wanted.
std::string_view FieldAt(const Fields& fields, std::size_t index, std::string_view column) {
  // The message counts fields from 1: index 9 of an 8-field line reports field 10 of 8.
  if (index >= fields.size())
    throw EImportError("the \"" + std::string(column) + "\" columns need field " +
                       std::to_string(index + 1) + " but the line has " +
                       std::to_string(fields.size()) + " fields");
  return fields[index];
}

// Four consecutive fields from `first`, in TPatchDensity's member order; a row too short for the
// group throws naming the column.
TPatchDensity ReadDensity(const Fields& fields, std::size_t first, std::string_view column) {
  return {Number(FieldAt(fields, first, column)), Number(FieldAt(fields, first + 1, column)),
          Number(FieldAt(fields, first + 2, column)), Number(FieldAt(fields, first + 3, column))};
}

TLAB ReadLab(const Fields& fields, std::size_t first, std::string_view column) {
  return {Number(FieldAt(fields, first, column)), Number(FieldAt(fields, first + 1, column)),
          Number(FieldAt(fields, first + 2, column))};
}

// The sheet keys common to measurement and target files; false for any other key.
bool ReadSheetKey(const Fields& f, TSheetInformation& sheet, TPressInformation& press) {
  // Callers pass only rows of two or more fields; keys match with their colon, and values stay
  // text except the three press numbers.
  const std::string_view key = f[0];
  const std::string value(f[1]);
  if (key == "ProjectName:")
    sheet.ProjectName = value;
  else if (key == "JobName:")
    sheet.JobName = value;
  else if (key == "SheetNumber:")
    sheet.SheetNumber = value;
  else if (key == "ScanDate:")
    sheet.ScanDate = value;
  else if (key == "ScanTime:")
    sheet.ScanTime = value;
  else if (key == "Mode:")
    sheet.Mode = value;
  else if (key == "SheetSize (mm):")
    sheet.SheetSize = value;
  else if (key == "DenStatus:")
    sheet.DensityStatus = value;
  else if (key == "MinusPaper:")
    sheet.MinusPaper = value;
  else if (key == "Ill_Obs:")
    sheet.Ill_Obs = value;
  else if (key == "Polarization:")
    sheet.Polarization = value;
  else if (key == "Scanside:")
    sheet.Scanside = value;
  else if (key == "PressName:")
    press.PressName = value;
  else if (key == "NumberKeys:")
    press.NumberKeys = ReadIntegerOr(value, 0);
  else if (key == "NumberPrintingUnits:")
    press.NumberPrintingUnits = ReadIntegerOr(value, 0);
  else if (key == "KeySize (mm):")
    press.KeySize = Number(value);
  else
    return false;
  return true;
}

// Field 0 as a non-zero integer: the mark of a patch row.
std::optional<int> PatchRowNumber(const Fields& fields) {
  // Headings, labels and key lines do not start with a non-zero integer, so they are not taken for
  // patch rows.
  int number = 0;
  if (!ReadInteger(fields[0], number) || number == 0) return std::nullopt;
  return number;
}

// Runs `handle` for every non-empty line; an error is reported with its line number.
template <class Handler>
void ForEachLine(std::string_view text, Handler handle) {
  // Empty lines give no fields and are skipped, but SplitTextLines still numbers them, so reported
  // line numbers match the file.
  for (const TTextLine& line : SplitTextLines(text)) {
    Fields fields = SplitFields(line.text);
    if (fields.empty()) continue;
    try {
      handle(fields);
    } catch (const std::exception& e) {
      throw EImportError(std::string(e.what()) + " (line " + std::to_string(line.number) + ")");
    }
  }
}

enum class Section { None, Sheet, Colorbar, Ink, Patch };

std::optional<Section> SectionMarker(std::string_view field) {
  if (field == "[Sheet Information]") return Section::Sheet;
  if (field == "[Colorbar Information]") return Section::Colorbar;
  if (field == "[Ink Information]") return Section::Ink;
  if (field == "[Patch Information]") return Section::Patch;
  return std::nullopt;
}

// The group columns of an SVF patch table, from its heading row (the one with "Den Diff"); a
// heading found replaces the one remembered, one not found keeps it.
struct TSVFColumns {
  std::optional<std::size_t> targetDensity, measuredDensity, targetColor, measuredColor, spectral;

  void Remember(const Fields& f) {
    auto remember = [&](std::string_view heading, std::optional<std::size_t>& column) {
      // The search starts at field 1 and stores the absolute index: "Target Density" in field 8
      // means that group begins at field 8.
      const auto at = std::find(f.begin() + 1, f.end(), heading);
      if (at != f.end()) column = static_cast<std::size_t>(at - f.begin());
    };
    remember("Target Density", targetDensity);
    remember("Meas. Density", measuredDensity);
    remember("Target Color", targetColor);
    remember("Meas. Color", measuredColor);
    remember("Meas. Spectral", spectral);
  }
};

// One row of an SVF patch table.
TPatchInformation ReadSVFPatch(const Fields& f, int number, const TSVFColumns& columns) {
  TPatchInformation patch;
  patch.PatchNumber = number;
  // Fields 1 to 6 sit at fixed positions; ParseSVF passes only rows of at least 8 fields, so these
  // reads stay in range.
  patch.Key = ReadIntegerOr(f[1], 0);
  patch.Dist = Number(f[2]);
  patch.PatchType = f[3];
  patch.PrintingUnit = f[4];
  patch.Dud = f[5];
  patch.Channel = f[6];
  if (columns.targetDensity) {
    // Target and measured groups come in pairs: a heading naming the target group without the
    // measured one fails each patch row.
    if (!columns.measuredDensity)
      throw EImportError("the patch table has \"Target Density\" but no \"Meas. Density\"");
    patch.TargetDensity = ReadDensity(f, *columns.targetDensity, "Target Density");
    patch.MeasuredDensity = ReadDensity(f, *columns.measuredDensity, "Meas. Density");
  }
  if (columns.targetColor) {
    if (!columns.measuredColor)
      throw EImportError("the patch table has \"Target Color\" but no \"Meas. Color\"");
    patch.TargetColor = ReadLab(f, *columns.targetColor, "Target Color");
    patch.MeasuredColor = ReadLab(f, *columns.measuredColor, "Meas. Color");
  }
  // Fills MeasuredSpectral's fixed size from the group's first column, stopping early at the row's
  // end.
  if (const auto spectral = columns.spectral) {
    // A short spectrum is padded with 0.
    for (std::size_t j = 0; j < patch.MeasuredSpectral.size() && *spectral + j < f.size(); ++j)
      patch.MeasuredSpectral[j] = Number(f[*spectral + j]);
  }
  return patch;
}

// One ink line of a TVF file (unit, label, the V, C, M, Y targets, optionally L, a, b): its
// targets on every key are the last target given on the line or, without one, the last one
// of an ink before (`defaultTarget`, updated).
TInk ReadTVFInk(const Fields& f, int unit, int keys, const JsonValue* aliases,
                double& defaultTarget) {
  // Fields 3 to 6 are read below, so seven fields are the least an ink line can have.
  if (f.size() < 7)
    throw EImportError("ink line has " + std::to_string(f.size()) +
                       " fields; 7 are needed (unit, label, and the V, C, M, Y targets)");
  TInk ink;
  ink.PrintingUnit = unit;
  ink.InkName = TProviderXRite::GetSVFUnitName(f[1]);
  if (aliases) {
    const TMatchResult match = TAliasMatcher::MatchAlias(*aliases, ink.InkName);
    if (match.found) ink.InkName = match.output;
  }
  ink.UnitNumberAfterDot = TProviderXRite::GetSVFUnitNumber(f[1]);
  // Every target other than "--" replaces the running default, so the last one given wins: "--",
  // 1.45, "--", "--" gives 1.45, and four "--" keep the previous ink's value.
  for (std::size_t i = 3; i <= 6; ++i)
    if (f[i] != "--") defaultTarget = Number(f[i]);
  // Checked before the assign below, so a huge NumberKeys fails instead of allocating; a negative
  // count gives no targets.
  if (keys > kMaxKeys)
    throw EImportError("NumberKeys " + std::to_string(keys) + " is more than " +
                       std::to_string(kMaxKeys) + " ink keys");
  ink.Targets.assign(static_cast<std::size_t>(std::max(keys, 0)), defaultTarget);
  if (f.size() >= 10) ink.LAB = {Number(f[7]), Number(f[8]), Number(f[9])};
  return ink;
}

}  // namespace

std::string TProviderXRite::GetSVFUnitName(std::string_view label) {
  // The name is the text before the last "(1." or, failing that, "(2.": "Cyan (1.2)" gives "Cyan".
  std::size_t end = label.rfind("(1.");
  if (end == std::string_view::npos) end = label.rfind("(2.");
  // With neither, the last two characters are dropped; a label shorter than two characters gives
  // an empty name.
  if (end == std::string_view::npos) end = label.size() >= 2 ? label.size() - 2 : 0;
  return std::string(Trim(label.substr(0, end)));
}

int TProviderXRite::GetSVFUnitNumber(std::string_view label) {
  // The number lies between the last '.' and the final character: in "Cyan(1.2)" the point is at
  // 6, and the single character "2" gives 2.
  const std::size_t point = label.rfind('.');
  int unit = 0;
  if (point == std::string_view::npos || point + 2 > label.size() ||
      !ReadInteger(label.substr(point + 1, label.size() - point - 2), unit))
    throw EImportError("Ink label \"" + std::string(label) +
                       "\" has no unit number (expected a label such as Cyan(1.2))");
  return unit;
}

TBaseMeasurementXRite TProviderXRite::ParseSVF(std::string_view text) {
  TBaseMeasurementXRite result;
  Section section = Section::None;
  TSVFColumns columns;
  ForEachLine(text, [&](const Fields& f) {
    // "[Ink Information]" is no section of a measurement file.
    if (auto marker = SectionMarker(f[0]); marker && *marker != Section::Ink) {
      section = *marker;
      return;
    }

    if (section == Section::Sheet && f.size() >= 2) {
      ReadSheetKey(f, result.SheetInformation, result.PressInformation);
    } else if (section == Section::Colorbar && f.size() >= 2) {
      auto& inks = result.InkInformation.Inks;
      if (f[0] == "NumberOfInks:") {
        result.InkInformation.NumberOfInks = ReadIntegerOr(f[1], 0);
      } else if (f[0] == "PrintingUnit:") {
        // "PrintingUnit:" fixes the ink count and discards earlier inks, so "InkNames:" must
        // follow it; an unreadable unit becomes 0.
        inks.assign(f.size() - 1, TInk{});
        for (std::size_t i = 0; i < inks.size(); ++i)
          inks[i].PrintingUnit = ReadIntegerOr(f[i + 1], 0);
      } else if (f[0] == "InkNames:") {
        // More names than units fail; with fewer, the remaining inks get no name or unit number
        // here.
        if (f.size() - 1 > inks.size())
          throw EImportError("\"InkNames:\" names " + std::to_string(f.size() - 1) +
                             " inks but \"PrintingUnit:\" before it lists " +
                             std::to_string(inks.size()));
        for (std::size_t i = 0; i + 1 < f.size(); ++i) {
          inks[i].InkName = GetSVFUnitName(f[i + 1]);
          inks[i].UnitNumberAfterDot = GetSVFUnitNumber(f[i + 1]);
        }
      }
    } else if (section == Section::Patch && f.size() >= 8) {
      // A heading row is known by "Den Diff" in field 7 and only updates the remembered columns.
      if (f[7] == "Den Diff") {
        columns.Remember(f);
        return;
      }
      if (const auto number = PatchRowNumber(f))
        result.Patches.push_back(ReadSVFPatch(f, *number, columns));
    }
  });
  return result;
}

TBaseTargetsXRite TProviderXRite::ParseTVF(std::string_view text, const JsonValue* aliases) {
  TBaseTargetsXRite result;
  Section section = Section::None;
  double defaultTarget = 0;
  // Density column of each channel letter, from the patch table's heading row.
  std::map<char, std::size_t> densityColumns;
  // Recorded solid targets: unit text -> key index -> density.
  std::map<std::string, std::map<int, double>> recorded;
  ForEachLine(text, [&](const Fields& f) {
    // All four markers switch the section here, the ink section included.
    if (auto marker = SectionMarker(f[0])) {
      section = *marker;
      return;
    }

    if (section == Section::Sheet && f.size() >= 2) {
      ReadSheetKey(f, result.SheetInformation, result.PressInformation);
    } else if (section == Section::Colorbar && f.size() >= 2) {
      if (f[0] == "NumberOfBars:") {
        result.ColorbarInformation.NumberOfBars = ReadIntegerOr(f[1], 0);
      } else if (f[0] == "ColorbarName:") {
        result.ColorbarInformation.ColorbarName = f[1];
      } else if (f[0] == "ColorbarPos:") {
        result.ColorbarInformation.ColorbarPosition = f[1];
        std::string& side = result.SheetInformation.Scanside;
        // The side is derived from ColorbarPos only when Scanside is empty, "FRONT" or "BACK":
        // "3/Front" gives "Top", any other position "Bottom".
        if (IsOneOf(side, {"", "FRONT", "BACK"})) {
          const auto parts = SplitText(f[1], '/');
          side = parts.size() > 1 && parts[1] == "Front" ? "Top" : "Bottom";
        }
      }
    } else if (section == Section::Ink && f.size() >= 2) {
      int unit = 0;
      // Rows whose first field is no positive unit number, such as a heading, are ignored.
      if (!ReadInteger(f[0], unit) || unit <= 0) return;
      result.Inks.push_back(
          ReadTVFInk(f, unit, result.PressInformation.NumberKeys, aliases, defaultTarget));
    } else if (section == Section::Patch && f.size() >= 7) {
      if (f[6] == "Channel") {
        for (std::size_t i = 1; i < f.size(); ++i)
          if (f[i] == "V") densityColumns = {{'V', i}, {'C', i + 1}, {'M', i + 2}, {'Y', i + 3}};
        return;
      }
      if (!PatchRowNumber(f)) return;
      // Keys are 1-based in the file, so key 1 is index 0; keys outside NumberKeys and patches
      // other than Solid are skipped.
      const int keyIndex = ReadIntegerOr(f[1], 0) - 1;
      if (keyIndex < 0 || keyIndex >= result.PressInformation.NumberKeys || f[3] != "Solid") return;
      // A channel without a density column records nothing.
      if (f[6].size() != 1) return;
      const auto column = densityColumns.find(f[6][0]);
      if (column == densityColumns.end()) return;
      // Keyed by the unit text of field 4; a later row for the same unit and key overwrites the
      // density.
      recorded[std::string(f[4])][keyIndex] =
          Number(FieldAt(f, column->second, std::string("density ") + std::string(f[6])));
    }
  });

  for (TInk& ink : result.Inks) {
    // Recorded rows are matched by PrintingUnit first, then by the number in the ink label.
    auto found = recorded.find(std::to_string(ink.PrintingUnit));
    if (found == recorded.end()) found = recorded.find(std::to_string(ink.UnitNumberAfterDot));
    if (found == recorded.end()) continue;
    // Recorded solids replace the line's targets outright: with four keys and solids on keys 1 and
    // 3 the targets become d1, 0, d3, 0; indices beyond the targets are dropped.
    std::fill(ink.Targets.begin(), ink.Targets.end(), 0.0);
    for (const auto& [keyIndex, density] : found->second)
      if (static_cast<std::size_t>(keyIndex) < ink.Targets.size())
        ink.Targets[static_cast<std::size_t>(keyIndex)] = density;
  }
  return result;
}

}  // namespace qx
