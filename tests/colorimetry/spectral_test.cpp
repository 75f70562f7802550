// Spectra: tristimulus values, densities, spectral density, paper-relative spectra, list forms.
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
using spectrel_test::SpectrumText;
using spectrel_test::Text;

// A spectrum with one absorption band: 0.05 at index `peak`, 0.9 elsewhere.
std::vector<double> Band(int peak) {
  std::vector<double> v(31, 0.9);
  v[static_cast<std::size_t>(peak)] = 0.05;
  return v;
}

TEST(Spectral, FlatWhiteGivesTheIlluminantWhite) {
  const std::string one = FlatSpectrum(1.0);
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(one.c_str(), 3, 2)),
            R"({"type":"xyz","X":96.32,"Y":100.00,"Z":82.43})");
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(one.c_str(), 1, 10)),
            R"({"type":"xyz","X":94.75,"Y":100.00,"Z":107.23})");
  // Every illuminant and observer normalises Y of the white to 100.
  for (int ill = 0; ill <= 8; ++ill) {
    for (int obs : {2, 10}) {
      double x = 0, y = 0, z = 0;
      Spectrel_SpectrumToXYZParam(one.c_str(), ill, obs, &x, &y, &z);
      EXPECT_NEAR(y, 100.0, 1e-9) << ill << " " << obs;
      EXPECT_GT(x, 50.0);
      EXPECT_GT(z, 10.0);
    }
  }
  // Values above 1 are used as 1, below 0 as 0; 30 values leave 700 nm at 0.
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(FlatSpectrum(1.5).c_str(), 3, 2)),
            Text(Spectrel_SpectrumToXYZ(one.c_str(), 3, 2)));
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(FlatSpectrum(-0.2).c_str(), 3, 2)),
            R"({"type":"xyz","X":0.00,"Y":0.00,"Z":0.00})");
  double y31 = 0, y30 = 0, x = 0, z = 0;
  Spectrel_SpectrumToXYZParam(one.c_str(), 3, 2, &x, &y31, &z);
  Spectrel_SpectrumToXYZParam(FlatSpectrum(1.0, 30).c_str(), 3, 2, &x, &y30, &z);
  EXPECT_LT(y30, y31);
  EXPECT_GT(y30, 99.9);
}

TEST(Spectral, XyzMatchesADirectSumAtFiveNanometres) {
  // CIE 15 sum over 61 samples with the 10 nm values interpolated, worked here directly.
  std::vector<double> r(31);
  for (int i = 0; i < 31; ++i)
    r[static_cast<std::size_t>(i)] = 0.1 + 0.025 * i;
  for (int ill = 0; ill <= 8; ++ill) {
    for (int obs : {2, 10}) {
      const auto& cmf = obs == 2 ? spectrel::kCmf2Deg : spectrel::kCmf10Deg;
      const double* s = spectrel::kIlluminantSpd[ill];
      double sx = 0, sy = 0, sz = 0, norm = 0;
      for (int j = 0; j < 61; ++j) {
        const double rj =
            j % 2 == 0
                ? r[static_cast<std::size_t>(j / 2)]
                : (r[static_cast<std::size_t>(j / 2)] + r[static_cast<std::size_t>(j / 2) + 1]) / 2;
        sx += s[j] * rj * cmf[0][j];
        sy += s[j] * rj * cmf[1][j];
        sz += s[j] * rj * cmf[2][j];
        norm += s[j] * cmf[1][j];
      }
      double x = 0, y = 0, z = 0;
      Spectrel_SpectrumToXYZParam(SpectrumText(r).c_str(), ill, obs, &x, &y, &z);
      EXPECT_NEAR(x, 100 * sx / norm, 1e-9);
      EXPECT_NEAR(y, 100 * sy / norm, 1e-9);
      EXPECT_NEAR(z, 100 * sz / norm, 1e-9);
    }
  }
}

