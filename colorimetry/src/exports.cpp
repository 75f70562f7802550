// The C exports of libspectrel. Each body runs inside one noexcept guard: the result text is
// built in the calling thread's result area and returned from there; an argument text that is
// not JSON becomes the error document naming it, any other exception the export's failure value
// (a null text, 0, or 5.0 for the XYZ outputs; those keep it for unparsable arguments too).
#include "spectrel.h"

#include <cstring>

#include "spectrel_internal.h"

namespace {

using spectrel::Metric;

// One result area per thread: a text stays valid until the same thread calls again.
std::string& ResultArea() {
  thread_local std::string area;
  return area;
}

// Runs one export body against the thread's result area and turns the outcome into the C return
// value. A non-empty text shorter than kMaxResultChars is returned, and an empty or too long text
// gives nullptr. A JsonArgumentError gives its error document, and every other exception gives
// nullptr.
template <class Body>
const char* Guard(Body&& body) noexcept {
  try {
    std::string& area = ResultArea();
    // The area still holds the previous call's text and every body appends to it, so it must start
    // empty.
    area.clear();
    body(area);
    if (area.empty() || area.size() >= spectrel::kMaxResultChars) {
      // A result far over the limit would leave a large buffer behind in the thread's area;
      // swapping with an empty string frees it, while smaller buffers stay for reuse.
      if (area.capacity() > 4 * spectrel::kMaxResultChars) std::string().swap(area);
      return nullptr;
    }
    return area.c_str();
  } catch (const spectrel::JsonArgumentError& e) {
    // An argument that is not JSON is named, never computed with as an empty object.
    std::string& area = ResultArea();
    // The body may have appended part of a result before the parse error was thrown; that part is
    // dropped so the area holds only the error document.
    area.clear();
    // The reason comes from the JSON reader, for example "JSON_PARSE_ERROR_PARAM2: invalid number
    // at offset 7" for a bad second argument.
    spectrel::AppendError(area, e.what());
    return area.c_str();
  } catch (...) {
    // This also covers the std::length_error the JSON reader throws for texts of 0xFFFFFFF0 bytes
    // or more.
    return nullptr;
  }
}

// The braced list fills BestMatchArgs by position, so the order of these values must follow the
// order BestMatchArgs expects.
spectrel::BestMatchArgs MakeBestMatchArgs(const char* solid, const char* paper, const char* lab,
                                          int channel, int illuminant, int observer, int filter_set,
                                          double target_l, double target_a, double target_b,
                                          int relative_to_paper) {
  return {solid,      paper,    lab,      channel,  illuminant,       observer,
          filter_set, target_l, target_a, target_b, relative_to_paper};
}

}  // namespace

