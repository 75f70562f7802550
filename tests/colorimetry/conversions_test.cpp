// Colour space conversions: reference values, "{}" cases, range checks and round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "spectrel_internal.h"
#include "test_support.h"

namespace {

using spectrel_test::Error;
using spectrel_test::LabText;
using spectrel_test::Text;

// Builds an XYZ argument with %.17g, so each double is written with enough digits to read back as
// the same value. The 160-byte buffer holds three such numbers plus the fixed text.
std::string XyzText(double x, double y, double z) {
  char buf[160];
  std::snprintf(buf, sizeof buf, R"({"type":"XYZ","X":%.17g,"Y":%.17g,"Z":%.17g})", x, y, z);
  return buf;
}

// Reads the three numbers of a result object such as {"type":"LCh","L":..,"C":..,"h":..}.
void ReadTriple(const std::string& text, double v[3]) {
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    pos = text.find(':', text.find(',', pos)) + 1;
    v[i] = std::stod(text.substr(pos));
  }
}

// The white given here must be the one the export divides by. a = b = 0 needs X/Xn, Y/Yn and Z/Zn
// to be equal, and L = 100 needs Y/Yn = 1.
TEST(Conversions, XyzToLab) {
  EXPECT_EQ(Text(Spectrel_XYZToLab(XyzText(96.43, 100, 82.52).c_str())),
            R"({"type":"lab","L":100.00,"a":0.00,"b":0.00})");
  // An all-zero XYZ answers the empty object rather than a black Lab.
  EXPECT_EQ(Text(Spectrel_XYZToLab(XyzText(0, 0, 0).c_str())), "{}");
  // Y 18.42: fy = 0.56893, L = 49.996; pure cube roots even near black.
  EXPECT_EQ(Text(Spectrel_XYZToLab(XyzText(17.7626, 18.42, 15.2).c_str())),
            R"({"type":"lab","L":50.00,"a":0.00,"b":0.00})");
  // No linear segment is used: Y/Yn = 0.001, its cube root is 0.1, and L = 116 * 0.1 - 16 = -4.4.
  // X = 0 gives a = 500 * (0 - 0.1) = -50, and Z = 0 gives b = 200 * (0.1 - 0) = 20.
  EXPECT_EQ(Text(Spectrel_XYZToLab(XyzText(0, 0.1, 0).c_str())),
            R"({"type":"lab","L":-4.40,"a":-50.00,"b":20.00})");
}

// Each case also breaks a later limit, so the reason shows the check order X, then Y, then Z. In
// the second case X is -1 while Y and Z are 200, and only X is named.
TEST(Conversions, XyzRangeChecksInOrder) {
  struct Case {
    std::string xyz, reason;
  } cases[] = {
      {XyzText(100.01, 0, 0), "OUT_OF_RANGE_X_PARAM1"},
      {XyzText(-1, 200, 200), "OUT_OF_RANGE_X_PARAM1"},
      {XyzText(50, 100.5, 200), "OUT_OF_RANGE_Y_PARAM1"},
      {XyzText(50, 50, -0.1), "OUT_OF_RANGE_Z_PARAM1"},
  };
  // Both exports give the same reasons in the same order.
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Spectrel_XYZToLab(c.xyz.c_str())), Error(c.reason)) << c.xyz;
    EXPECT_EQ(Text(Spectrel_XYZToRGB(c.xyz.c_str())), Error(c.reason)) << c.xyz;
  }
  // The upper limit of Z differs by export. XYZToLab rejects 100.5, while XYZToRGB accepts the
  // 108.883 of the white below and rejects 108.9.
  EXPECT_EQ(Text(Spectrel_XYZToLab(XyzText(50, 50, 100.5).c_str())),
            Error("OUT_OF_RANGE_Z_PARAM1"));
  EXPECT_EQ(Text(Spectrel_XYZToRGB(XyzText(50, 50, 108.9).c_str())),
            Error("OUT_OF_RANGE_Z_PARAM1"));
}

TEST(Conversions, XyzToRgb) {
  // The D65 white through the Adobe RGB (1998) matrix as written: B = 0.99976 * 255.
  EXPECT_EQ(Text(Spectrel_XYZToRGB(XyzText(95.047, 100, 108.883).c_str())),
            R"({"type":"rgb","R":255.00,"G":255.00,"B":254.94})");
  // Black answers the empty object here too.
  EXPECT_EQ(Text(Spectrel_XYZToRGB(XyzText(0, 0, 0).c_str())), "{}");
  // Linear, no gamma; negatives become 0.
  EXPECT_EQ(Text(Spectrel_XYZToRGB(XyzText(0, 10, 0).c_str())),
            R"({"type":"rgb","R":0.00,"G":47.84,"B":0.00})");
}

TEST(Conversions, LabToXyzD65) {
  // This input answers the empty object, not an XYZ.
  EXPECT_EQ(Text(Spectrel_LabToXYZ(LabText(50, 0, 20).c_str())), "{}");
  // L 50, a 10, b 10 (CIE 15, D65): fy 0.568966, fx 0.588966, fz 0.518966.
  EXPECT_EQ(Text(Spectrel_LabToXYZ(LabText(50, 10, 10).c_str())),
            R"({"type":"XYZ","X":19.42,"Y":18.42,"Z":15.22})");
  // L below 7.9996248 uses the linear branch: Y = 100 * 5 / 903.3.
  EXPECT_EQ(Text(Spectrel_LabToXYZ(LabText(5, 1, 0).c_str())),
            R"({"type":"XYZ","X":0.55,"Y":0.55,"Z":0.60})");
  // An L above 100 is rejected.
  EXPECT_EQ(Text(Spectrel_LabToXYZ(LabText(100.5, 1, 0).c_str())), Error("OUT_OF_RANGE_L_PARAM1"));
}

