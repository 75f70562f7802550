// Best match, expected colour difference, key assignment and substrate-corrected aims.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectrel_internal.h"
#include "test_support.h"

namespace {

using spectrel_test::Error;
using spectrel_test::Fixed2;
using spectrel_test::FlatSpectrum;
using spectrel_test::LabText;
using spectrel_test::SpectrumText;
using spectrel_test::Text;

// A magenta-like solid on a slightly blue-white paper.
std::vector<double> Paper() {
  // 31 samples from 0.80 rising by 0.003 each to 0.89 at the last.
  std::vector<double> p(31);
  for (int i = 0; i < 31; ++i)
    p[static_cast<std::size_t>(i)] = 0.80 + 0.003 * i;
  return p;
}
std::vector<double> Solid() {
  // Samples 6 to 19 keep 6% of the paper's reflectance; all others equal the paper.
  std::vector<double> s = Paper();
  for (int i = 6; i < 20; ++i)
    s[static_cast<std::size_t>(i)] *= 0.06;
  return s;
}

// Scales film thickness by raising the solid-to-paper ratio to the power x: x = 1 gives the solid,
// x = 0 the paper. For example, at sample 6 the ratio is 0.06, so x = 2 gives 0.0036 before
// multiplying by the paper. With relative, the ratio alone is returned.
spectrel::Spectrum Simulated(double x, bool relative) {
  const auto p = Paper(), s = Solid();
  spectrel::Spectrum out;
  for (int i = 0; i < 31; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const double r = std::pow(s[k] / p[k], x);
    out[k] = relative ? r : p[k] * r;
  }
  return out;
}

// Uses illuminant 3 and observer 2, the same as Call's defaults, so a target built here is
// matchable by the search.
spectrel::Lab LabOf(const spectrel::Spectrum& s) {
  return spectrel::LabFromXyzCubeRoot(spectrel::SpectrumToXyz(s, 3, 2), spectrel::kWhiteXyzToLab);
}

// Holds every argument of the three entry points with defaults, so each test changes only what it
// checks. The third argument is always "{}".
struct Call {
  int channel = 2, illuminant = 3, observer = 2, filter_set = 0;
  spectrel::Lab target;
  int relative = 0;
  std::string solid = SpectrumText(Solid()), paper = SpectrumText(Paper());
  std::string Density() const {
    return Text(Spectrel_BestMatch(solid.c_str(), paper.c_str(), "{}", channel, illuminant,
                                   observer, filter_set, target.L, target.a, target.b, relative));
  }
  double Real() const {
    return Spectrel_BestMatchDbl(solid.c_str(), paper.c_str(), "{}", channel, illuminant, observer,
                                 filter_set, target.L, target.a, target.b, relative);
  }
  std::string DeltaE() const {
    return Text(Spectrel_BM_Expected_DeltaE(solid.c_str(), paper.c_str(), "{}", channel, illuminant,
                                            observer, filter_set, target.L, target.a, target.b,
                                            relative));
  }
};

TEST(BestMatch, TargetEqualToTheSolidStopsOneStepAway) {
  Call call;
  // The target is the solid's own colour, yet the search reports a thickness one 0.001 step above
  // or below 1.
  call.target = LabOf(Simulated(1.0, false));
  const std::string got = call.Density();
  const std::string up = Fixed2(spectrel::ChannelDensity(Simulated(1.001, false), 0, 2));
  const std::string down = Fixed2(spectrel::ChannelDensity(Simulated(0.999, false), 0, 2));
  EXPECT_TRUE(got == up || got == down) << got;
  EXPECT_EQ(Fixed2(call.Real()), got);
  EXPECT_LT(std::stod(call.DeltaE()), 0.1);
  // Channel 4: the spectral density; relative to paper: the density of (solid / paper)^x.
  call.channel = 4;
  EXPECT_EQ(call.Density(), Fixed2(spectrel::SpectralDensity(Simulated(1.001, false))));
  call.channel = 2;
  call.relative = 1;
  EXPECT_EQ(call.Density(), Fixed2(spectrel::ChannelDensity(Simulated(1.001, true), 0, 2)));
}

TEST(BestMatch, FindsTheThicknessOfAThickerOrThinnerFilm) {
  for (double x : {0.6, 1.4}) {
    Call call;
    call.target = LabOf(Simulated(x, false));
    const double expected = spectrel::ChannelDensity(Simulated(x, false), 0, 2);
    // A film of 0.6 or 1.4 times the thickness must be found to within 0.01 density.
    EXPECT_NEAR(call.Real(), expected, 0.01) << x;
    // The search keeps the first thickness past the closest one: a step of 0.001 away.
    EXPECT_LT(std::stod(call.DeltaE()), 0.2) << x;
  }
}

TEST(BestMatch, ExhaustedSearchGivesZero) {
  Call call;
  call.solid = FlatSpectrum(0.5);
  call.paper = FlatSpectrum(0.9);
  // Below the lightness of any film up to 11 times the thickness (L > -16 by cube roots).
  call.target = {-50, 0, 0};
  // When no thickness reaches the target, both density forms give 0, while the expected colour
  // difference stays large.
  EXPECT_EQ(call.Density(), "0.00");
  EXPECT_EQ(call.Real(), 0.0);
  EXPECT_GT(std::stod(call.DeltaE()), 0.5);
}

TEST(BestMatch, ChecksInOrder) {
  struct Case {
    int channel, illuminant, observer, filter_set, relative;
    std::string solid, paper, reason;
  } cases[] = {
      {9, 9, 9, 9, 9, FlatSpectrum(0.5, 29), FlatSpectrum(0.5, 29),
       "JSON_OUT_OF_RANGE_ARRAY_PARAM1"},
      {9, 9, 9, 9, 9, FlatSpectrum(0.5), FlatSpectrum(0.5, 40), "JSON_OUT_OF_RANGE_ARRAY_PARAM2"},
      {9, 9, 9, 9, 9, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM5"},
      {9, 0, 9, 9, 9, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM6"},
      {9, 0, 10, 9, 9, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM7"},
      {5, 0, 10, 1, 9, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM4"},
      {-1, 0, 10, 1, 9, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM4"},
      {4, 0, 10, 1, 2, FlatSpectrum(0.5), FlatSpectrum(0.8), "OUT_OF_RANGE_PARAM11"},
  };
  for (const Case& c : cases) {
    Call call;
    call.channel = c.channel;
    call.illuminant = c.illuminant;
    call.observer = c.observer;
    call.filter_set = c.filter_set;
    call.relative = c.relative;
    call.solid = c.solid;
    call.paper = c.paper;
    // Both text forms report the same error, and the double form gives 0.0.
    EXPECT_EQ(call.Density(), Error(c.reason));
    EXPECT_EQ(call.DeltaE(), Error(c.reason));
    EXPECT_EQ(call.Real(), 0.0);
  }
}

TEST(BestMatch, PaperWithoutReflectanceStaysDefined) {
  // 30 entries: the 700 nm paper value is 0; the ratio there counts as 1.
  Call call;
  std::vector<double> p = Paper(), s = Solid();
  // Dropping the last sample of both gives 30 entries; the tolerance is 0.02, wider than
  // elsewhere.
  p.pop_back();
  s.pop_back();
  call.paper = SpectrumText(p);
  call.solid = SpectrumText(s);
  call.target = LabOf(Simulated(1.2, false));
  EXPECT_NEAR(call.Real(), spectrel::ChannelDensity(Simulated(1.2, false), 0, 2), 0.02);
  // A target that is not a number cannot be matched: 0.
  call.target = {std::nan(""), 0, 0};
  EXPECT_EQ(call.Density(), "0.00");
}

TEST(KeyAssignment, CentredBar) {
  // With 4, 30, 12 and 10, the 12 entries come in runs of three per key, 4 × 30 = 12 × 10. A last
  // argument of 1 reverses the order.
  EXPECT_EQ(Text(AddKeyToPatch(4, 30, 12, 10, 0)), "[1,1,1,2,2,2,3,3,3,4,4,4]");
  EXPECT_EQ(Text(AddKeyToPatch(4, 30, 12, 10, 1)), "[4,4,4,3,3,3,2,2,2,1,1,1]");
  EXPECT_EQ(Text(AddKeyToPatch(2, 10, 3, 10, 0)), "[0,1,2]");
  // Further left than the first key: negative numbers; right of the last key: 0.
  EXPECT_EQ(Text(AddKeyToPatch(1, 10, 5, 10, 0)), "[-1,0,1,0,0]");
  // A zero or negative patch count gives an empty list.
  EXPECT_EQ(Text(AddKeyToPatch(4, 30, 0, 10, 0)), "[]");
  EXPECT_EQ(Text(AddKeyToPatch(4, 30, -3, 10, 0)), "[]");
  EXPECT_EQ(Text(AddKeyToPatch(4, 0, 3, 10, 0)), "[0,0,0]");  // no key width: no key
}

TEST(KeyAssignment, ShiftedBar) {
  // With fifth argument 1 or 0 the numbering starts at key 1, and with 3 it starts at key 3. The
  // tenth entry lies past the bar and gets 0.
  EXPECT_EQ(Text(AddKeyToPatchShifted(3, 30, 10, 10, 1, 0)), "[1,1,1,2,2,2,3,3,3,0]");
  EXPECT_EQ(Text(AddKeyToPatchShifted(3, 30, 10, 10, 0, 0)), "[1,1,1,2,2,2,3,3,3,0]");
  EXPECT_EQ(Text(AddKeyToPatchShifted(5, 30, 6, 10, 3, 0)), "[3,3,3,4,4,4]");
  // Boundaries shifted left by a third of a key: one patch earlier.
  EXPECT_EQ(Text(AddKeyToPatchShifted(3, 30, 10, 10, 1, 1.0 / 3)), "[1,1,2,2,2,3,3,3,0,0]");
  EXPECT_EQ(Text(AddKeyToPatchShifted(3, 30, 0, 10, 1, 0)), "[]");
}

TEST(SubstrateCorrection, SamePaperKeepsTheAim) {
  const std::string aim = LabText(48, 74, -3), paper = LabText(95, 0, -2);
  const std::string r =
      Text(Spectrel_SubstrateCorrectedColAim(aim.c_str(), paper.c_str(), paper.c_str()));
  double v[3];
  std::size_t pos = 0;
  // Each value is read after the first colon that follows the next comma, which assumes the order
  // type, L, a, b.
  for (double& x : v) {
    pos = r.find(':', r.find(',', pos)) + 1;
    x = std::stod(r.substr(pos));
  }
  EXPECT_EQ(r.rfind(R"({"type":"Lab","L":)", 0), 0u) << r;
  EXPECT_NEAR(v[0], 48, 0.05);
  EXPECT_NEAR(v[1], 74, 0.05);
  EXPECT_NEAR(v[2], -3, 0.05);
  // A yellower real paper moves the aim towards yellow (b up), a darker one darkens it.
  const std::string yellower = Text(
      Spectrel_SubstrateCorrectedColAim(aim.c_str(), paper.c_str(), LabText(95, 0, 6).c_str()));
  pos = yellower.rfind(':') + 1;
  // Raising the real paper's b by 8 must raise the aim's b by more than 2.
  EXPECT_GT(std::stod(yellower.substr(pos)), -3 + 2);
  // Reference paper at the dark reference: no proportion, the aim is kept.
  const std::string dark = Text(
      Spectrel_SubstrateCorrectedColAim(aim.c_str(), LabText(10, 0, 0).c_str(), paper.c_str()));
  // A reference paper at L 10 must not produce NaN, and the aim's L stays 48.
  EXPECT_EQ(dark.find("nan"), std::string::npos);
  EXPECT_NEAR(std::stod(dark.substr(dark.find("\"L\":") + 4)), 48, 0.05) << dark;
}

TEST(SubstrateCorrection, RangeChecksByArgument) {
  const std::string ok = LabText(50, 10, 10);
  // Several arguments are out of range at once; the error names the first one, so L 101 in the aim
  // is reported before L -1 in the reference paper.
  EXPECT_EQ(Text(Spectrel_SubstrateCorrectedColAim(R"({"L":101})", R"({"L":-1})", ok.c_str())),
            Error("OUT_OF_RANGE_L_PARAM1"));
  // An a of -129 in the second argument is reported before a b of 129 in the third.
  EXPECT_EQ(Text(Spectrel_SubstrateCorrectedColAim(ok.c_str(), R"({"a":-129})", R"({"b":129})")),
            Error("OUT_OF_RANGE_a_PARAM2"));
  EXPECT_EQ(Text(Spectrel_SubstrateCorrectedColAim(ok.c_str(), ok.c_str(), R"({"b":129})")),
            Error("OUT_OF_RANGE_b_PARAM3"));
}

}  // namespace
