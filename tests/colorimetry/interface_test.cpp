// The call interface shared by all exports: result area, limits, null texts, threads.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "spectrel_internal.h"
#include "test_support.h"

namespace {

using spectrel_test::Error;
using spectrel_test::LabText;
using spectrel_test::Text;

// Joins the two texts. An empty result comes back as "{}", and a null pointer reads as an empty
// text.
TEST(Interface, StringToStringJoinsTexts) {
  EXPECT_EQ(Text(Spectrel_StringToString("ab", "cd")), "abcd");
  EXPECT_EQ(Text(Spectrel_StringToString("", "")), "{}");
  EXPECT_EQ(Text(Spectrel_StringToString(nullptr, nullptr)), "{}");
  EXPECT_EQ(Text(Spectrel_StringToString("x", nullptr)), "x");
}

TEST(Interface, ResultOf100000CharactersOrMoreIsNull) {
  const std::string half(50000, 'x');
  // 50 000 + 49 999 = 99 999 characters is still returned in full.
  EXPECT_EQ(Text(Spectrel_StringToString(half.c_str(), std::string(49999, 'y').c_str())).size(),
            99999u);
  // At 100 000 characters the answer is null, not a cut text.
  EXPECT_EQ(Spectrel_StringToString(half.c_str(), half.c_str()), nullptr);
  // A long list: 7 characters per entry ("1.00",).
  std::string list = "[";
  for (int i = 0; i < 20000; ++i)
    list += R"({"labMeasured":{"L":50},"labTarget":{"L":51}},)";
  // Turns the trailing comma into the closing bracket.
  list.back() = ']';
  EXPECT_EQ(Spectrel_MultipleDeltaE76(list.c_str()), nullptr);
  // Another export family hitting the same length limit.
  EXPECT_EQ(AddKeyToPatch(4, 30, 60000, 10, 0), nullptr);
  // The next call works normally again.
  EXPECT_EQ(Text(Spectrel_DeltaE76(LabText(50, 0, 0).c_str(), LabText(51, 0, 0).c_str())), "1.00");
}

TEST(Interface, NullTextsReadAsUnparsable) {
  testing::internal::CaptureStderr();
  // A null pair reads as two empty colours with L = a = b = 0 and gives 0.00, not a parse error.
  EXPECT_EQ(Text(Spectrel_DeltaE2000(nullptr, nullptr)), "0.00");
  EXPECT_EQ(Text(Spectrel_XYZToLab(nullptr)), "{}");
  // Each export answers what it answers for empty input: the empty object, a zero distance or a
  // missing-data error, depending on the export.
  EXPECT_EQ(Text(Spectrel_SpectrumTo_SpectralDensity(nullptr)), Error("JSON_ZEROVALUES_PARAM1"));
  EXPECT_EQ(Text(Spectrel_MultipleDeltaE94(nullptr)), "{}");
  EXPECT_EQ(Text(Spectrel_DensityToDotGain(nullptr)), "{}");
  EXPECT_EQ(Text(Spectrel_calculatePaperwhiteRelatedRemissions(nullptr, nullptr, 0)),
            Error("JSON_MISSING_OBJECT_PARAM1"));
  // With all three colours empty, Y = 0 gives L = 116 * 0 - 16 = -16.
  EXPECT_EQ(Text(Spectrel_SubstrateCorrectedColAim(nullptr, nullptr, nullptr)),
            R"({"type":"Lab","L":-16.00,"a":0.00,"b":0.00})");  // Y = 0 by pure cube roots
  // The captured diagnostics are thrown away; capturing them only keeps the test output quiet.
  testing::internal::GetCapturedStderr();
}

// Every export that reads JSON text answers the error document naming the argument, the
// reader's message and where it stopped, for any text it cannot parse; the diagnostic line on
// stderr stays.
TEST(Interface, UnparsableArgumentsAreNamedNotComputed) {
  struct BadText {
    std::string text;
    std::string error;  // what the reader says, and where
  };
  // Offsets count bytes from the start of the text. `{"L":` is 5 bytes, so the bad number starts
  // at 5, and `{"L":50,"s":"` is 13 bytes. The 513th bracket, at offset 512, is one level too
  // deep.
  const std::vector<BadText> bad = {
      {"garbage", "unexpected chars at offset 0"},
      {R"({"L":1e999,"a":0,"b":0})", "invalid number at offset 5"},
      {R"({"L":NaN,"a":0,"b":0})", "unexpected chars at offset 5"},
      {std::string(513, '[') + std::string(513, ']'), "nesting too deep at offset 512"},
      {"{\"L\":50,\"s\":\"\xff\"}", "invalid UTF-8 at offset 13"},
  };
  const std::string lab = LabText(50, 10, -5);
  const std::string spectrum = spectrel_test::FlatSpectrum(0.5);
  using Call = std::function<const char*(const char*)>;
  // Pairs an export with the argument position that gets the bad text; the expected reason ends
  // with that number.
  struct Export {
    const char* name;
    int param;  // where the bad text goes
    Call call;
  };
  // The lambdas capture these pointers by reference, so lab and spectrum must outlive every call
  // below.
  const char* l = lab.c_str();
  const char* s = spectrum.c_str();
  // All other arguments are valid Lab or spectrum texts, so the bad text is the only thing that
  // can fail.
  const std::vector<Export> exports = {
      {"DeltaE76", 1, [&](const char* t) { return Spectrel_DeltaE76(t, l); }},
      {"DeltaE94", 2, [&](const char* t) { return Spectrel_DeltaE94(l, t); }},
      {"DeltaE2000", 1, [&](const char* t) { return Spectrel_DeltaE2000(t, l); }},
      {"DeltaE2000", 2, [&](const char* t) { return Spectrel_DeltaE2000(l, t); }},
      {"DeltaE_CMC", 1, [&](const char* t) { return Spectrel_DeltaE_CMC(t, l, 2, 1); }},
      {"MultipleDeltaE76", 1, [](const char* t) { return Spectrel_MultipleDeltaE76(t); }},
      {"MultipleDeltaE94", 1, [](const char* t) { return Spectrel_MultipleDeltaE94(t); }},
      {"MultipleDeltaE2000", 1, [](const char* t) { return Spectrel_MultipleDeltaE2000(t); }},
      {"MultipleDeltaE_CMC", 1, [](const char* t) { return Spectrel_MultipleDeltaE_CMC(t); }},
      {"XYZToLab", 1, [](const char* t) { return Spectrel_XYZToLab(t); }},
      {"LabToXYZ", 1, [](const char* t) { return Spectrel_LabToXYZ(t); }},
      {"LabToLCh", 1, [](const char* t) { return Spectrel_LabToLCh(t); }},
      {"LabToLChDeg", 1, [](const char* t) { return Spectrel_LabToLChDeg(t); }},
      {"XYZToRGB", 1, [](const char* t) { return Spectrel_XYZToRGB(t); }},
      {"SpectrumToXYZ", 1, [](const char* t) { return Spectrel_SpectrumToXYZ(t, 4, 2); }},
      {"SpectrumTo_CMYKDensity", 1,
       [](const char* t) { return Spectrel_SpectrumTo_CMYKDensity(t, 0, 0); }},
      {"SpectrumTo_SpectralDensity", 1,
       [](const char* t) { return Spectrel_SpectrumTo_SpectralDensity(t); }},
      {"MultipleSpectrumTo_MultipleCMYKDensity", 1,
       [](const char* t) { return Spectrel_MultipleSpectrumTo_MultipleCMYKDensity(t, 0, 0); }},
      {"MultipleSpectrumTo_MultipleSpectralDensity", 1,
       [](const char* t) { return Spectrel_MultipleSpectrumTo_MultipleSpectralDensity(t); }},
      {"calculatePaperwhiteRelatedRemissions", 1,
       [&](const char* t) { return Spectrel_calculatePaperwhiteRelatedRemissions(t, s, 0); }},
      {"calculatePaperwhiteRelatedRemissions", 2,
       [&](const char* t) { return Spectrel_calculatePaperwhiteRelatedRemissions(s, t, 0); }},
      {"DensityToDotGain", 1, [](const char* t) { return Spectrel_DensityToDotGain(t); }},
      {"LabToDotGain", 1, [](const char* t) { return Spectrel_LabToDotGain(t); }},
      {"LabToDotGainSCTV", 1, [](const char* t) { return Spectrel_LabToDotGainSCTV(t); }},
      {"BestMatch", 1,
       [&](const char* t) { return Spectrel_BestMatch(t, s, l, 0, 4, 2, 0, 50, 10, -5, 0); }},
      {"BestMatch", 3,
       [&](const char* t) { return Spectrel_BestMatch(s, s, t, 0, 4, 2, 0, 50, 10, -5, 0); }},
      {"BM_Expected_DeltaE", 2,
       [&](const char* t) {
         return Spectrel_BM_Expected_DeltaE(s, t, l, 0, 4, 2, 0, 50, 10, -5, 0);
       }},
      {"SubstrateCorrectedColAim", 3,
       [&](const char* t) { return Spectrel_SubstrateCorrectedColAim(l, l, t); }},
  };
  testing::internal::CaptureStderr();
  // There are 28 entries and 5 bad texts, and each of the 140 calls must answer exactly this
  // JSON_PARSE_ERROR document.
  for (const Export& e : exports) {
    for (const BadText& b : bad) {
      EXPECT_EQ(Text(e.call(b.text.c_str())),
                Error("JSON_PARSE_ERROR_PARAM" + std::to_string(e.param) + ": " + b.error))
          << e.name << " " << e.param << " " << b.text.substr(0, 30);
    }
  }
  // The diagnostic lines still reach stderr, and at least one has this prefix with the reader's
  // message.
  EXPECT_NE(testing::internal::GetCapturedStderr().find("NXJSON PARSE ERROR (0): unexpected chars"),
            std::string::npos);
  // The exports that answer a number keep their failure value.
  EXPECT_EQ(Spectrel_BestMatchDbl("garbage", s, l, 0, 4, 2, 0, 50, 10, -5, 0), 0.0);
}

// Results live in per-thread storage, so a call on another thread must neither change first nor
// invalidate it.
TEST(Interface, ResultStaysValidUntilTheSameThreadCallsAgain) {
  const char* first = Spectrel_DeltaE76(LabText(50, 0, 0).c_str(), LabText(53, 4, 0).c_str());
  ASSERT_NE(first, nullptr);
  // The copy is taken before the other thread runs, so the two can be compared afterwards.
  const std::string copy = first;
  std::string other;
  std::thread([&] {
    other = Text(Spectrel_DeltaE76(LabText(10, 0, 0).c_str(), LabText(20, 0, 0).c_str()));
  }).join();
  // |10 - 20| = 10, written "10.00".
  EXPECT_EQ(other, "10.00");
  EXPECT_EQ(std::string(first), copy);  // another thread's call left it alone
  // sqrt(9 + 16) = 5, written "5.00".
  EXPECT_EQ(copy, "5.00");
}

TEST(Interface, ManyThreadsSeeOnlyTheirOwnResults) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 2000;
  // Each thread has its own counter, so no two threads write the same element.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, so each thread keeps its own index.
    threads.emplace_back([t, &failures] {
      // Each thread has its own expected distance t + 1, in several export families.
      const std::string a = LabText(50, 0, 0);
      // Only L differs, by t + 1, so ΔE76 is exactly t + 1 and differs between threads.
      const std::string b = LabText(50 + t + 1, 0, 0);
      const std::string expected = std::to_string(t + 1) + ".00";
      const std::string list = "[{\"labMeasured\":" + a + ",\"labTarget\":" + b + "}]";
      for (int i = 0; i < kCalls; ++i) {
        const char* r = Spectrel_DeltaE76(a.c_str(), b.c_str());
        const char* l = nullptr;
        // Reading another thread's result would show a different distance and count as a failure.
        if (r == nullptr || expected != r) ++failures[t];
        l = Spectrel_MultipleDeltaE76(list.c_str());
        if (l == nullptr || "[\"" + expected + "\"]" != l) ++failures[t];
        double x = 0, y = 0, z = 0;
        // A flat 0.5 spectrum with these arguments must give Y = 50. The 1e-9 tolerance leaves no
        // room for another thread's value.
        Spectrel_SpectrumToXYZParam(spectrel_test::FlatSpectrum(0.5).c_str(), 3, 2, &x, &y, &z);
        if (std::abs(y - 50.0) > 1e-9) ++failures[t];
      }
    });
  }
  for (auto& th : threads)
    th.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// No result text ever holds a non-number, whatever the input.
