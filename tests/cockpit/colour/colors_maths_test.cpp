#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "colour/colors.h"

namespace qx::test {

namespace {
TRemission Flat(double reflectance) {
  return TRemission(31, reflectance);
}
}  // namespace

TEST(Densities, DominantAndMaximumSeparation) {
  const TCMYK tie{1.2, 1.2, 0.9, 1.1};
  EXPECT_EQ(TColors::DominantDensity(tie), (TDominantDensity{1.2, "C"}));
  EXPECT_EQ(TColors::MaxDensity(tie), "C");
  EXPECT_EQ(TColors::MaxDensity(TCMYK{1, 1, 1, 1}), "K");
  EXPECT_EQ(TColors::DominantDensity(TCMYK{0, 0, 0, 0}), (TDominantDensity{0, ""}));
  EXPECT_EQ(TColors::DominantDensity(TCMYK{-1, 0.2, 0, 0.3}), (TDominantDensity{0.3, "K"}));
  EXPECT_EQ(TColors::SpectralDensityFromChannel(TCMYK{1, 2, 3, 4}, "Y"), 3);
  EXPECT_EQ(TColors::SpectralDensityFromChannel(TCMYK{1, 2, 3, 4}, "V"), 4);
}

TEST(Densities, WeightedFilterDensities) {
  // A flat reflectance of 10 % reads density 1 through every filter of both statuses.
  for (int status : {0, 1})
    for (int filter = 0; filter < 4; ++filter)
      EXPECT_NEAR(TColors::SpectrumToDensity(Flat(0.1), status, filter), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(TColors::weightingDensity(0, 1, 20), 1.0);  // red filter peaks at 600 nm
  EXPECT_DOUBLE_EQ(TColors::weightingDensity(1, 3, 6), 1.0);   // status T blue peaks at 460 nm
  EXPECT_DOUBLE_EQ(TColors::weightingDensity(0, 3, 4), 1.0);   // status E blue peaks at 440 nm
  EXPECT_EQ(TColors::weightingDensity(2, 0, 0), 0);
  EXPECT_EQ(TColors::SpectrumToDensity(Flat(0), 0, 0), 0);  // nothing reflected: 0, not infinity
  EXPECT_EQ(TColors::SpectrumToDensity({}, 0, 0), 0);
  // A yellow ink absorbs blue: only the blue filter sees it.
  TRemission yellow = Flat(0.85);
  for (int i = 0; i < 12; ++i)
    yellow[static_cast<std::size_t>(i)] = 0.05;
  EXPECT_GT(TColors::SpectrumToDensity(yellow, 0, 3), 1.0);
  EXPECT_LT(TColors::SpectrumToDensity(yellow, 0, 1), 0.1);
}

TEST(Densities, SpectralDensityAtTheAbsorptionPeak) {
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(Flat(0.01)), 2.0);
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(Flat(0)), 4.0);  // floored at 0.0001
  // A single dark wavelength at the long end: the window is cut at 700 nm and renormalised.
  TRemission edge = Flat(1.0);
  edge[30] = 0.001;
  const double weights = 1.0 + 0.93239 + 0.75578 + 0.53259 + 0.32628 + 0.17377 + 0.08046 + 0.03239 +
                         0.01133 + 0.00345 + 0.00091;
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(edge), std::round(3.0 / weights * 100) / 100);
  EXPECT_EQ(TColors::SpectrumToSpectralDensity(TRemission(30, 0.1)), 0);  // too short
  TRemission longer = Flat(0.1);
  longer.push_back(0.00001);  // a 32nd value is not looked at
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(longer), 1.0);
  TRemission broken = Flat(0.1);
  broken[3] = std::nan("");
  EXPECT_EQ(TColors::SpectrumToSpectralDensity(broken), 0);
}

TEST(Conversions, LabXyzRgb) {
  const TXYZ white = TColors::LABToXYZ({100, 0, 0});
  EXPECT_NEAR(white.X, 95.047, 1e-9);
  EXPECT_NEAR(white.Y, 100, 1e-9);
  EXPECT_NEAR(white.Z, 108.883, 1e-9);
  EXPECT_EQ(TColors::XYZToRGB(white), (TRGB{255, 255, 255}));
  EXPECT_EQ(TColors::XYZToRGB({0, 0, 0}), (TRGB{0, 0, 0}));
  EXPECT_EQ(TColors::XYZToRGB(TColors::LABToXYZ({0, 0, 0})), (TRGB{0, 0, 0}));
  // Linear segment below L* = 8: L 4 gives Y = 4 / 903.3 * 100.
  EXPECT_NEAR(TColors::LABToXYZ({4, 0, 0}).Y, 0.4428, 1e-3);
  // A cyan solid (ISO Coated v2: L 55 a -37 b -50) is a clear blue-green on screen.
  const TRGB cyan = TColors::XYZToRGB(TColors::LABToXYZ({55, -37, -50}));
  EXPECT_EQ(cyan.R, 0);
  EXPECT_EQ(cyan.G, 152);  // independently computed: 151.6 and 218.4
  EXPECT_EQ(cyan.B, 218);
  // Out of gamut and not a number are clipped.
  EXPECT_EQ(TColors::XYZToRGB({500, 500, 500}), (TRGB{255, 255, 255}));
  EXPECT_EQ(TColors::XYZToRGB({std::nan(""), 0, 0}).R, 0);
  // XYZ -> Lab against the D50 white 96.43/100/82.52.
  EXPECT_EQ(TColors::XYZToLAB({96.43, 100, 82.52}, -2), (TLAB{100, 0, 0}));
  EXPECT_EQ(TColors::XYZToLAB({20, 18.42, 10}, -2).L, 50.0);
}

