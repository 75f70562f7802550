// Densities: the dominant separation of a density set and densities computed from spectra.
#include <array>
#include <cmath>

#include "colour/colors.h"
#include "colour/rounding.h"

namespace qx {

namespace {

constexpr int kWavelengths = 31;  // 400 nm .. 700 nm by 10 nm
constexpr int kFilters = 4;

// ISO 5-3 density weights at 10 nm, [status][filter][wavelength index]; status 0 is ISO status E
// (the library's filter set 0), status 1 ISO status T (filter set 1). Filters: visual, red (cyan
// ink), green (magenta ink), blue (yellow ink). The two statuses differ in the blue filter only.
constexpr std::array<double, kWavelengths> kVisual = {
    1e-05,   0.00021, 0.00082, 0.0028,  0.00647, 0.0123,  0.02218, 0.03819,
    0.06577, 0.1099,  0.1888,  0.32584, 0.5035,  0.66834, 0.80353, 0.90573,
    0.97499, 1,       0.97499, 0.90365, 0.79799, 0.67143, 0.53827, 0.39174,
    0.27102, 0.17298, 0.10304, 0.0561,  0.0309,  0.01542, 0.00796};
// Red: 570 nm .. 700 nm (indexes 17..30).
constexpr std::array<double, kWavelengths> kRed = {
    0,       0,       0,   0,    0,     0,     0,      0,      0,       0, 0,
    0,       0,       0,   0,    0,     0,     0.0006, 0.0045, 0.29992, 1, 0.84918,
    0.54954, 0.25003, 0.1, 0.05, 0.015, 0.005, 0.003,  0.0015, 0.0005};
// Green: 480 nm .. 620 nm (indexes 8..22).
constexpr std::array<double, kWavelengths> kGreen = {
    0,       0,       0, 0,       0,       0,       0,       0,       0.01,  0.05,  0.29992,
    0.68077, 0.92045, 1, 0.87902, 0.66069, 0.41976, 0.21979, 0.08995, 0.025, 0.007, 0.0009,
    0.0001,  0,       0, 0,       0,       0,       0,       0,       0};
// Blue: 400 nm .. 540 nm (indexes 0..14).
constexpr std::array<double, kWavelengths> kBlueStatusE = {
    0.13002, 0.29992, 0.59979, 0.82035, 1, 0.90991, 0.76033, 0.46989, 0.17989, 0.05998, 0.008,
    0.0005,  0.0001,  1e-05,   1e-05,   0, 0,       0,       0,       0,       0,       0,
    0,       0,       0,       0,       0, 0,       0,       0,       0};
constexpr std::array<double, kWavelengths> kBlueStatusT = {
    0.05998, 0.16982, 0.39994, 0.59979, 0.82035, 0.93972, 1, 0.97051, 0.84918, 0.65013, 0.39994,
    0.17989, 0.05,    0.002,   0.0004,  0,       0,       0, 0,       0,       0,       0,
    0,       0,       0,       0,       0,       0,       0, 0,       0};

const std::array<double, kWavelengths>& FilterWeights(int status, int filter) {
  switch (filter) {
    case 0:
      return kVisual;
    case 1:
      return kRed;
    case 2:
      return kGreen;
    default:
      return status == 0 ? kBlueStatusE : kBlueStatusT;
  }
}

// Spectral density window: weights from 100 nm below the peak (index 0) through the peak
// (index 10) to 100 nm above it (index 20).
constexpr std::array<double, 21> kSpectralWindow = {
    0.00091, 0.00345, 0.01133, 0.03239, 0.08046, 0.17377, 0.32628, 0.53259, 0.75578, 0.93239, 1.0,
    0.93239, 0.75578, 0.53259, 0.32628, 0.17377, 0.08046, 0.03239, 0.01133, 0.00345, 0.00091};

}  // namespace

std::string TColors::MaxDensity(const TCMYK& cmyk) {
  std::string channel = "K";
  double value = cmyk.K;
  if (cmyk.C > value) channel = "C", value = cmyk.C;
  if (cmyk.M > value) channel = "M", value = cmyk.M;
  if (cmyk.Y > value) channel = "Y", value = cmyk.Y;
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
  return FilterWeights(noStatus, noFilter)[static_cast<std::size_t>(nIndex)];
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
  for (int j = 0; j < 21; ++j) {
    const int index = p - 10 + j;
    if (index >= 0 && index < kWavelengths)
      weightSum += kSpectralWindow[static_cast<std::size_t>(j)];
  }
  double density = 0;
  for (int j = 0; j < 21; ++j) {
    const int index = p - 10 + j;
    if (index >= 0 && index < kWavelengths)
      density += kSpectralWindow[static_cast<std::size_t>(j)] / weightSum *
                 densities[static_cast<std::size_t>(index)];
  }
  if (!std::isfinite(density)) return 0;
  return RoundDecimals(density, 2);
}

}  // namespace qx
