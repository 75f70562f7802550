// Spectra: tristimulus values under CIE illuminants and observers, ISO 5-3 densities, spectral
// density and spectra relative to the paper white. Reflectance spectra are 31 factors (0..1)
// from 400 to 700 nm by 10 nm.
#include <jansson.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "density_weights.h"
#include "spectrel_internal.h"

namespace spectrel {
namespace {

// ISO 5-3 density weightings at 10 nm, 400..700 nm, by filter set (0, 1) and channel (visual,
// red, green, blue), generated from tests/data/iso5-3; and their sums.
struct DensityWeights {
  double w[2][4][kSamples10nm] = {};
  double sum[2][4] = {};
  DensityWeights() {
    for (int set = 0; set < 2; ++set) {
      for (int ch = 0; ch < 4; ++ch) {
        std::copy(std::begin(kDensityWeights10nm[set][ch]), std::end(kDensityWeights10nm[set][ch]),
                  w[set][ch]);
        for (double v : w[set][ch])
          sum[set][ch] += v;
      }
    }
  }
};
const DensityWeights& Weights() {
  static const DensityWeights weights;
  return weights;
}

// CIE 15 tristimulus weights per 10 nm sample: the 5 nm sums S * cmf with the 5 nm reflectance
// taken as the mean of its two 10 nm neighbours, folded onto the 10 nm samples; k included.
struct TristimulusWeights {
  double w[kIlluminantCount][2][3][kSamples10nm] = {};
  TristimulusWeights() {
    for (int ill = 0; ill < kIlluminantCount; ++ill) {
      for (int obs = 0; obs < 2; ++obs) {
        const auto& cmf = obs == 0 ? kCmf2Deg : kCmf10Deg;
        const double* s = kIlluminantSpd[ill];
        double sum_y = 0.0;
        for (int j = 0; j < kSamples5nm; ++j)
          sum_y += s[j] * cmf[1][j];
        const double k = 100.0 / sum_y;
        for (int c = 0; c < 3; ++c) {
          for (int i = 0; i < kSamples10nm; ++i) {
            double v = s[2 * i] * cmf[c][2 * i];
            if (i > 0) v += 0.5 * s[2 * i - 1] * cmf[c][2 * i - 1];
            if (i < kSamples10nm - 1) v += 0.5 * s[2 * i + 1] * cmf[c][2 * i + 1];
            w[ill][obs][c][i] = k * v;
          }
        }
      }
    }
  }
};
const TristimulusWeights& Tristimulus() {
  static const TristimulusWeights weights;
  return weights;
}

double Density(double reflectance) {
  return -std::log10(std::max(reflectance, kMinReflectance));
}

void AppendSpectrumValues(std::string& out, const Spectrum& values) {
  for (int i = 0; i < kSamples10nm; ++i) {
    if (i > 0) out.push_back(',');
    AppendFixed(out, values[i], 4);
  }
}

// Keeps only the reason code of an error object; other results unchanged.
void AppendEntry(std::string_view result, std::string& out) {
  constexpr std::string_view kPrefix = R"({"type":"error","reason":")";
  if (result.size() > kPrefix.size() + 2 && result.substr(0, kPrefix.size()) == kPrefix) {
    out.append(result.substr(kPrefix.size(), result.size() - kPrefix.size() - 2));
  } else {
    out.append(result);
  }
}

// The list forms: each spectrum object is written out again (values "%.4f", nulls left out)
// and handed to the single export.
template <class Single>
void MultipleSpectrumExport(const char* spectra, Single single, std::string& out) {
  const JsonDocument doc(spectra, Argument{1});
  const JsonValue root = doc.Root();
  if (!root.IsArray()) {
    out.append("{}");
    return;
  }
  std::string text, result;
  out.push_back('[');
  for (JsonValue e = root.FirstChild(); e.Valid(); e = e.Next()) {
    if (e.IsNull()) continue;
    // "values" that is no array hands on a spectrum without values (it reads as zeros).
    const JsonValue values = e.Member("values");
    text.assign(R"({"type": "spectrum")");
    if (values.IsArray()) {
      text.append(R"(,"values":[)");
      bool first = true;
      for (JsonValue v = values.FirstChild(); v.Valid(); v = v.Next()) {
        if (v.IsNull()) continue;
        if (!first) text.push_back(',');
        first = false;
        AppendFixed(text, v.Number(), 4);
      }
      text.push_back(']');
    }
    text.push_back('}');
    result.clear();
    single(text.c_str(), result);
    out.push_back('"');
    AppendEntry(result, out);
    out.append("\",");
    if (out.size() >= kMaxResultChars) return;  // too long to be returned anyway
  }
  CloseListText(out);
}

struct JsonDeleter {
  void operator()(json_t* j) const { json_decref(j); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// A spectrum object read with jansson; returns the reason of a rejection or nullptr.
const char* ReadJanssonSpectrum(const json_t* root, int param, Spectrum& out) {
  const bool first = param == 1;
  if (root == nullptr || !json_is_object(root))
    return first ? "JSON_MISSING_OBJECT_PARAM1" : "JSON_MISSING_OBJECT_PARAM2";
  const json_t* values = json_object_get(root, "values");
  if (values == nullptr) return first ? "JSON_MISSING_VALUES_PARAM1" : "JSON_MISSING_VALUES_PARAM2";
  if (!json_is_array(values))
    return first ? "JSON_MISSING_ARRAY_PARAM1" : "JSON_MISSING_ARRAY_PARAM2";
  const std::size_t size = json_array_size(values);
  const char* out_of_range =
      first ? "JSON_OUT_OF_RANGE_ARRAY_PARAM1" : "JSON_OUT_OF_RANGE_ARRAY_PARAM2";
  if (size < 30) return out_of_range;
  for (std::size_t i = kSamples10nm; i < size; ++i) {
    if (!json_is_null(json_array_get(values, i))) return out_of_range;
  }
  out.fill(0.0);
  for (std::size_t i = 0; i < size && i < kSamples10nm; ++i) {
    const json_t* v = json_array_get(values, i);
    if (json_is_null(v)) continue;
    const double value =
        json_is_integer(v) ? static_cast<double>(json_integer_value(v)) : json_real_value(v);
    out[i] = std::clamp(value, 0.0, 1.0);
  }
  return nullptr;
}

}  // namespace

bool ReadSpectrum(JsonValue object, Spectrum& raw) {
  raw.fill(0.0);
  const JsonValue values = object.Member("values");
  if (!values.IsArray()) return true;
  if (values.Size() < 30) return false;
  std::size_t i = 0;
  for (JsonValue v = values.FirstChild(); v.Valid(); v = v.Next(), ++i) {
    if (v.IsNull()) continue;
    if (i >= kSamples10nm) return false;
    raw[i] = v.Number();
  }
  return true;
}

Spectrum Clamped(const Spectrum& raw) {
  Spectrum r;
  for (int i = 0; i < kSamples10nm; ++i)
    r[i] = std::clamp(raw[i], 0.0, 1.0);
  return r;
}

// CIE 15:2004 7.1: X = k sum(S R xbar), k = 100 / sum(S ybar), over 400..700 nm at 5 nm with the
// 10 nm reflectance interpolated linearly.
Xyz SpectrumToXyz(const Spectrum& reflectance, int illuminant, int observer) {
  const auto& w = Tristimulus().w[illuminant][observer == 2 ? 0 : 1];
  Xyz xyz;
  for (int i = 0; i < kSamples10nm; ++i) {
    const double r = std::clamp(reflectance[i], 0.0, 1.0);
    xyz.X += w[0][i] * r;
    xyz.Y += w[1][i] * r;
    xyz.Z += w[2][i] * r;
  }
  return xyz;
}

// ISO 5-3 density: D = -log10(sum(w R) / sum(w)); reflectance floored at 1e-4 (D <= 4).
double ChannelDensity(const Spectrum& reflectance, int filter_set, int channel) {
  const auto& weights = Weights();
  const double* w = weights.w[filter_set][channel];
  const double total = weights.sum[filter_set][channel];
  if (total < 0.0001) return 0.0;
  double weighted = 0.0;
  for (int i = 0; i < kSamples10nm; ++i)
    weighted += w[i] * std::clamp(reflectance[i], 0.0, 1.0);
  return Density(weighted / total);
}

// Spectral density: the density at the wavelength of strongest absorption (lowest wavelength on
// ties), smoothed with the window renormalised over the wavelengths inside 400..700 nm.
double SpectralDensity(const Spectrum& reflectance) {
  Spectrum d;
  int peak = 0;
  for (int i = 0; i < kSamples10nm; ++i) {
    d[i] = Density(std::clamp(reflectance[i], 0.0, 1.0));
    if (d[i] > d[peak]) peak = i;
  }
  double weight_sum = 0.0, weighted = 0.0;
  for (int j = 0; j < 21; ++j) {
    const int i = peak - 10 + j;
    if (i < 0 || i >= kSamples10nm) continue;
    weight_sum += kSpectralDensityWindow[j];
    weighted += kSpectralDensityWindow[j] * d[i];
  }
  return weighted / weight_sum;
}

const char* SpectrumToXyzChecked(const char* spectrum, int illuminant, int observer, Xyz& xyz) {
  const JsonDocument doc(spectrum, Argument{1});
  Spectrum raw;
  if (!ReadSpectrum(doc.Root(), raw)) return "JSON_OUT_OF_RANGE_ARRAY_PARAM1";
  if (illuminant < 0 || illuminant >= kIlluminantCount) return "OUT_OF_RANGE_PARAM3";
  if (observer != 2 && observer != 10) return "OUT_OF_RANGE_PARAM4";
  xyz = SpectrumToXyz(raw, illuminant, observer);
  return nullptr;
}

void SpectrumToXyzExport(const char* spectrum, int illuminant, int observer, std::string& out) {
  Xyz xyz;
  if (const char* reason = SpectrumToXyzChecked(spectrum, illuminant, observer, xyz))
    return AppendError(out, reason);
  AppendTriple(out, "xyz", "X", xyz.X, "Y", xyz.Y, "Z", xyz.Z);
}

void ChannelDensityExport(const char* spectrum, int filter_set, int channel, std::string& out) {
  const JsonDocument doc(spectrum, Argument{1});
  Spectrum raw;
  if (!ReadSpectrum(doc.Root(), raw)) return AppendError(out, "JSON_OUT_OF_RANGE_ARRAY_PARAM1");
  if (filter_set != 0 && filter_set != 1) return AppendError(out, "OUT_OF_RANGE_PARAM3");
  if (channel < 0 || channel > 3) return AppendError(out, "OUT_OF_RANGE_PARAM4");
  AppendFixed(out, ChannelDensity(raw, filter_set, channel), 2);
}

void SpectralDensityExport(const char* spectrum, std::string& out) {
  const JsonDocument doc(spectrum, Argument{1});
  Spectrum raw;
  if (!ReadSpectrum(doc.Root(), raw)) return AppendError(out, "JSON_OUT_OF_RANGE_ARRAY_PARAM1");
  if (std::all_of(raw.begin(), raw.end(), [](double v) { return v == 0.0; }))
    return AppendError(out, "JSON_ZEROVALUES_PARAM1");
  AppendFixed(out, SpectralDensity(raw), 2);
}

void MultipleChannelDensityExport(const char* spectra, int filter_set, int channel,
                                  std::string& out) {
  MultipleSpectrumExport(
      spectra,
      [&](const char* text, std::string& result) {
        ChannelDensityExport(text, filter_set, channel, result);
      },
      out);
}

void MultipleSpectralDensityExport(const char* spectra, std::string& out) {
  MultipleSpectrumExport(spectra, SpectralDensityExport, out);
}

// Reflectance relative to the paper white, per wavelength. Where the paper reflects nothing the
// ratio is undefined; it is taken as 1 (the sample counts as equal to the paper there).
void PaperRelativeExport(const char* spectrum, const char* paper, int mode, std::string& out) {
  // Unparsable texts are refused by the library's own reader first, with the same reasons as
  // every other export.
  const JsonDocument sample_text(spectrum, Argument{1});
  const JsonDocument paper_text(paper, Argument{2});
  json_error_t error;
  const JsonPtr sample_json(spectrum == nullptr ? nullptr : json_loads(spectrum, 0, &error));
  const JsonPtr paper_json(paper == nullptr ? nullptr : json_loads(paper, 0, &error));
  Spectrum sample{}, white{};
  if (const char* reason = ReadJanssonSpectrum(sample_json.get(), 1, sample))
    return AppendError(out, reason);
  if (const char* reason = ReadJanssonSpectrum(paper_json.get(), 2, white))
    return AppendError(out, reason);
  if (mode != 0 && mode != 1) return AppendError(out, "OUT_OF_RANGE_PARAM3");
  Spectrum relative;
  for (int i = 0; i < kSamples10nm; ++i)
    relative[i] = white[i] == 0.0 ? 1.0 : sample[i] / white[i];
  out.append(R"({"type":"spectrum","values":[)");
  AppendSpectrumValues(out, relative);
  out.append("]}");
}

}  // namespace spectrel