TEST(Interface, NoResultPrintsNanOrInf) {
  const std::string zero = spectrel_test::FlatSpectrum(0.0);
  const std::string one = spectrel_test::FlatSpectrum(1.0);
  // Each input sits at an edge: zero or negative spectra, a zero paper white, subnormal or NaN
  // factors, huge Lab values and an infinite target. The result text must still hold only numbers.
  std::vector<std::string> results = {
      Text(Spectrel_SpectrumTo_CMYKDensity(zero.c_str(), 0, 0)),
      Text(Spectrel_SpectrumTo_SpectralDensity(spectrel_test::FlatSpectrum(-1.0).c_str())),
      Text(Spectrel_calculatePaperwhiteRelatedRemissions(one.c_str(), zero.c_str(), 0)),
      Text(Spectrel_DeltaE_CMC(LabText(50, 10, 10).c_str(), LabText(40, 20, 5).c_str(), 1e-320, 1)),
      Text(Spectrel_DeltaE_CMC(LabText(50, 10, 10).c_str(), LabText(40, 20, 5).c_str(),
                               std::numeric_limits<double>::quiet_NaN(), 1)),
      Text(Spectrel_DensityToDotGain(
          R"({"yule_nielson_factor":0,"paper_density":500,"solid_patches":[{"patch":1,"density":1}],"points":[50],"50":[{"patch":1,"density":0}]})")),
      Text(Spectrel_LabToDotGain(
          R"({"filter":"cyan","solid_patches":[{"patch":1,"L":1e300}],"points":[50],"50":[{"patch":1,"L":-1e300}]})")),
      Text(Spectrel_BestMatch(one.c_str(), zero.c_str(), "{}", 0, 3, 2, 0, 50, 0, 0, 0)),
      Text(Spectrel_BM_Expected_DeltaE(one.c_str(), one.c_str(), "{}", 0, 3, 2, 0,
                                       std::numeric_limits<double>::infinity(), 0, 0, 0)),
      Text(AddKeyToPatch(4, 0, 5, 10, 0)),
      Text(AddKeyToPatchShifted(4, std::numeric_limits<double>::quiet_NaN(), 5, 10, 0, 0)),
      Text(Spectrel_SubstrateCorrectedColAim(LabText(50, 10, 10).c_str(), LabText(10, 0, 0).c_str(),
                                             LabText(95, 0, 0).c_str())),
  };
  for (const std::string& r : results) {
    // A lowercase search covers "nan", "-nan", "inf" and "-inf" as printf writes them.
    EXPECT_EQ(r.find("nan"), std::string::npos) << r;
    EXPECT_EQ(r.find("inf"), std::string::npos) << r;
    // No call may end in "<null>" either.
    EXPECT_NE(r, "<null>");
  }
}

}  // namespace

