// Conversions between CIELAB, LCh, XYZ and RGB. XYZ is on the scale where the white has Y = 100;
// each conversion names its own white point.
#include <algorithm>
#include <cmath>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

Xyz ReadXyz(JsonValue object) {
  return {object.Member("X").Number(), object.Member("Y").Number(), object.Member("Z").Number()};
}

// X, Y and Z in 0..100; `max_z` lifts the bound of Z where the white itself lies above 100.
const char* CheckXyz(const Xyz& xyz, double max_z = 100.0) {
  if (!(xyz.X >= 0.0 && xyz.X <= 100.0)) return "OUT_OF_RANGE_X_PARAM1";
  if (!(xyz.Y >= 0.0 && xyz.Y <= 100.0)) return "OUT_OF_RANGE_Y_PARAM1";
  if (!(xyz.Z >= 0.0 && xyz.Z <= max_z)) return "OUT_OF_RANGE_Z_PARAM1";
  return nullptr;
}

}  // namespace

// CIE 15 XYZ to CIELAB with pure cube roots (no linear segment near black). The real cube root
// keeps negative inputs (from a correction) finite.
Lab LabFromXyzCubeRoot(const Xyz& xyz, const Xyz& white) {
  const double fx = std::cbrt(xyz.X / white.X);
  const double fy = std::cbrt(xyz.Y / white.Y);
  const double fz = std::cbrt(xyz.Z / white.Z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// CIE 15 CIELAB to XYZ, epsilon 0.008856, kappa 903.3 (slope 7.787 on the linear branches of X
// and Z).
Xyz XyzFromLabCie(const Lab& lab, const Xyz& white) {
  const double fy = (lab.L + 16.0) / 116.0;
  const double fx = fy + lab.a / 500.0;
  const double fz = fy - lab.b / 200.0;
  const double fx3 = fx * fx * fx, fz3 = fz * fz * fz;
  const double xr = fx3 > 0.008856 ? fx3 : (fx - 16.0 / 116.0) / 7.787;
  const double yr = lab.L <= 7.9996248 ? lab.L / 903.3 : fy * fy * fy;
  const double zr = fz3 > 0.008856 ? fz3 : (fz - 16.0 / 116.0) / 7.787;
  return {white.X * xr, white.Y * yr, white.Z * zr};
}

// CIE 15 CIELAB to XYZ with the linear branches written as (116 f - 16) / kappa.
Xyz XyzFromLabToneValue(const Lab& lab, const Xyz& white) {
  const double fy = (lab.L + 16.0) / 116.0;
  const double fx = fy + lab.a / 500.0;
  const double fz = fy - lab.b / 200.0;
  const double fx3 = fx * fx * fx, fz3 = fz * fz * fz;
  const double xr = fx3 > 0.008856 ? fx3 : (116.0 * fx - 16.0) / 903.3;
  const double yr = lab.L <= 7.9996248 ? lab.L / 903.3 : fy * fy * fy;
  const double zr = fz3 > 0.008856 ? fz3 : (116.0 * fz - 16.0) / 903.3;
  return {white.X * xr, white.Y * yr, white.Z * zr};
}

// CIE 15 CIELAB to XYZ with the threshold on f (6/29 = 0.206893) and the slope 3 (6/29)^2.
Xyz XyzFromLabSubstrate(const Lab& lab, const Xyz& white) {
  auto inverse = [](double f) {
    return f > 0.206893 ? f * f * f : (f - 16.0 / 116.0) * 0.12841421288508212;
  };
  const double fy = (lab.L + 16.0) / 116.0;
  return {white.X * inverse(fy + lab.a / 500.0), white.Y * inverse(fy),
          white.Z * inverse(fy - lab.b / 200.0)};
}

void XyzToLabExport(const char* text, std::string& out) {
  const JsonDocument doc(text, Argument{1});
  const Xyz xyz = ReadXyz(doc.Root());
  if (const char* reason = CheckXyz(xyz)) return AppendError(out, reason);
  if (xyz.X == 0.0 && xyz.Y == 0.0 && xyz.Z == 0.0) {
    out.append("{}");
    return;
  }
  const Lab lab = LabFromXyzCubeRoot(xyz, kWhiteXyzToLab);
  AppendTriple(out, "lab", "L", lab.L, "a", lab.a, "b", lab.b);
}

namespace {
// The CIELAB colour of `text` for a conversion; false when the answer is written already: the
// error of a colour out of range, or "{}" for a = 0 (the conversions' long-standing answer).
bool ReadLabToConvert(const char* text, Lab& lab, std::string& out) {
  const JsonDocument doc(text, Argument{1});
  lab = ReadLab(doc.Root());
  if (const char* reason = CheckLab(lab, 1)) {
    AppendError(out, reason);
    return false;
  }
  if (lab.a == 0.0) {
    out.append("{}");
    return false;
  }
  return true;
}
}  // namespace

void LabToXyzExport(const char* text, std::string& out) {
  Lab lab;
  if (!ReadLabToConvert(text, lab, out)) return;
  const Xyz xyz = XyzFromLabCie(lab, kWhiteD65);
  AppendTriple(out, "XYZ", "X", xyz.X, "Y", xyz.Y, "Z", xyz.Z);
}

// CIELAB to LCh: C = sqrt(a^2 + b^2); hue in radians as arctan(b / a) (-pi/2..pi/2, no
// quadrant), or in degrees 0..360 from atan2.
void LabToLchExport(const char* text, bool degrees, std::string& out) {
  Lab lab;
  if (!ReadLabToConvert(text, lab, out)) return;
  const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
  double hue = 0.0;
  if (degrees) {
    constexpr double kPi = 3.14159265395;  // the historical constant of this conversion
    hue = std::atan2(lab.b, lab.a) * 180.0 / kPi;
    if (hue < 0.0) hue += 360.0;
  } else {
    hue = std::atan(lab.b / lab.a);
  }
  AppendTriple(out, "LCh", "L", lab.L, "C", chroma, "h", hue);
}

// XYZ to linear Adobe RGB (1998) (D65 primaries matrix), no gamma, scaled to 0..255. The matrix
// is relative to D65, so Z is accepted up to the D65 white's 108.883.
void XyzToRgbExport(const char* text, std::string& out) {
  const JsonDocument doc(text, Argument{1});
  const Xyz xyz = ReadXyz(doc.Root());
  if (const char* reason = CheckXyz(xyz, kWhiteD65.Z)) return AppendError(out, reason);
  const double x = xyz.X * 0.01, y = xyz.Y * 0.01, z = xyz.Z * 0.01;
  const double r = 2.04159 * x - 0.56501 * y - 0.34473 * z;
  const double g = -0.96924 * x + 1.87597 * y + 0.04156 * z;
  const double b = 0.01344 * x - 0.11836 * y + 1.01517 * z;
  if (r == 0.0 && g == 0.0 && b == 0.0) {
    out.append("{}");
    return;
  }
  auto scale = [](double v) { return std::clamp(v * 255.0, 0.0, 255.0); };
  AppendTriple(out, "rgb", "R", scale(r), "G", scale(g), "B", scale(b));
}

}  // namespace spectrel