TEST(Spectral, ArrayRulesAndArgumentChecks) {
  const std::string s31 = FlatSpectrum(0.5), s30 = FlatSpectrum(0.5, 30);
  const std::string s29 = FlatSpectrum(0.5, 29), s32 = FlatSpectrum(0.5, 32);
  std::string trailing_nulls = s31;
  trailing_nulls.insert(trailing_nulls.size() - 2, ",null,null");
  const std::string bad = Error("JSON_OUT_OF_RANGE_ARRAY_PARAM1");
  for (const std::string& ok : {s31, s30, trailing_nulls}) {
    EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(ok.c_str(), 3, 2)).find("error"), std::string::npos);
    EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(ok.c_str(), 0, 1)), "0.30");
  }
  for (const std::string& rejected : {s29, s32}) {
    EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(rejected.c_str(), 3, 2)), bad);
    EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(rejected.c_str(), 0, 1)), bad);
    EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(rejected.c_str())), bad);
    // The spectrum check comes before the numeric arguments.
    EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(rejected.c_str(), 9, 4)), bad);
  }
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(s31.c_str(), 9, 2)), Error("OUT_OF_RANGE_PARAM3"));
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(s31.c_str(), -1, 4)), Error("OUT_OF_RANGE_PARAM3"));
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(s31.c_str(), 3, 4)), Error("OUT_OF_RANGE_PARAM4"));
  EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(s31.c_str(), 2, 0)), Error("OUT_OF_RANGE_PARAM3"));
  EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(s31.c_str(), 1, 4)), Error("OUT_OF_RANGE_PARAM4"));
  // A missing or non-array spectrum is no error: zeros.
  EXPECT_EQ(Text(Spectrel_SpectrumToXYZ(R"({"values":5})", 3, 2)),
            R"({"type":"xyz","X":0.00,"Y":0.00,"Z":0.00})");
  double x = 0, y = 0, z = 0;
  Spectrel_SpectrumToXYZParam(s29.c_str(), 3, 2, &x, &y, &z);
  EXPECT_EQ(x, 5.0);
  EXPECT_EQ(y, 5.0);
  EXPECT_EQ(z, 5.0);
  Spectrel_SpectrumToXYZParam(s31.c_str(), 3, 10, nullptr, nullptr, nullptr);  // no crash
}

TEST(Spectral, ChannelDensities) {
  // A flat reflectance R has the density -log10(R) in every channel of both sets.
  for (int set : {0, 1}) {
    for (int ch = 0; ch <= 3; ++ch) {
      EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(FlatSpectrum(0.1).c_str(), set, ch)), "1.00");
      EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(FlatSpectrum(1.0).c_str(), set, ch)), "0.00");
    }
  }
  // Cyan ink absorbs red: only the red channel sees it. Blue weights differ between the sets.
  std::vector<double> cyan(31, 0.9);
  for (int i = 17; i < 31; ++i)
    cyan[static_cast<std::size_t>(i)] = 0.02;
  const std::string c = SpectrumText(cyan);
  EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(c.c_str(), 0, 1)), "1.70");
  EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(c.c_str(), 0, 3)), "0.05");
  std::vector<double> blue_edge(31, 0.9);
  blue_edge[0] = blue_edge[1] = 0.01;
  const std::string be = SpectrumText(blue_edge);
  EXPECT_NE(Text(Spectrel_SpectrumTo_CMYKDensity(be.c_str(), 0, 3)),
            Text(Spectrel_SpectrumTo_CMYKDensity(be.c_str(), 1, 3)));
  // Zero reflectance under the weights: the reflectance floor of 1e-4 gives density 4.
  EXPECT_EQ(Text(Spectrel_SpectrumTo_CMYKDensity(FlatSpectrum(0.0).c_str(), 0, 0)), "4.00");
}

TEST(Spectral, SpectralDensity) {
  // Flat spectrum: every density is the same, so the smoothed value is that density.
  EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(FlatSpectrum(0.01).c_str())), "2.00");
  // Peaks at the ends and the middle: the window is renormalised over the samples in range.
  for (int peak : {0, 15, 30}) {
    const std::vector<double> band = Band(peak);
    const double window[21] = {0.00091, 0.00345, 0.01133, 0.03239, 0.08046, 0.17377, 0.32628,
                               0.53259, 0.75578, 0.93239, 1.0,     0.93239, 0.75578, 0.53259,
                               0.32628, 0.17377, 0.08046, 0.03239, 0.01133, 0.00345, 0.00091};
    double sum = 0, weighted = 0;
    for (int j = 0; j < 21; ++j) {
      const int i = peak - 10 + j;
      if (i < 0 || i > 30) continue;
      sum += window[j];
      weighted += window[j] * -std::log10(band[static_cast<std::size_t>(i)]);
    }
    const std::string text = SpectrumText(band);
    const std::string first = Text(Spectrel_SpectrumTo_SpectralDensity(text.c_str()));
    EXPECT_EQ(first, Fixed2(weighted / sum)) << peak;
    // The stored window is never changed: a second call gives the same.
    EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(text.c_str())), first);
  }
  EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(FlatSpectrum(0.0).c_str())),
            Error("JSON_ZEROVALUES_PARAM1"));
  EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity("{}")), Error("JSON_ZEROVALUES_PARAM1"));
  // Negative values are not zeros; clamped to 0 they read at the floor density 4.
  EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(FlatSpectrum(-0.5).c_str())), "4.00");
}

