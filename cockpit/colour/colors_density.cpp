// Densities: the dominant separation of a density set and densities computed from spectra.
#include <array>
#include <cmath>

#include "colour/colors.h"
#include "colour/density_weights.h"
#include "colour/rounding.h"

namespace qx {

namespace {

constexpr int kWavelengths = 31;  // 400 nm .. 700 nm by 10 nm
constexpr int kFilters = 4;

// ISO 5-3 density weights (generated from tests/data/iso5-3): status 0 is ISO status E (the
// library's filter set 0), status 1 ISO status T (filter set 1). Filters: visual, red (cyan ink),
// green (magenta ink), blue (yellow ink).
static_assert(std::size(kDensityWeights10nm[0][0]) == kWavelengths);

// The spectral density window (kSpectralDensityWindow, generated beside the weights): index 10
// at the peak.
constexpr int kWindow = static_cast<int>(std::size(kSpectralDensityWindow));

}  // namespace

std::string TColors::MaxDensity(const TCMYK& cmyk) {
  std::string channel = "K";
  double value = cmyk.K;
  if (cmyk.C > value) channel = "C", value = cmyk.C;
  if (cmyk.M > value) channel = "M", value = cmyk.M;
  if (cmyk.Y > value) channel = "Y";
  return channel;
}

TDominantDensity TColors::DominantDensity(const TCMYK& inputCMYK) {
  TDominantDensity result{0, ""};
  if (inputCMYK.C > 0) result = {inputCMYK.C, "C"};
  if (inputCMYK.M > result.Value) result = {inputCMYK.M, "M"};
  if (inputCMYK.Y > result.Value) result = {inputCMYK.Y, "Y"};
  if (inputCMYK.K > result.Value) result = {inputCMYK.K, "K"};
  return result;
}

double TColors::SpectralDensityFromChannel(const TCMYK& inputCMYK, std::string_view channelCode) {
  if (channelCode == "C") return inputCMYK.C;
  if (channelCode == "M") return inputCMYK.M;
  if (channelCode == "Y") return inputCMYK.Y;
  return inputCMYK.K;
}

double TColors::weightingDensity(int noStatus, int noFilter, int nIndex) {
  if (noStatus < 0 || noStatus > 1 || noFilter < 0 || noFilter >= kFilters || nIndex < 0 ||
      nIndex >= kWavelengths)
    return 0;
  return kDensityWeights10nm[noStatus][noFilter][nIndex];
}

// ISO 5-3: D = -log10(sum(w_i * R_i) / sum(w_i)), reflectance R as a fraction.
double TColors::SpectrumToDensity(std::span<const double> spectrum, int noStatus, int noFilter) {
  if (noStatus < 0 || noStatus > 1 || noFilter < 0 || noFilter >= kFilters) return 0;
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < spectrum.size() && i < kWavelengths; ++i) {
    const double w = weightingDensity(noStatus, noFilter, static_cast<int>(i));
    weighted += w * spectrum[i];
    weights += w;
  }
  if (weights < 0.0001 || weighted == 0) return 0;
  const double density = -std::log10(weighted / weights);
  return std::isfinite(density) ? density : 0;
}

double TColors::SpectrumToSpectralDensity(std::span<const double> spectrum) {
  if (spectrum.size() < kWavelengths) return 0;
  std::array<double, kWavelengths> densities{};
  for (std::size_t i = 0; i < kWavelengths; ++i) {
    // Reflectance floored at 0.0001, so density stops at 4.
    const double reflectance = spectrum[i] < 0.0001 ? 0.0001 : spectrum[i];
    densities[i] = -std::log10(reflectance);
  }
  // Peak absorption: the lowest index of the highest density (a NaN never wins).
  std::size_t peak = 0;
  for (std::size_t i = 1; i < kWavelengths; ++i)
    if (densities[i] > densities[peak]) peak = i;
  const int p = static_cast<int>(peak);

  double weightSum = 0;
  for (int j = 0; j < kWindow; ++j) {
    const int index = p - 10 + j;
    if (index >= 0 && index < kWavelengths) weightSum += kSpectralDensityWindow[j];
  }
  double density = 0;
  for (int j = 0; j < kWindow; ++j) {
    const int index = p - 10 + j;
    if (index >= 0 && index < kWavelengths)
      density += kSpectralDensityWindow[j] / weightSum * densities[static_cast<std::size_t>(index)];
  }
  if (!std::isfinite(density)) return 0;
  return RoundDecimals(density, 2);
}

}  // namespace qx
