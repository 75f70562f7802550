// Press-side aims: the ink film thickness whose simulated solid comes closest to a target colour
// (best match), patch-to-ink-key assignment, and solid aims corrected for the paper white.
#include <algorithm>
#include <climits>
#include <cmath>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

constexpr int kMaxSearchSteps = 10000;
constexpr double kThicknessStep = 0.001;

// Key number of a position given as a multiple of the key width (0 = left edge of key 1), as a
// value clamped to the int range.
long long KeyAt(double key_position) {
  const double key = std::trunc(key_position + 1.0);
  if (!std::isfinite(key)) return 0;
  return static_cast<long long>(
      std::clamp(key, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

void AppendKeys(const std::vector<long long>& keys, std::string& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendInt(out, keys[i]);
  }
  out.push_back(']');
}

// Enough patches for any result that can still be returned ("n," per patch).
constexpr int kMaxPatches = static_cast<int>(kMaxResultChars / 2) + 1;

}  // namespace

// Best match: the simulated solid at relative film thickness x is paper * (solid / paper)^x per
// wavelength; its CIELAB (the given illuminant and observer, white 96.43/100/82.52) is compared
// with the target by CIE76. The search walks x by 0.001 from 1 in the falling direction and
// keeps the first x whose distance rises again. Where the paper reflects nothing the ratio is
// taken as 1 (no ink effect can be seen there), so every simulated spectrum stays finite.
BestMatchResult BestMatch(const BestMatchArgs& args) {
  BestMatchResult result;
  const JsonDocument solid_doc(args.solid, Argument{1});
  const JsonDocument paper_doc(args.paper, Argument{2});
  const JsonDocument lab_doc(args.lab,
                             Argument{3});  // read for completeness; it does not enter the result
  Spectrum solid_raw, paper_raw;
  if (!ReadSpectrum(solid_doc.Root(), solid_raw)) {
    result.reason = "JSON_OUT_OF_RANGE_ARRAY_PARAM1";
  } else if (!ReadSpectrum(paper_doc.Root(), paper_raw)) {
    result.reason = "JSON_OUT_OF_RANGE_ARRAY_PARAM2";
  } else if (args.illuminant < 0 || args.illuminant >= kIlluminantCount) {
    result.reason = "OUT_OF_RANGE_PARAM5";
  } else if (args.observer != 2 && args.observer != 10) {
    result.reason = "OUT_OF_RANGE_PARAM6";
  } else if (args.filter_set != 0 && args.filter_set != 1) {
    result.reason = "OUT_OF_RANGE_PARAM7";
  } else if (args.channel < 0 || args.channel > 4) {
    result.reason = "OUT_OF_RANGE_PARAM4";
  } else if (args.relative_to_paper != 0 && args.relative_to_paper != 1) {
    result.reason = "OUT_OF_RANGE_PARAM11";
  }
  if (result.reason != nullptr) return result;

  const Spectrum solid = Clamped(solid_raw);
  const Spectrum paper = Clamped(paper_raw);
  Spectrum ratio;
  for (int i = 0; i < kSamples10nm; ++i)
    ratio[i] = paper[i] == 0.0 ? 1.0 : solid[i] / paper[i];
  const Lab target{args.target_l, args.target_a, args.target_b};
  if (!std::isfinite(target.L) || !std::isfinite(target.a) || !std::isfinite(target.b))
    return result;  // no distance can be measured to such a target: density 0

  auto relative_at = [&](double x) {
    Spectrum r;
    for (int i = 0; i < kSamples10nm; ++i)
      r[i] = std::pow(ratio[i], x);
    return r;
  };
  auto simulated_at = [&](double x) {
    Spectrum s = relative_at(x);
    for (int i = 0; i < kSamples10nm; ++i)
      s[i] *= paper[i];
    return s;
  };
  auto distance_at = [&](double x) {
    const Xyz xyz = SpectrumToXyz(simulated_at(x), args.illuminant, args.observer);
    return DeltaE76(LabFromXyzCubeRoot(xyz, kWhiteXyzToLab), target);
  };

  const double step = distance_at(1.0 + kThicknessStep) <= distance_at(1.0 - kThicknessStep)
                          ? kThicknessStep
                          : -kThicknessStep;
  double x = 1.0, previous = 1000.0, d = 0.0;
  bool rose = false;
  for (int evaluation = 0; evaluation < kMaxSearchSteps; ++evaluation) {
    d = distance_at(x);
    if (!(d <= previous)) {  // rose (a distance that is not a number also ends the search)
      rose = true;
      break;
    }
    previous = d;
    x += step;
  }
  result.delta_e = std::isfinite(d) ? d : 0.0;
  result.thickness = x;
  if (!rose) return result;  // the search ran out: density 0

  const Spectrum spectrum = args.relative_to_paper == 1 ? relative_at(x) : simulated_at(x);
  const double density = args.channel == 4
                             ? SpectralDensity(spectrum)
                             : ChannelDensity(spectrum, args.filter_set, args.channel);
  result.density = (density < -10.0 || !std::isfinite(density)) ? 0.0 : density;
  return result;
}

// Colour bar centred on the key area: patch i starts at (keys * key width - patches * patch
// width) / 2 + i * patch width from the left edge of key 1; keys above the key count give 0,
// patches left of key 1 give 0 or negative numbers.
void AddKeyToPatchExport(int key_count, double key_width, int patch_count, double patch_width,
                         int reverse, std::string& out) {
  std::vector<long long> keys;
  const int patches = std::min(std::max(patch_count, 0), kMaxPatches);
  keys.reserve(static_cast<std::size_t>(patches));
  double s = (key_count * key_width - patch_count * patch_width) / 2.0;
  for (int i = 0; i < patches; ++i) {
    // A key width of 0 places no patch on any key.
    long long key = key_width == 0.0 ? 0 : KeyAt(s / key_width);
    if (key > key_count) key = 0;
    keys.push_back(key);
    s += patch_width;
  }
  if (reverse != 0) std::reverse(keys.begin(), keys.end());
  AppendKeys(keys, out);
}

// Colour bar starting at the first key with key boundaries shifted by a fraction of the key
// width: a patch moves to the next key when at least half of it lies beyond the boundary.
void AddKeyToPatchShiftedExport(int key_count, double key_width, int patch_count,
                                double patch_width, int first_key, double shift, std::string& out) {
  std::vector<long long> keys;
  const int patches = std::min(std::max(patch_count, 0), kMaxPatches);
  keys.reserve(static_cast<std::size_t>(patches));
  long long key = first_key == 0 ? 1 : first_key;
  double boundary = key_width;
  const double h = key_width * shift;
  const double half_patch = patch_width / 2.0;
  double s = patch_width;
  bool beyond = false;
  for (int i = 0; i < patches; ++i) {
    if (!beyond && s - (boundary - h) >= half_patch) {
      ++key;
      boundary += key_width;
    }
    if (key > key_count) beyond = true;
    keys.push_back(beyond ? 0 : key);
    s += patch_width;
  }
  AppendKeys(keys, out);
}

// Substrate-corrected aim (ISO 12647-2 / ISO 13655 annex on paper white): in XYZ (white
// 96.422/100/82.521) each component keeps its distance from a dark reference (L 10) in
// proportion while the paper end moves from the reference paper to the real one:
// corrected = aim + (real paper - paper) (aim - black) / (paper - black). Where the reference
// paper equals the dark reference the proportion is undefined and the aim is kept.
void SubstrateCorrectedAimExport(const char* aim_text, const char* paper_text,
                                 const char* real_paper_text, std::string& out) {
  const JsonDocument aim_doc(aim_text, Argument{1});
  const JsonDocument paper_doc(paper_text, Argument{2});
  const JsonDocument real_doc(real_paper_text, Argument{3});
  const Lab aim_lab = ReadLab(aim_doc.Root());
  const Lab paper_lab = ReadLab(paper_doc.Root());
  const Lab real_lab = ReadLab(real_doc.Root());
  for (auto [lab, param] :
       {std::pair{aim_lab, 1}, std::pair{paper_lab, 2}, std::pair{real_lab, 3}}) {
    if (const char* reason = CheckLab(lab, param)) return AppendError(out, reason);
  }
  const Xyz aim = XyzFromLabSubstrate(aim_lab, kWhiteSubstrate);
  const Xyz paper = XyzFromLabSubstrate(paper_lab, kWhiteSubstrate);
  const Xyz real = XyzFromLabSubstrate(real_lab, kWhiteSubstrate);
  const Xyz black = XyzFromLabSubstrate(Lab{10.0, 0.0, 0.0}, kWhiteSubstrate);
  auto correct = [](double a, double p, double r, double k) {
    return p == k ? a : a + (r - p) * (a - k) / (p - k);
  };
  const Xyz corrected{correct(aim.X, paper.X, real.X, black.X),
                      correct(aim.Y, paper.Y, real.Y, black.Y),
                      correct(aim.Z, paper.Z, real.Z, black.Z)};
  const Lab lab = LabFromXyzCubeRoot(corrected, kWhiteXyzToLab);
  AppendTriple(out, "Lab", "L", lab.L, "a", lab.a, "b", lab.b);
}

}  // namespace spectrel