TEST(Spectral, PaperRelativeSpectrum) {
  const std::string half = FlatSpectrum(0.5), quarter = FlatSpectrum(0.25);
  std::string ones, halves;
  for (int i = 0; i < 31; ++i) {
    ones += i ? ",1.0000" : "1.0000";
    halves += i ? ",0.5000" : "0.5000";
  }
  const std::string prefix = R"({"type":"spectrum","values":[)";
  EXPECT_EQ(Text(Spectrel_calculatePaperwhiteRelatedRemissions(half.c_str(), half.c_str(), 0)),
            prefix + ones + "]}");
  EXPECT_EQ(Text(Spectrel_calculatePaperwhiteRelatedRemissions(quarter.c_str(), half.c_str(), 1)),
            prefix + halves + "]}");
  // Where the paper is 0 (here the missing 700 nm value) the relative value is 1.
  const std::string r = Text(Spectrel_calculatePaperwhiteRelatedRemissions(
      quarter.c_str(), FlatSpectrum(0.5, 30).c_str(), 0));
  EXPECT_EQ(r, prefix + halves.substr(0, halves.size() - 6) + "1.0000]}");
  struct Case {
    std::string sample, paper;
    int mode;
    std::string reason;
  } cases[] = {
      {"[1,2]", half, 0, "JSON_MISSING_OBJECT_PARAM1"},
      {"{bad", half, 0, "JSON_PARSE_ERROR_PARAM1: unexpected chars at offset 1"},
      {R"({"value":[]})", half, 0, "JSON_MISSING_VALUES_PARAM1"},
      {R"({"values":{}})", half, 0, "JSON_MISSING_ARRAY_PARAM1"},
      {FlatSpectrum(0.5, 29), half, 0, "JSON_OUT_OF_RANGE_ARRAY_PARAM1"},
      {FlatSpectrum(0.5, 32), half, 0, "JSON_OUT_OF_RANGE_ARRAY_PARAM1"},
      {half, "7", 0, "JSON_MISSING_OBJECT_PARAM2"},
      {half, "{}", 0, "JSON_MISSING_VALUES_PARAM2"},
      {half, R"({"values":"x"})", 0, "JSON_MISSING_ARRAY_PARAM2"},
      {half, FlatSpectrum(0.5, 10), 0, "JSON_OUT_OF_RANGE_ARRAY_PARAM2"},
      {half, half, 2, "OUT_OF_RANGE_PARAM3"},
      {"{bad", "{bad", 7, "JSON_PARSE_ERROR_PARAM1: unexpected chars at offset 1"},
      {half, "{bad", 0, "JSON_PARSE_ERROR_PARAM2: unexpected chars at offset 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Spectrel_calculatePaperwhiteRelatedRemissions(c.sample.c_str(), c.paper.c_str(),
                                                                 c.mode)),
              Error(c.reason))
        << c.sample << " / " << c.paper;
  }
  // Integers, reals and nulls; values clamped to 0..1.
  std::string mixed = R"({"values":[1, 0.5, null, 2, -1)";
  for (int i = 5; i < 31; ++i)
    mixed += ",1";
  mixed += ",null]}";
  const std::string m = Text(
      Spectrel_calculatePaperwhiteRelatedRemissions(mixed.c_str(), FlatSpectrum(1).c_str(), 0));
  EXPECT_EQ(m.substr(0, prefix.size() + 35), prefix + "1.0000,0.5000,0.0000,1.0000,0.0000,");
}

TEST(Spectral, ListForms) {
  const std::string list =
      "[" + FlatSpectrum(0.1) + ",null," + FlatSpectrum(0.5, 29) + "," + FlatSpectrum(0.0) + "]";
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(list.c_str(), 0, 0)),
            R"(["1.00","JSON_OUT_OF_RANGE_ARRAY_PARAM1","4.00"])");
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(list.c_str())),
            R"(["1.00","JSON_OUT_OF_RANGE_ARRAY_PARAM1","JSON_ZEROVALUES_PARAM1"])");
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity("[]", 0, 0)), "[]");
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(FlatSpectrum(0.1).c_str(), 0, 0)),
            "{}");
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(list.c_str(), 3, 0)),
            R"(["OUT_OF_RANGE_PARAM3","JSON_OUT_OF_RANGE_ARRAY_PARAM1","OUT_OF_RANGE_PARAM3"])");
  // Nulls inside "values" are left out, so 31 entries with one null become 30 values.
  std::string with_null = R"({"values":[null)";
  for (int i = 0; i < 30; ++i)
    with_null += ",0.1";
  with_null += "]}";
  EXPECT_EQ(
      Text(Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(("[" + with_null + "]").c_str(), 0, 1)),
      R"(["1.00"])");
  // "values" that is not an array: a spectrum without values (zeros) is handed on.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(R"([{"values":3}])")),
            R"(["JSON_ZEROVALUES_PARAM1"])");
  EXPECT_EQ(Text(Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(R"([{"values":{"a":1}}])")),
            R"(["JSON_ZEROVALUES_PARAM1"])");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
