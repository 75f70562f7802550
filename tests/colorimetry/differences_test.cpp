// Colour differences: published CIEDE2000 data, the range checks and the list forms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spectrel_internal.h"
#include "test_support.h"

namespace {

using spectrel_test::Error;
using spectrel_test::Fixed2;
using spectrel_test::LabText;
using spectrel_test::Text;

// One row of the pair table: its number, the two Lab colours and the published CIEDE2000 value.
struct SharmaPair {
  int number;
  spectrel::Lab lab1, lab2;
  double de00;
};

// Sharma, Wu, Dalal (2005), Table 1: the 34 CIEDE2000 test pairs.
std::vector<SharmaPair> ReadSharma() {
  // QX_TEST_DATA_DIR is a string literal joined to the file name. If the file cannot be opened,
  // every read fails and an empty vector comes back, which the size assertion catches.
  std::ifstream in(QX_TEST_DATA_DIR "/ciede2000_sharma.csv");
  std::vector<SharmaPair> pairs;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::stringstream ss(line);
    std::string field;
    std::vector<double> f;
    // std::stod throws on a field that is not a number, which fails the test rather than skipping
    // the row.
    while (std::getline(ss, field, ','))
      f.push_back(std::stod(field));
    // Short rows, such as a trailing blank line, are skipped. Fields past the eighth are ignored.
    if (f.size() < 8) continue;
    // Field order is: pair number, L1, a1, b1, L2, a2, b2, ΔE00.
    pairs.push_back({static_cast<int>(f[0]), {f[1], f[2], f[3]}, {f[4], f[5], f[6]}, f[7]});
  }
  return pairs;
}

TEST(Differences, Ciede2000MatchesSharmaPairs) {
  const auto pairs = ReadSharma();
  // Requiring exactly 34 rows catches a truncated or missing data file.
  ASSERT_EQ(pairs.size(), 34u);
  for (const SharmaPair& p : pairs) {
    // The formula to the published four decimals, both orders (CIEDE2000 is symmetric).
    EXPECT_NEAR(spectrel::DeltaE2000(p.lab1, p.lab2), p.de00, 5e-5) << "pair " << p.number;
    EXPECT_NEAR(spectrel::DeltaE2000(p.lab2, p.lab1), p.de00, 5e-5) << "pair " << p.number;
    // The export to the printed two decimals.
    const std::string a = LabText(p.lab1.L, p.lab1.a, p.lab1.b);
    const std::string b = LabText(p.lab2.L, p.lab2.a, p.lab2.b);
    // Fixed2 writes the published value to two decimals, to compare with the export's text.
    EXPECT_EQ(Text(Spectrel_DeltaE2000(a.c_str(), b.c_str())), Fixed2(p.de00))
        << "pair " << p.number;
  }
}

TEST(Differences, KnownValuesOfEachMetric) {
  const std::string m = LabText(50, 10, 20), r = LabText(55, 12, 10);
  // ΔL = -5, Δa = -2 and Δb = 10 give sqrt(129) = 11.3578, written "11.36".
  EXPECT_EQ(Text(Spectrel_DeltaE76(m.c_str(), r.c_str())), "11.36");  // sqrt(25 + 4 + 100)
  // CIE94 by hand: C1 22.3607, C2 15.6205, dC 6.7402, dH^2 58.5697, SC 2.00623, SH 1.33541.
  EXPECT_EQ(Text(Spectrel_DeltaE94(m.c_str(), r.c_str())), "8.31");
  // CMC of the same pair worked through the published formula separately (h1 63.43 deg,
  // SL 1.0883, SC 1.7414, F 0.9962, T 0.4187).
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 2, 1)), "11.37");
  // CMC divides ΔL by l * SL. With l = 1 the 5-unit lightness difference weighs more than with l =
  // 2, so the result grows.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 1, 1)), "12.05");
}

TEST(Differences, IdenticalColoursAndCmcZeroRule) {
  const std::string grey = LabText(50, 0, 0), red = LabText(50, 30, 10);
  EXPECT_EQ(Text(Spectrel_DeltaE76(red.c_str(), red.c_str())), "0.00");
  EXPECT_EQ(Text(Spectrel_DeltaE94(red.c_str(), red.c_str())), "0.00");
  EXPECT_EQ(Text(Spectrel_DeltaE2000(red.c_str(), red.c_str())), "0.00");
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(red.c_str(), red.c_str(), 2, 1)), "0.00");
  // A grey pair answers a bare "0" rather than "0.00". In every case in these tests that answers
  // "0", one of the two colours has a = 0, as here.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(grey.c_str(), grey.c_str(), 2, 1)), "0");
  // A pair of different colours can answer "0" as well; here the target's a is 0.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(red.c_str(), LabText(60, 0, 40).c_str(), 2, 1)), "0");
  // l = 0 and c = 0 mean CMC(2:1).
  const std::string other = LabText(55, 20, 15);
  // Zero factors are replaced by l = 2 and c = 1, so both calls must print the same text.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(red.c_str(), other.c_str(), 0, 0)),
            Text(Spectrel_DeltaE_CMC(red.c_str(), other.c_str(), 2, 1)));
  // A negative factor is not replaced by the defaults and gives a different value.
  EXPECT_NE(Text(Spectrel_DeltaE_CMC(red.c_str(), other.c_str(), -1, 1)),
            Text(Spectrel_DeltaE_CMC(red.c_str(), other.c_str(), 2, 1)));
}