// The radian form ignores the quadrant. (-10, 10) gives C = sqrt(200) = 14.14 and h = atan(10 /
// -10) = -0.79, not 2.36.
TEST(Conversions, LabToLch) {
  EXPECT_EQ(Text(Spectrel_LabToLCh(LabText(50, 0, 20).c_str())), "{}");
  EXPECT_EQ(Text(Spectrel_LabToLChDeg(LabText(50, 0, 20).c_str())), "{}");
  EXPECT_EQ(Text(Spectrel_LabToLCh(LabText(50, -10, 10).c_str())),
            R"({"type":"LCh","L":50.00,"C":14.14,"h":-0.79})");
  struct Case {
    double a, b;
    const char* hue;
  } cases[] = {{10, 0, "0.00"},     {-10, 0, "180.00"}, {0.01, -10, "270.06"},
               {-10, 10, "135.00"}, {-3, -4, "233.13"}, {3, 4, "53.13"}};
  // The degree form lands in [0, 360). (-3, -4) gives atan2 = -126.87, plus 360 = 233.13. (0.01,
  // -10) gives -89.94 + 360 = 270.06.
  for (const Case& c : cases) {
    const std::string r = Text(Spectrel_LabToLChDeg(LabText(40, c.a, c.b).c_str()));
    // Matching the closing brace checks that h is the last member and is written to exactly two
    // decimals.
    EXPECT_NE(r.find(std::string("\"h\":") + c.hue + "}"), std::string::npos) << r;
  }
  // An object without "type" is still read as Lab. A b below -128 is rejected.
  EXPECT_EQ(Text(Spectrel_LabToLChDeg(R"({"L":50,"a":1,"b":-128.5})")),
            Error("OUT_OF_RANGE_b_PARAM1"));
}

// The grids step by values exact in binary, so the loops' counts are exact.
// NOLINTBEGIN(cert-flp30-c,clang-analyzer-security.FloatLoopCounter)
TEST(Conversions, LchRoundTripOverAGrid) {
  // a and b each run -125, -115, ... 125, which is 26 values. a is never 0, so b / a below is
  // always defined.
  for (double a = -125; a <= 125; a += 10) {
    for (double b = -125; b <= 125; b += 10) {
      double deg[3], rad[3];
      ReadTriple(Text(Spectrel_LabToLChDeg(LabText(60, a, b).c_str())), deg);
      ReadTriple(Text(Spectrel_LabToLCh(LabText(60, a, b).c_str())), rad);
      // The hue is printed in degrees. C and h rebuild a and b, and the tolerance grows with C
      // because both values are printed to two decimals.
      const double h = deg[2] * std::numbers::pi / 180.0;
      EXPECT_NEAR(deg[1] * std::cos(h), a, 0.01 + 1e-4 * deg[1]) << a << " " << b;
      EXPECT_NEAR(deg[1] * std::sin(h), b, 0.01 + 1e-4 * deg[1]) << a << " " << b;
      EXPECT_GE(deg[2], 0.0);
      EXPECT_LT(deg[2], 360.0);
      // Radians without quadrant: the same hue up to a half turn.
      EXPECT_NEAR(std::tan(rad[2]), b / a, 0.01 * (1 + std::fabs(b / a)) * (1 + std::fabs(b / a)));
    }
  }
}

TEST(Conversions, LabXyzRoundTripOverAGrid) {
  const spectrel::Xyz whites[] = {spectrel::kWhiteD65, spectrel::kWhiteToneValue,
                                  spectrel::kWhiteSubstrate};
  int checked = 0;
  // There are 41 values of L and 33 each of a and b, which makes 44 649 grid points per white.
  for (double L = 0; L <= 100; L += 2.5) {
    for (double a = -128; a <= 128; a += 8) {
      for (double b = -128; b <= 128; b += 8) {
        const spectrel::Lab lab{L, a, b};
        // These are the forward f values that the inverse forms must reproduce, and they decide
        // which branch a point falls in.
        const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
        for (const auto& w : whites) {
          // Every form is the exact inverse of the cube roots above the linear segment.
          if (std::min({fx, fy, fz}) > 0.2069 && L > 8) {
            for (const auto& xyz :
                 {spectrel::XyzFromLabCie(lab, w), spectrel::XyzFromLabToneValue(lab, w),
                  spectrel::XyzFromLabSubstrate(lab, w)}) {
              // Reading back through the same white must recover L, a and b within 1e-9. Each form
              // that passes counts once.
              const spectrel::Lab back = spectrel::LabFromXyzCubeRoot(xyz, w);
              ASSERT_NEAR(back.L, L, 1e-9);
              ASSERT_NEAR(back.a, a, 1e-9);
              ASSERT_NEAR(back.b, b, 1e-9);
              ++checked;
            }
          }
          // Below it, the linear branches continue the curve without a jump (CIE 15 form).
          const spectrel::Xyz cie = spectrel::XyzFromLabToneValue(lab, w);
          const spectrel::Xyz sub = spectrel::XyzFromLabSubstrate(lab, w);
          // At every grid point, on both sides of the segment, the two forms may differ by at most
          // 0.2 % of the white's component.
          EXPECT_NEAR(cie.X, sub.X, 2e-3 * w.X);
          EXPECT_NEAR(cie.Y, sub.Y, 2e-3 * w.Y);
          EXPECT_NEAR(cie.Z, sub.Z, 2e-3 * w.Z);
        }
      }
    }
  }
  // Fails if the branch condition skipped nearly the whole grid, which would let the loop pass
  // without checking anything.
  EXPECT_GT(checked, 1000);
}
// NOLINTEND(cert-flp30-c,clang-analyzer-security.FloatLoopCounter)

}  // namespace