TEST(Conversions, LChHueInDegrees) {
  EXPECT_EQ(TColors::LABToLCh({50, 0, 0}), (TLCH{50, 0, 0}));
  EXPECT_EQ(TColors::LABToLCh({50, -1, 0}), (TLCH{50, 1, 180}));
  EXPECT_EQ(TColors::LABToLCh({50, 3, -4}).h, 306.87);
  EXPECT_EQ(TColors::LABToLCh({50, 1, -1e-9}).h, 0);  // 359.99999... rounds to 360, which is 0
  // NOLINTNEXTLINE(cert-flp30-c,clang-analyzer-security.FloatLoopCounter): 7.5 is exact
  for (double h = 0; h < 360; h += 7.5) {
    const TLAB lab = TColors::LChToLAB({60, 40, h});
    const TLCH back = TColors::LABToLCh(lab);
    EXPECT_NEAR(back.C, 40, 0.011) << h;
    EXPECT_NEAR(back.h, h, 0.03) << h;
  }
}

TEST(Conversions, DensitiesToScreenColour) {
  EXPECT_EQ(TColors::CMYKToRGB({1.4, 0, 0, 0}, 1.4), (TRGB{0, 255, 255}));
  EXPECT_EQ(TColors::CMYKToRGB({2.8, 0.7, 0, 0}, 1.4), (TRGB{0, 128, 255}));  // capped at 1
  EXPECT_EQ(TColors::CMYKToRGB({0, 0, 0, 0.7}, 1.4), (TRGB{128, 128, 128}));
  // A density below paper gives no colour brighter than white; a zero target no garbage.
  EXPECT_EQ(TColors::CMYKToRGB({-0.1, 0, 0, 0}, 1.4), (TRGB{255, 255, 255}));
  EXPECT_EQ(TColors::CMYKToRGB({0, 0, 0, 0}, 0), (TRGB{255, 255, 255}));
}

TEST(Differences, FormulasAndLibraryAnswers) {
  // CIEDE2000 test pair 1 of Sharma, Wu and Dalal (2005): 2.0425.
  const TLAB m{50, 2.6772, -79.7751}, r{50, 0, -82.7485};
  EXPECT_DOUBLE_EQ(TColors::DeltaE2000(m, r), 2.04);
  EXPECT_DOUBLE_EQ(TColors::DeltaE(m, r, "CIE 2000", -2), 2.04);
  EXPECT_DOUBLE_EQ(TColors::DeltaE76(TLAB{50, 1, 2}, TLAB{52, 4, 2.5}, -2), 3.64);  // sqrt(13.25)
  EXPECT_DOUBLE_EQ(TColors::DeltaE76(TLAB{50, 1, 2}, TLAB{52, 4, 2.5}, -1), 3.6);
  EXPECT_DOUBLE_EQ(TColors::DeltaE(TLAB{50, 1, 2}, TLAB{52, 4, 2.5}, "CIE L*a*b*", -2), 3.64);
  // An unknown formula name falls back to CIE76.
  EXPECT_DOUBLE_EQ(TColors::DeltaE(TLAB{50, 1, 2}, TLAB{52, 4, 2.5}, "CIELAB", -2), 3.64);
  const double cie94 = TColors::DeltaE94(m, r);
  EXPECT_GT(cie94, 1.0);
  EXPECT_LT(cie94, TColors::DeltaE76(m, r, -2));
  EXPECT_DOUBLE_EQ(TColors::DeltaE(m, r, "CIE 94", -2), cie94);
  const TLAB m2{50, 20, 30}, r2{52, 22, 27};
  EXPECT_DOUBLE_EQ(TColors::DeltaE(m2, r2, "CMC", -2), TColors::DeltaE_CMC(m2, r2, 1, 2));
  EXPECT_GT(TColors::DeltaE_CMC(m2, r2, 1, 2), 0);
  // The library rejects L 120: its error object reads as 0, not as the CIE76 fallback.
  EXPECT_EQ(TColors::DeltaE(TLAB{120, 0, 0}, TLAB{50, 0, 0}, "CIE 2000", -2), 0);
  EXPECT_EQ(TColors::DeltaE2000(TLAB{std::nan(""), 0, 0}, r), 0);
  EXPECT_EQ(TColors::DeltaE2000(m, m), 0);
}