TEST(Differences, Cie94AndCmcWeightByTheMeasuredColour) {
  const std::string a = LabText(50, 40, 30), b = LabText(50, 10, 5);
  // CIE94 weights SC and SH by the first colour's chroma, so swapping the arguments changes the
  // value, and CMC likewise. ΔE76 is a plain distance and stays symmetric.
  EXPECT_NE(Text(Spectrel_DeltaE94(a.c_str(), b.c_str())),
            Text(Spectrel_DeltaE94(b.c_str(), a.c_str())));
  EXPECT_NE(Text(Spectrel_DeltaE_CMC(a.c_str(), b.c_str(), 1, 1)),
            Text(Spectrel_DeltaE_CMC(b.c_str(), a.c_str(), 1, 1)));
  EXPECT_EQ(Text(Spectrel_DeltaE76(a.c_str(), b.c_str())),
            Text(Spectrel_DeltaE76(b.c_str(), a.c_str())));
}

TEST(Differences, RangeChecksInOrder) {
  // An empty reason means the call must succeed, which shows the extremes L 0..100 and a, b
  // -128..128 are inclusive. Missing members count as 0, so "{}" is a valid colour. The last two
  // rows show that argument 1 is checked before argument 2, and L before a, whatever the member
  // order in the text.
  struct Case {
    std::string m, r, reason;
  } cases[] = {
      {LabText(100, -128, 128), LabText(0, 128, -128), ""},
      {R"({"L":100.001})", "{}", "OUT_OF_RANGE_L_PARAM1"},
      {R"({"L":-0.5})", "{}", "OUT_OF_RANGE_L_PARAM1"},
      {R"({"a":128.01})", "{}", "OUT_OF_RANGE_a_PARAM1"},
      {R"({"b":-129})", "{}", "OUT_OF_RANGE_b_PARAM1"},
      {R"({"L":50})", R"({"L":101})", "OUT_OF_RANGE_L_PARAM2"},
      {R"({"L":50})", R"({"a":-200})", "OUT_OF_RANGE_a_PARAM2"},
      {R"({"L":50})", R"({"b":200})", "OUT_OF_RANGE_b_PARAM2"},
      {R"({"L":500,"b":500})", R"({"L":-1})", "OUT_OF_RANGE_L_PARAM1"},  // argument 1 first
      {R"({"a":500,"L":500})", "{}", "OUT_OF_RANGE_L_PARAM1"},           // L before a
  };
  for (const Case& c : cases) {
    // The three plain metrics must give the same reason for the same inputs.
    for (auto fn : {Spectrel_DeltaE76, Spectrel_DeltaE94, Spectrel_DeltaE2000}) {
      const std::string got = Text(fn(c.m.c_str(), c.r.c_str()));
      if (c.reason.empty()) {
        // A passing case only has to contain no "error"; its value is not checked.
        EXPECT_EQ(got.find("error"), std::string::npos) << c.m << " " << c.r;
      } else {
        EXPECT_EQ(got, Error(c.reason)) << c.m << " " << c.r;
      }
    }
    // CMC is checked only on the failing cases, with the default 2:1 factors.
    if (!c.reason.empty()) {
      EXPECT_EQ(Text(Spectrel_DeltaE_CMC(c.m.c_str(), c.r.c_str(), 2, 1)), Error(c.reason));
    }
  }
}