extern "C" {

// The two trailing weights are zero here and in the CIE94 and CIEDE2000 forms; only the CMC form
// passes values given by the caller.
const char* Spectrel_DeltaE76(const char* measured_lab, const char* reference_lab) {
  return Guard([&](std::string& out) {
    spectrel::DeltaEExport(Metric::kCie76, measured_lab, reference_lab, 0, 0, out);
  });
}

const char* Spectrel_DeltaE94(const char* measured_lab, const char* reference_lab) {
  return Guard([&](std::string& out) {
    spectrel::DeltaEExport(Metric::kCie94, measured_lab, reference_lab, 0, 0, out);
  });
}

const char* Spectrel_DeltaE2000(const char* measured_lab, const char* reference_lab) {
  return Guard([&](std::string& out) {
    spectrel::DeltaEExport(Metric::kCiede2000, measured_lab, reference_lab, 0, 0, out);
  });
}

const char* Spectrel_DeltaE_CMC(const char* measured_lab, const char* reference_lab, double l,
                                double c) {
  return Guard([&](std::string& out) {
    spectrel::DeltaEExport(Metric::kCmc, measured_lab, reference_lab, l, c, out);
  });
}

// All pairs arrive in one JSON text; parsing it and computing each pair are left to
// MultipleDeltaEExport, which gets only the metric besides.
const char* Spectrel_MultipleDeltaE76(const char* pairs) {
  return Guard(
      [&](std::string& out) { spectrel::MultipleDeltaEExport(Metric::kCie76, pairs, out); });
}

const char* Spectrel_MultipleDeltaE94(const char* pairs) {
  return Guard(
      [&](std::string& out) { spectrel::MultipleDeltaEExport(Metric::kCie94, pairs, out); });
}

const char* Spectrel_MultipleDeltaE2000(const char* pairs) {
  return Guard(
      [&](std::string& out) { spectrel::MultipleDeltaEExport(Metric::kCiede2000, pairs, out); });
}

const char* Spectrel_MultipleDeltaE_CMC(const char* pairs) {
  return Guard([&](std::string& out) { spectrel::MultipleDeltaEExport(Metric::kCmc, pairs, out); });
}

const char* Spectrel_XYZToLab(const char* xyz) {
  return Guard([&](std::string& out) { spectrel::XyzToLabExport(xyz, out); });
}

const char* Spectrel_LabToXYZ(const char* lab) {
  return Guard([&](std::string& out) { spectrel::LabToXyzExport(lab, out); });
}

const char* Spectrel_LabToLCh(const char* lab) {
  return Guard([&](std::string& out) { spectrel::LabToLchExport(lab, false, out); });
}

// The same export as Spectrel_LabToLCh with its flag set to true; nothing else differs.
const char* Spectrel_LabToLChDeg(const char* lab) {
  return Guard([&](std::string& out) { spectrel::LabToLchExport(lab, true, out); });
}

const char* Spectrel_XYZToRGB(const char* xyz) {
  return Guard([&](std::string& out) { spectrel::XyzToRgbExport(xyz, out); });
}

// SpectrumToXyzExport rejects an illuminant outside 0 to kIlluminantCount - 1 with
// OUT_OF_RANGE_PARAM3, and an observer other than 2 or 10 with OUT_OF_RANGE_PARAM4, each as an
// error document.
const char* Spectrel_SpectrumToXYZ(const char* spectrum, int illuminant, int observer) {
  return Guard([&](std::string& out) {
    spectrel::SpectrumToXyzExport(spectrum, illuminant, observer, out);
  });
}

// Writes X, Y and Z through the pointers instead of returning text, and skips any null pointer. A
// rejected or unparsable spectrum, or any exception, leaves all three at 5.0, because Guard
// absorbs the failure and xyz keeps its first value.
void Spectrel_SpectrumToXYZParam(const char* spectrum, int illuminant, int observer, double* x,
                                 double* y, double* z) {
  spectrel::Xyz xyz{5.0, 5.0, 5.0};  // the value of a rejected input or a failure
  Guard([&](std::string& out) {
    spectrel::Xyz computed;
    // SpectrumToXyzChecked returns nullptr on success and a reason otherwise, so computed is
    // copied out only when it was filled.
    if (spectrel::SpectrumToXyzChecked(spectrum, illuminant, observer, computed) == nullptr)
      xyz = computed;
    // A one-character text makes Guard take its success path; the caller sees only the values
    // written below.
    out.push_back('-');
  });
  // These writes happen after Guard returns, so they run on every path, including exceptions.
  if (x != nullptr) *x = xyz.X;
  if (y != nullptr) *y = xyz.Y;
  if (z != nullptr) *z = xyz.Z;
}

// ChannelDensityExport accepts filter sets 0 and 1 and channels 0 to 3, and writes the density
// with two decimals.
const char* Spectrel_SpectrumTo_CMYKDensity(const char* spectrum, int filter_set, int channel) {
  return Guard([&](std::string& out) {
    spectrel::ChannelDensityExport(spectrum, filter_set, channel, out);
  });
}

const char* Spectrel_SpectrumTo_SpectralDensity(const char* spectrum) {
  return Guard([&](std::string& out) { spectrel::SpectralDensityExport(spectrum, out); });
}

// Each element of the spectra array is rewritten as its own spectrum text and run through the
// single-spectrum density export. The results come back as a JSON array of strings.
const char* Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(const char* spectra, int filter_set,
                                                            int channel) {
  return Guard([&](std::string& out) {
    spectrel::MultipleChannelDensityExport(spectra, filter_set, channel, out);
  });
}

const char* Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(const char* spectra) {
  return Guard([&](std::string& out) { spectrel::MultipleSpectralDensityExport(spectra, out); });
}

// mode must be 0 or 1, otherwise the result is the OUT_OF_RANGE_PARAM3 error; where the paper
// value is 0, the ratio is written as 1.
const char* Spectrel_calculatePaperwhiteRelatedRemissions(const char* spectrum,
                                                          const char* paper_spectrum, int mode) {
  return Guard([&](std::string& out) {
    spectrel::PaperRelativeExport(spectrum, paper_spectrum, mode, out);
  });
}

const char* Spectrel_DensityToDotGain(const char* density_set) {
  return Guard([&](std::string& out) { spectrel::DensityToDotGainExport(density_set, out); });
}

const char* Spectrel_LabToDotGain(const char* colour_set) {
  return Guard([&](std::string& out) { spectrel::LabToDotGainExport(colour_set, out); });
}

const char* Spectrel_LabToDotGainSCTV(const char* colour_set) {
  return Guard([&](std::string& out) { spectrel::LabToDotGainSctvExport(colour_set, out); });
}

// Spectrel_BestMatch, Spectrel_BestMatchDbl and Spectrel_BM_Expected_DeltaE run the same
// BestMatch; this one writes either the density with two decimals or the error reason.
const char* Spectrel_BestMatch(const char* solid_spectrum, const char* paper_spectrum,
                               const char* lab, int channel, int illuminant, int observer,
                               int filter_set, double target_l, double target_a, double target_b,
                               int relative_to_paper) {
  return Guard([&](std::string& out) {
    const spectrel::BestMatchResult r = spectrel::BestMatch(
        MakeBestMatchArgs(solid_spectrum, paper_spectrum, lab, channel, illuminant, observer,
                          filter_set, target_l, target_a, target_b, relative_to_paper));
    // Returning the void call ends the body right after the error document, so no density is
    // appended behind it.
    if (r.reason != nullptr) return spectrel::AppendError(out, r.reason);
    spectrel::AppendFixed(out, r.density, 2);
  });
}

double Spectrel_BestMatchDbl(const char* solid_spectrum, const char* paper_spectrum,
                             const char* lab, int channel, int illuminant, int observer,
                             int filter_set, double target_l, double target_a, double target_b,
                             int relative_to_paper) {
  double density = 0.0;  // the value of a rejected input or a failure
  Guard([&](std::string& out) {
    const spectrel::BestMatchResult r = spectrel::BestMatch(
        MakeBestMatchArgs(solid_spectrum, paper_spectrum, lab, channel, illuminant, observer,
                          filter_set, target_l, target_a, target_b, relative_to_paper));
    // The density is returned unrounded, unlike the two-decimal text of Spectrel_BestMatch.
    if (r.reason == nullptr) density = r.density;
    out.push_back('-');
  });
  return density;
}

const char* Spectrel_BM_Expected_DeltaE(const char* solid_spectrum, const char* paper_spectrum,
                                        const char* lab, int channel, int illuminant, int observer,
                                        int filter_set, double target_l, double target_a,
                                        double target_b, int relative_to_paper) {
  return Guard([&](std::string& out) {
    const spectrel::BestMatchResult r = spectrel::BestMatch(
        MakeBestMatchArgs(solid_spectrum, paper_spectrum, lab, channel, illuminant, observer,
                          filter_set, target_l, target_a, target_b, relative_to_paper));
    if (r.reason != nullptr) return spectrel::AppendError(out, r.reason);
    // This runs the same search as Spectrel_BestMatch, but writes the result's delta_e instead of
    // its density.
    spectrel::AppendFixed(out, r.delta_e, 2);
  });
}

const char* AddKeyToPatch(int key_count, double key_width, int patch_count, double patch_width,
                          int reverse) {
  return Guard([&](std::string& out) {
    spectrel::AddKeyToPatchExport(key_count, key_width, patch_count, patch_width, reverse, out);
  });
}

const char* AddKeyToPatchShifted(int key_count, double key_width, int patch_count,
                                 double patch_width, int first_key, double shift) {
  return Guard([&](std::string& out) {
    spectrel::AddKeyToPatchShiftedExport(key_count, key_width, patch_count, patch_width, first_key,
                                         shift, out);
  });
}

const char* Spectrel_SubstrateCorrectedColAim(const char* aim_lab, const char* reference_paper_lab,
                                              const char* real_paper_lab) {
  return Guard([&](std::string& out) {
    spectrel::SubstrateCorrectedAimExport(aim_lab, reference_paper_lab, real_paper_lab, out);
  });
}

// Concatenates the two texts without parsing them, and a null text counts as empty. When both are
// empty the result is {}, so Guard does not turn it into nullptr; a concatenation of
// kMaxResultChars or more still gives nullptr.
const char* Spectrel_StringToString(const char* first, const char* second) {
  return Guard([&](std::string& out) {
    if (first != nullptr) out.append(first);
    if (second != nullptr) out.append(second);
    if (out.empty()) out.append("{}");
  });
}

}  // extern "C"
