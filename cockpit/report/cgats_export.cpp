#include "report/cgats_export.h"

#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "archive/archive_names.h"
#include "text/numbers.h"

namespace qx {

namespace {

constexpr int kBands = 31;  // 400…700 nm in 10 nm steps
// A value the patch does not have. Not the empty string "": Little CMS's reader takes the text
// before it in its place.
constexpr std::string_view kAbsent = "NA";

// A CGATS string: quoted; the format has no escapes, so a quote becomes ' and a line break or
// other control character a space (a reader ends the text at either).
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"')
      out += '\'';
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      out += ' ';
    else
      out += c;
  }
  out += '"';
}

void AppendNumber(std::string& out, double value) {
  // A value no reader takes (NaN, infinity) is written as absent.
  if (std::isfinite(value))
    out += PointNumberText(value);
  else
    out += kAbsent;
}

void Keyword(std::string& out, std::string_view name, std::string_view value) {
  out.append(name).append("\t");
  AppendQuoted(out, value);
  out += '\n';
}

// A keyword that is not among the format's predefined ones: declared, then used.
void OwnKeyword(std::string& out, std::string_view name, std::string_view value) {
  out.append("KEYWORD\t\"").append(name).append("\"\n");
  Keyword(out, name, value);
}

// The process ink a measurement's ink name is (after alias matching, lower case): its channel
// 0..3 (C, M, Y, K), else -1.
int ProcessChannel(std::string_view ink) {
  if (ink == "cyan") return 0;
  if (ink == "magenta") return 1;
  if (ink == "yellow") return 2;
  if (ink == "black") return 3;
  return -1;
}

// The patch's nominal CMYK in percent, when the patch says it.
bool NominalCmyk(const TBasePatch& patch, std::array<double, 4>& cmyk) {
  cmyk = {0, 0, 0, 0};
  if (patch.PatchType == "Paper") return true;
  const int channel = ProcessChannel(patch.InkName);
  if (channel < 0) return false;
  if (patch.PatchType == "Solid") {
    cmyk[static_cast<std::size_t>(channel)] = 100;
    return true;
  }
  if (patch.PatchType == "TVI" && patch.TVIPosition > 0 && patch.TVIPosition <= 100) {
    cmyk[static_cast<std::size_t>(channel)] = patch.TVIPosition;
    return true;
  }
  return false;
}

bool HasSpectrum(const TBasePatch& patch) {
  if (patch.Remission.size() != kBands) return false;
  for (double value : patch.Remission)
    if (value != 0) return true;
  return false;
}

std::string SampleName(const TBaseMeasurement& m, const TBasePatch& patch) {
  std::string name = m.Side;
  const auto add = [&name](std::string_view part) {
    if (part.empty()) return;
    if (!name.empty()) name += ' ';
    name.append(part);
  };
  if (patch.Key > 0) add("K" + std::to_string(patch.Key));
  add(patch.InkName);
  add(patch.PatchType);
  if (patch.PatchType == "TVI" && patch.TVIPosition > 0) add(std::to_string(patch.TVIPosition));
  return name;
}

// The illumination condition of ISO 13655: the status's condition when it names one, M3 for a
// measurement through the polarisation filter, else only the illuminant is known.
std::string MeasurementSource(const TBaseMeasurement& m, const std::string& condition) {
  if (condition == "M0" || condition == "M1" || condition == "M2" || condition == "M3")
    return condition;
  if (m.ColorimetricPolarizationFilter) return "M3";
  return m.Illuminant.empty() ? std::string("unknown") : "Illumination=" + m.Illuminant;
}

std::string DensityStatus(const std::string& filter) {
  if (filter == "ISO_E") return "E";
  if (filter == "ISO_T") return "T";
  return filter;
}

std::string Instrumentation(const TBaseMeasurement& m, const TCgatsContext& context) {
  if (!context.instrument.empty()) return context.instrument;
  // The measurement names no instrument: what it says of the one that measured it.
  std::string text = "unknown instrument";
  if (!m.DensityFilter.empty()) text += ", density status " + DensityStatus(m.DensityFilter);
  return text;
}

}  // namespace

std::string CgatsOriginator() {
  return std::string("qxcockpit ") + QX_REPORT_VERSION;
}