// The 34 CIEDE2000 test pairs of Sharma, Wu and Dalal (2005), tests/data/ciede2000_sharma.csv,
// through the cockpit's binding to libspectrel (which answers two decimals).
TEST(Differences, Ciede2000ReferencePairsThroughTheLibrary) {
  std::ifstream csv(std::string(QX_TEST_DATA_DIR) + "/ciede2000_sharma.csv");
  ASSERT_TRUE(csv) << "tests/data/ciede2000_sharma.csv";
  std::string line;
  std::getline(csv, line);  // heading
  int pairs = 0;
  while (std::getline(csv, line)) {
    std::vector<double> v;
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');)
      v.push_back(std::stod(field));
    ASSERT_GE(v.size(), 8u);
    const TLAB first{v[1], v[2], v[3]}, second{v[4], v[5], v[6]};
    EXPECT_NEAR(TColors::DeltaE2000(first, second), v[7], 0.005 + 1e-9) << "pair " << v[0];
    EXPECT_NEAR(TColors::DeltaE(first, second, "CIE 2000", -2), v[7], 0.005 + 1e-9);
    ++pairs;
  }
  EXPECT_EQ(pairs, 34);
}

TEST(Differences, ChromaticAndHueDifferences) {
  EXPECT_DOUBLE_EQ(TColors::DeltaAB(0, 0, 3, 4), 5.0);
  EXPECT_DOUBLE_EQ(TColors::DeltaAB(1, 1, 1.25, 1), 0.2);  // 0.25 -> 0.2 (half to even)
  // Same chroma, opposite hue: dH is the full distance.
  EXPECT_DOUBLE_EQ(TColors::DeltaH(10, 0.01, -10, 0.01), 20.0);
  // Same hue, other chroma: dH 0.
  EXPECT_DOUBLE_EQ(TColors::DeltaH(3, 4, 6, 8), 0.0);
  // A target a of 0 counts as 0.01.
  EXPECT_NEAR(TColors::DeltaH(0, 5, 0, 5), 0.01, 1e-12);
}

TEST(GrayBalance, PositionsAndPaperShare) {
  EXPECT_DOUBLE_EQ(TColors::AdjustABForGrayBalance(-4, 25), -3);
  EXPECT_EQ(TColors::GetGrayPositionFromScreen("50 40 40 0", ' '), 50);
  EXPECT_EQ(TColors::GetGrayPositionFromScreen("0 0 0", ' '), 0);
  EXPECT_EQ(TColors::GetGrayPositionFromScreen("x;0;25", ';'), 25);
  EXPECT_EQ(TColors::GetTVIPositionFromScreen("40 0 70 0", ' '), 70);
  EXPECT_EQ(TColors::GetTVIPositionFromScreen("0", ' '), 0);
}

TEST(GrayBalance, NeutralPrintDensityCurve) {
  const JsonValue k = TColors::G7NPDC(TNDPC::ndpcK, 0.1, 1.7);
  ASSERT_EQ(k.size(), 21u);
  EXPECT_EQ(k[0], 0);
  EXPECT_DOUBLE_EQ(k[1].get<double>(), 0.04);
  EXPECT_DOUBLE_EQ(k[10].get<double>(), 0.49);
  EXPECT_DOUBLE_EQ(k[19].get<double>(), 1.41);
  EXPECT_DOUBLE_EQ(k[20].get<double>(), 1.7);
  const JsonValue cmy = TColors::G7NPDC(TNDPC::ndpcCMY, 0.1, 1.4);
  ASSERT_EQ(cmy.size(), 21u);
  EXPECT_DOUBLE_EQ(cmy[1].get<double>(), 0.05);
  EXPECT_DOUBLE_EQ(cmy[10].get<double>(), 0.54);
  EXPECT_DOUBLE_EQ(cmy[19].get<double>(), 1.23);
  EXPECT_DOUBLE_EQ(cmy[20].get<double>(), 1.4);
  for (std::size_t i = 2; i < 20; ++i)
    EXPECT_GE(cmy[i].get<double>(), cmy[i - 1].get<double>()) << i;
  // The last entry is the solid rounded to thousandths first, then to hundredths, like the curve.
  struct TSolid {
    double raw, last;
  } solids[] = {{1.4146, 1.42}, {1.4144, 1.41}, {1.7, 1.7}};
  for (const auto& s : solids)
    EXPECT_DOUBLE_EQ(TColors::G7NPDC(TNDPC::ndpcK, 0.1, s.raw)[20].get<double>(), s.last) << s.raw;
  // A solid lighter than the paper has no sound curve: finite numbers still, no NaN in the JSON.
  const JsonValue odd = TColors::G7NPDC(TNDPC::ndpcK, 1.5, 0.1);
  for (const auto& v : odd)
    EXPECT_TRUE(v.is_number()) << PrintJson(odd);
}

}  // namespace qx::test