namespace {

// Numbers are read and written with "." whatever the process locale says.
TEST(Interface, NumbersIgnoreTheProcessLocale) {
  // setlocale with a null locale only reports the current one.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The returned string may be overwritten by the next setlocale call, so it is copied now.
  const std::string saved = previous == nullptr ? "C" : previous;
  // Built before the switch, so the spectrum text itself uses ".".
  const std::string half = spectrel_test::FlatSpectrum(0.5);  // written under the C locale
  // If the locale is missing, setlocale leaves the current one in place and the test is skipped.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  // The inputs also use "."; a reader bound to this locale would stop at the dot.
  const std::string d76 = Text(Spectrel_DeltaE76(R"({"L":50.5})", R"({"L":49.25})"));
  const std::string lab = Text(Spectrel_LabToXYZ(R"({"L":50,"a":10.5,"b":-3.25})"));
  const std::string rel =
      Text(Spectrel_calculatePaperwhiteRelatedRemissions(half.c_str(), half.c_str(), 0));
  // The locale is restored before any check, so the reference call below runs in the saved locale
  // and later tests never see de_DE.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(d76, "1.25");
  EXPECT_EQ(lab, Text(Spectrel_LabToXYZ(R"({"L":50,"a":10.5,"b":-3.25})")));
  // Half divided by half is 1, and it must be written with a dot.
  EXPECT_NE(rel.find("[1.0000,1.0000,"), std::string::npos) << rel;
  EXPECT_EQ(rel.find("1,0000"), std::string::npos) << rel;
}

}  // namespace

