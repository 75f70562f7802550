// libFuzzer target: spectrum to XYZ, densities, list forms and paper-relative spectra.
#include <cmath>

#include "fuzz_input.h"
#include "spectrel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spectrel_fuzz::Input in(data, size);
  // Each index lands in -1..11, one past the valid illuminant, observer, filter-set and channel
  // ranges at both ends. Bytes 0xFF and 0xFE give INT32_MIN and INT32_MAX instead.
  const int a = in.Int(-1, 11), b = in.Int(-1, 11);
  const auto t = in.Texts(2);
  using spectrel_fuzz::Check;
  Check(Spectrel_SpectrumToXYZ(t[0].c_str(), a, b));
  // The Param form answers through pointers, so its three outputs are tested for finiteness
  // directly. Zero-initialising them keeps the test on defined values.
  double x = 0, y = 0, z = 0;
  Spectrel_SpectrumToXYZParam(t[0].c_str(), a, b, &x, &y, &z);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) __builtin_trap();
  Check(Spectrel_SpectrumTo_CMYKDensity(t[0].c_str(), a, b));
  Check(Spectrel_SpectrumTo_SpectralDensity(t[0].c_str()));
  Check(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(t[0].c_str(), a, b));
  Check(Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(t[0].c_str()));
  // The second text is used only here, as the paper spectrum, and the first index doubles as the
  // mode.
  Check(Spectrel_calculatePaperwhiteRelatedRemissions(t[0].c_str(), t[1].c_str(), a));
  return 0;
}