TEST(Differences, InputFormsOfOneColour) {
  const std::string ref = LabText(60, 10, 10);
  // This is the reference answer from the plain object, and each form below must print the same.
  const std::string expected = Text(Spectrel_DeltaE76(R"({"L":50,"a":0,"b":0})", ref.c_str()));
  EXPECT_EQ(Text(Spectrel_DeltaE76(R"({"type":"lab","L":50.0,"a":0.0,"b":0.0})", ref.c_str())),
            expected);
  // Integers are read with base detection, so the hex form and the octal form with a leading 0
  // both give 50.
  EXPECT_EQ(Text(Spectrel_DeltaE76(R"({"L":0x32})", ref.c_str())), expected);  // 0x32 = 50
  EXPECT_EQ(Text(Spectrel_DeltaE76(R"({"L":062})", ref.c_str())), expected);   // octal 62 = 50
  // A quoted L is a string: L = 0.
  EXPECT_EQ(Text(Spectrel_DeltaE76(R"({"L":"50"})", ref.c_str())),
            Text(Spectrel_DeltaE76(R"({"L":0})", ref.c_str())));
  // An unparsable text is named, never computed with as L = a = b = 0.
  testing::internal::CaptureStderr();
  // Both texts fail to parse, but only the first is reported, as argument 1, with the reader's
  // message and offset.
  EXPECT_EQ(Text(Spectrel_DeltaE2000("not json", "[1,")),
            Error("JSON_PARSE_ERROR_PARAM1: unexpected chars at offset 0"));
  // The diagnostic line is the very first thing written to stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("NXJSON PARSE ERROR ("), 0u);
}

TEST(Differences, ListFormsWriteOneEntryPerElement) {
  // pair1 differs by Δa 2.6772 and Δb 2.9734, so ΔE76 = sqrt(16.0085) = 4.0011, written "4.00".
  const std::string pair1 =
      R"({"labMeasured":{"L":50,"a":2.6772,"b":-79.7751},"labTarget":{"L":50,"a":0,"b":-82.7485}})";
  // The list has four elements: a valid pair, null, an element without labTarget, and one whose
  // labTarget has L 120.
  const std::string list =
      "[" + pair1 +
      R"(,null,{"labMeasured":{"L":50}},{"labMeasured":{"L":50},"labTarget":{"L":120}}])";
  // Null elements add no entry, so four elements give three entries. A failing element holds its
  // reason as a plain string in place of the number, not the error document.
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE2000(list.c_str())),
            R"(["2.04","JSON_MISSING_PARAM","OUT_OF_RANGE_L_PARAM2"])");
  // An empty array and an all-null array both give "[]".
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE76("[]")), "[]");
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE76("[null,null]")), "[]");
  // Input that is not an array, whether a single pair object or a number, answers the empty
  // object.
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE76(pair1.c_str())), "{}");  // a single pair object
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE94("42")), "{}");
  // Three elements, the second null: two entries.
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE76(("[" + pair1 + ",null," + pair1 + "]").c_str())),
            R"(["4.00","4.00"])");
}

TEST(Differences, ListFormsRoundInputsToTwoDecimals) {
  // L 100.004 is written as 100.00 and passes; the single export rejects it.
  const char* list = R"([{"labMeasured":{"L":100.004},"labTarget":{"L":99.996}}])";
  // Both L values are rounded to 100.00, so the range check passes and the distance is 0.
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE76(list)), R"(["0.00"])");
  // The single export checks the unrounded 100.004 and rejects it.
  EXPECT_EQ(Text(Spectrel_DeltaE76(R"({"L":100.004})", "{}")), Error("OUT_OF_RANGE_L_PARAM1"));
}

TEST(Differences, CmcListReadsFactorsPerElement) {
  // The first element has no factors and uses 2:1, and the second sets 1:1. The third has a
  // measured a of 0 and answers "0".
  const char* list =
      R"([{"labMeasured":{"L":50,"a":10,"b":20},"labTarget":{"L":55,"a":12,"b":10}},)"
      R"({"labMeasured":{"L":50,"a":10,"b":20},"labTarget":{"L":55,"a":12,"b":10},"factorLforDeltaECMC":1,"factorCforDeltaECMC":1},)"
      R"({"labMeasured":{"L":50,"a":0,"b":20},"labTarget":{"L":55,"a":12,"b":10}}])";
  const std::string m = LabText(50, 10, 20), r = LabText(55, 12, 10);
  const std::string e21 = Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 2, 1));
  const std::string e11 = Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 1, 1));
  // The expected entries come from the single-pair export, so the list and single forms must agree
  // exactly.
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE_CMC(list)), "[\"" + e21 + "\",\"" + e11 + "\",\"0\"]");
}

TEST(Differences, CmcFactorsThatCannotWeightAreRejected) {
  const std::string m = LabText(50, 10, 20), r = LabText(55, 12, 10);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN l, parameter 3, is rejected, and the reason names only the parameter number.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), nan, 1)), Error("OUT_OF_RANGE_PARAM3"));
  // An infinite c is rejected as parameter 4.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 1, HUGE_VAL)),
            Error("OUT_OF_RANGE_PARAM4"));
  // A subnormal factor, below the smallest normal double, is rejected just like NaN.
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 1e-320, 1)),
            Error("OUT_OF_RANGE_PARAM3"));
  EXPECT_EQ(Text(Spectrel_DeltaE_CMC(m.c_str(), r.c_str(), 1, 1e-320)),
            Error("OUT_OF_RANGE_PARAM4"));
}

}  // namespace