namespace {

// The number writer rounds like printf "%.2f" / "%.4f" in the C locale (sign of zero aside).
TEST(Interface, NumbersAreWrittenLikePrintf) {
  // Hand-picked values: halfway cases of both signs, zero, values too large for exact fixed
  // digits, and a tiny one that prints as zero.
  std::vector<double> values = {0.0,   0.005,    0.015,  0.125,   0.375,  2.675,
                                1.005, -1.005,   -0.125, 99.995,  100.0,  254.94,
                                1e14,  -3.14159, 1e20,   -2.5e17, 1e-300, 4503599627370495.5};
  // A 64-bit linear congruential step; wraparound of the unsigned product is defined behaviour.
  std::uint64_t state = 12345;
  for (int i = 0; i < 200000; ++i) {  // a spread of magnitudes and exact .xx5 ties
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting by 11 keeps the top 53 bits, and dividing by 2^53 gives a value in [0, 1).
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;
    // (i % 16) - 3 steps the scale from 1e-3 up to 1e12.
    values.push_back((unit - 0.5) * std::pow(10.0, (i % 16) - 3));
    values.push_back(std::round(unit * 1e6) / 1000.0 + 0.0005);
  }
  for (double v : values) {
    for (int decimals : {2, 4}) {
      std::string got;
      spectrel::AppendFixed(got, v, decimals);
      char expected[512];
      // The reference is printf formatting in the locale this test runs in.
      std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
      std::string want = expected;
      // printf writes "-0.00" for small negatives such as -0.001, and the writer drops that sign,
      // so the reference drops it whenever only zeros remain.
      if (want.find_first_not_of("-0.") == std::string::npos && want[0] == '-') want.erase(0, 1);
      ASSERT_EQ(got, want) << v << " with " << decimals;
    }
  }
  std::string special;
  // NaN and negative infinity are written as zero with the requested number of decimals.
  spectrel::AppendFixed(special, std::numeric_limits<double>::quiet_NaN(), 2);
  spectrel::AppendFixed(special, -std::numeric_limits<double>::infinity(), 4);
  EXPECT_EQ(special, "0.000.0000");
}

}  // namespace
