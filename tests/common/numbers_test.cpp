/*
 * Checks number text conversion. The tolerant reader accepts a comma or a point as the decimal
 * separator under both the C and a German locale and returns the given fallback on failure. The
 * printer always writes a point and matches %.15g between 1e-4 and 1e15.
 */
#include "text/numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <random>

namespace qx {
namespace {

class TolerantNumberReader : public ::testing::TestWithParam<const char*> {};

TEST_P(TolerantNumberReader, ReadsEitherSeparatorWhateverTheLocale) {
  const char* locale = GetParam();
  // scripts/setup generates de_DE.UTF-8.
  ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "locale " << locale << " is not installed";
  // Each case expects -1, the fallback, when the text mixes both separators, holds letters, is
  // empty or is inf; signs, exponents and surrounding spaces read normally.
  const std::pair<const char*, double> cases[] = {
      {"1,5", 1.5}, {"1.5", 1.5},  {"-0,25", -0.25},   {" 42 ", 42}, {"1,234.5", -1}, {"abc", -1},
      {"", -1},     {"1e3", 1000}, {"-99999", -99999}, {"inf", -1},  {"+2,5", 2.5},
  };
  for (const auto& [text, value] : cases)
    EXPECT_DOUBLE_EQ(ReadNumberTolerant(text, -1), value) << text;
  EXPECT_EQ(PointNumberText(1.5), "1.5");
  // The locale is process-wide, so C is restored to keep the following tests comparing against
  // C-locale printf.
  std::setlocale(LC_ALL, "C");
}

INSTANTIATE_TEST_SUITE_P(Locales, TolerantNumberReader, ::testing::Values("C", "de_DE.UTF-8"));

TEST(PointNumberText, GeneralFormWithPoint) {
  // The exponent form here has an upper-case E with no plus sign, and fifteen significant digits
  // round 1234567890123456 to 1.23456789012346E15.
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {0.00001, "0.00001"},
      {0.000009, "9E-6"},
      {0.000123, "0.000123"},
      {1e20, "1E20"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E15"},
      {2.5e-7, "2.5E-7"},
      {0.30000000000000004, "0.3"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(PointNumberText(value), text) << text;
}

// Between 1e-4 and 1e15 the form is printf's %.15g in the C locale; a sweep over rounded and
// unrounded values of every magnitude there (rounded ones take a shorter path).
TEST(PointNumberText, AgreesWithFifteenDigitGeneralFormAcrossMagnitudes) {
  std::mt19937_64 random(1213);  // NOLINT(cert-msc51-cpp): the same sweep every run
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-4, 14), decimals(0, 10);
  for (int i = 0; i < 100000; ++i) {
    double value = mantissa(random) * std::pow(10.0, exponent(random));
    const double scale = std::pow(10.0, decimals(random));
    // Three values in four are rounded to between 0 and 10 decimals, which exercises the shorter
    // path for rounded values.
    if (i % 4) value = std::round(value * scale) / scale;
    if (i % 3 == 0) value = -value;
    // Values outside 1e-4 to 1e15, such as small values rounded to 0, are skipped because %.15g is
    // not the reference there.
    if (std::fabs(value) < 1e-4 || std::fabs(value) >= 1e15) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", value);
    ASSERT_EQ(PointNumberText(value), expected);
  }
}

}  // namespace
}  // namespace qx