std::string CgatsText(const TBaseMeasurement& m, const TCgatsContext& context) {
  // A table of no sets is refused by readers (Little CMS counts one).
  if (m.Patches.empty()) throw std::invalid_argument(m._id + " has no patches");
  bool anyNominal = false;
  bool anySpectrum = false;
  std::array<double, 4> cmyk{};
  for (const TBasePatch& patch : m.Patches) {
    anyNominal = anyNominal || NominalCmyk(patch, cmyk);
    anySpectrum = anySpectrum || HasSpectrum(patch);
  }

  std::string out;
  out.reserve(1024 + m.Patches.size() * (anySpectrum ? 320 : 120));
  out += "CGATS.17\n";
  Keyword(out, "ORIGINATOR", CgatsOriginator());
  Keyword(out, "DESCRIPTOR",
          "Measurement " + m._id + " of job " + m.JobName + ", " + m.Side + " side, sheet " +
              std::to_string(m.Number));
  Keyword(out, "CREATED",
          context.created.empty() ? UtcText(std::chrono::system_clock::now()) : context.created);
  Keyword(out, "INSTRUMENTATION", Instrumentation(m, context));
  Keyword(out, "MEASUREMENT_SOURCE", MeasurementSource(m, context.condition));
  Keyword(out, "POLARIZATION", m.ColorimetricPolarizationFilter ? "yes" : "none");
  if (!m.Illuminant.empty()) OwnKeyword(out, "ILLUMINANT", m.Illuminant);
  if (m.Observer == "O2" || m.Observer == "O10")
    OwnKeyword(out, "OBSERVER", std::string_view(m.Observer).substr(1));
  if (!m.DensityFilter.empty()) OwnKeyword(out, "DENSITY_STATUS", DensityStatus(m.DensityFilter));
  OwnKeyword(out, "JOB_ID", context.jobId);
  OwnKeyword(out, "JOB_NAME", m.JobName);
  OwnKeyword(out, "SIDE", m.Side);
  out += "KEYWORD\t\"SHEET\"\nSHEET\t" + std::to_string(m.Number) + "\n";
  OwnKeyword(out, "MEASURED", m.Timestamp);

  // The data's own fields, declared before the format names them.
  out += "KEYWORD\t\"SAMPLE_NAME\"\n";
  if (anySpectrum) {
    for (int band = 0; band < kBands; ++band)
      out += "KEYWORD\t\"SPECTRAL_NM" + std::to_string(400 + 10 * band) + "\"\n";
  }
  int fields = 2 + (anyNominal ? 4 : 0) + 3 + 4 + (anySpectrum ? kBands : 0);
  out +=
      "NUMBER_OF_FIELDS\t" + std::to_string(fields) + "\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tSAMPLE_NAME";
  if (anyNominal) out += "\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K";
  out += "\tLAB_L\tLAB_A\tLAB_B\tD_RED\tD_GREEN\tD_BLUE\tD_VIS";
  if (anySpectrum) {
    for (int band = 0; band < kBands; ++band)
      out += "\tSPECTRAL_NM" + std::to_string(400 + 10 * band);
  }
  out +=
      "\nEND_DATA_FORMAT\nNUMBER_OF_SETS\t" + std::to_string(m.Patches.size()) + "\nBEGIN_DATA\n";

  int sample = 0;
  for (const TBasePatch& patch : m.Patches) {
    out += std::to_string(++sample);
    out += '\t';
    AppendQuoted(out, SampleName(m, patch));
    if (anyNominal) {
      const bool known = NominalCmyk(patch, cmyk);
      for (double value : cmyk) {
        out += '\t';
        if (known)
          AppendNumber(out, value);
        else
          out += kAbsent;
      }
    }
    for (double value : {patch.LAB.L, patch.LAB.a, patch.LAB.b, patch.CMYK.C, patch.CMYK.M,
                         patch.CMYK.Y, patch.CMYK.K}) {
      out += '\t';
      AppendNumber(out, value);
    }
    if (anySpectrum) {
      const bool has = patch.Remission.size() == kBands;
      for (int band = 0; band < kBands; ++band) {
        out += '\t';
        if (has)
          AppendNumber(out, patch.Remission[static_cast<std::size_t>(band)] * 100);
        else
          out += kAbsent;
      }
    }
    out += '\n';
  }
  out += "END_DATA\n";
  return out;
}

}  // namespace qx
