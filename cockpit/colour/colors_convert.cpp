// Conversions between CIELAB, XYZ, LCh and screen RGB.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/colors.h"
#include "colour/rounding.h"

namespace qx {

namespace {

// A screen channel value (any real) as 0..255; NaN counts 0.
int ToByte(double value) {
  if (!(value > 0)) return 0;
  if (value > 255) return 255;
  return static_cast<int>(RoundHalfEven(value));
}

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

}  // namespace

// CIE 15 CIELAB -> XYZ for the D65 white (2 degree observer) X 95.047, Y 100, Z 108.883, with the
// linear segment below (6/29)^3 = 0.008856.
TXYZ TColors::LABToXYZ(const TLAB& lab) {
  const double fy = (lab.L + 16) / 116;
  const double fx = fy + lab.a / 500;
  const double fz = fy - lab.b / 200;
  auto relative = [](double f) {
    const double cube = f * f * f;
    return cube <= 0.008856 ? (f - 16.0 / 116.0) / 7.787 : cube;
  };
  return {relative(fx) * 95.047, relative(fy) * 100.0, relative(fz) * 108.883};
}

// CIE 15 XYZ -> CIELAB against the D50 white (2 degree observer) X 96.43, Y 100, Z 82.52, cube
// roots throughout (no linear segment near black). `decimals` is a RoundTo digit.
TLAB TColors::XYZToLAB(const TXYZ& xyz, int decimals) {
  const double fy = std::cbrt(xyz.Y / 100);
  const double fx = std::cbrt(xyz.X / 96.43);
  const double fz = std::cbrt(xyz.Z / 82.52);
  return {RoundTo(116 * fy - 16, decimals), RoundTo(500 * (fx - fy), decimals),
          RoundTo(200 * (fy - fz), decimals)};
}

// IEC 61966-2-1 sRGB from D65 XYZ (Y = 100 for white): linear matrix, then the sRGB transfer
// curve, 8 bits per channel.
TRGB TColors::XYZToRGB(const TXYZ& xyz) {
  const double r = (3.2406 * xyz.X - 1.5372 * xyz.Y - 0.4986 * xyz.Z) / 100;
  const double g = (-0.9689 * xyz.X + 1.8758 * xyz.Y + 0.0415 * xyz.Z) / 100;
  const double b = (0.0557 * xyz.X - 0.2040 * xyz.Y + 1.0570 * xyz.Z) / 100;
  auto encode = [](double v) {
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return ToByte(v * 255);
  };
  return {encode(r), encode(g), encode(b)};
}

// CIE 15 CIELAB -> LCh(ab): C = sqrt(a^2 + b^2), h = atan2(b, a) in degrees, 0 <= h < 360.
TLCH TColors::LABToLCh(const TLAB& lab) {
  double hue = std::atan2(lab.b, lab.a) * kDegreesPerRadian;
  if (hue < 0) hue += 360;
  hue = RoundDecimals(hue, 2);
  // Rounding a hue just below 360 degrees would give 360: that is 0.
  if (hue >= 360) hue = 0;
  return {lab.L, RoundDecimals(std::hypot(lab.a, lab.b), 2), hue};
}

// CIE 15 LCh(ab) -> CIELAB, hue in degrees.
TLAB TColors::LChToLAB(const TLCH& lch) {
  const double radians = lch.h / kDegreesPerRadian;
  return {lch.L, RoundDecimals(lch.C * std::cos(radians), 2),
          RoundDecimals(lch.C * std::sin(radians), 2)};
}

// A display colour from densities: each density relative to the target density (capped at 1)
// taken as the ink's coverage, black darkening all three channels.
TRGB TColors::CMYKToRGB(const TCMYK& cmyk, double targetDensity) {
  auto coverage = [&](double density) {
    const double ratio = density / targetDensity;
    if (std::isnan(ratio)) return 0.0;
    return std::min(ratio, 1.0);
  };
  const double c = coverage(cmyk.C), m = coverage(cmyk.M), y = coverage(cmyk.Y);
  const double k = coverage(cmyk.K);
  return {ToByte(255 * (1 - c) * (1 - k)), ToByte(255 * (1 - m) * (1 - k)),
          ToByte(255 * (1 - y) * (1 - k))};
}

}  // namespace qx
