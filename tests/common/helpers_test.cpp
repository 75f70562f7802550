/*
 * Exercises the text helpers: normalising times and dates, reading numbers with either decimal
 * separator under any C locale, printing numbers in a fifteen-digit general form with a point,
 * exact and prefix list matching, reading named resource texts, and reading and writing text
 * files. The file tests share the TextFiles fixture, which creates a per-process temporary
 * directory before each test and removes it afterwards.
 */
#include "text/helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace qx {
namespace {

// In these cases 12 PM and 12 AM both stay 12, single-digit fields are padded to two, spaces
// around the text are trimmed, a 24-hour time passes through, and empty text gives empty text.
TEST(TimeNormaliser, ConvertsTwelveHourTimes) {
  const std::pair<const char*, const char*> cases[] = {
      {"1:05:09 PM", "13:05:09"},     {"12:30:00 PM", "12:30:00"},
      {"9:5:3 AM", "09:05:03"},       {"12:15:00 AM", "12:15:00"},
      {"13:05:09", "13:05:09"},       {"  08:00:00 ", "08:00:00"},
      {"x:05:09 PM", "invalid-date"}, {"", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(NormalizeTime(in), out) << in;
}

// Month/day/year text and ISO text, with or without a time, all reduce to year-month-day plus T;
// day.month.year text and empty text give empty text.
TEST(DateNormaliser, GivesTheDatePartOfADateTimeText) {
  EXPECT_EQ(NormalizeDate("10/16/2023"), "2023-10-16T");
  EXPECT_EQ(NormalizeDate("2023-10-16 13:05:09"), "2023-10-16T");
  EXPECT_EQ(NormalizeDate("2023-10-16"), "2023-10-16T");
  EXPECT_EQ(NormalizeDate("16.10.2023"), "");
  EXPECT_EQ(NormalizeDate(""), "");
  // A bad month/day/year date counts as today.
  EXPECT_EQ(NormalizeDate("13/45/2023"), NowText().substr(0, 11));
}

TEST(DateTimeText, WritesLocalTimeWithoutZone) {
  // The expected texts assume Berlin summer time, UTC plus two hours, so 11:05:09Z is 13:05:09
  // locally.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  DateTime t = ReadXmlTime("2023-10-16T11:05:09.250Z");
  EXPECT_EQ(DateTimeText(t), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(t, true), "2023-10-16T13:05:09.250");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-10-16T13:05:09+02:00")), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-10-16T13:05:09")), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-01-02")), "2023-01-02T00:00:00");
  EXPECT_EQ(NowText(true).size(), 23u);
  // Each must throw invalid_argument: empty text, month 13, hour 25, a plain word, and an offset
  // with one digit instead of hh:mm.
  for (const char* bad :
       {"", "2023-13-01T00:00:00", "2023-10-16T25:00", "yesterday", "2023-10-16T13:05:09+2"})
    EXPECT_THROW(ReadXmlTime(bad), std::invalid_argument) << bad;
  // Restores the process zone so that later tests do not run with the Berlin offset.
  unsetenv("TZ");
  tzset();
}

// Parameterised by locale name, so the same cases run under C, where the separator is a point, and
// under a German locale, where it is a comma.
class TolerantNumberReader : public ::testing::TestWithParam<const char*> {};

TEST_P(TolerantNumberReader, ReadsEitherSeparatorWhateverTheLocale) {
  const char* locale = GetParam();
  // scripts/setup generates de_DE.UTF-8.
  ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "locale " << locale << " is not installed";
  // -1 is the fallback passed in and returned on failure: both separators together, letters, empty
  // text and inf all fail, while exponents, a leading plus sign and surrounding spaces are
  // accepted.
  const std::pair<const char*, double> cases[] = {
      {"1,5", 1.5}, {"1.5", 1.5},  {"-0,25", -0.25},   {" 42 ", 42}, {"1,234.5", -1}, {"abc", -1},
      {"", -1},     {"1e3", 1000}, {"-99999", -99999}, {"inf", -1},  {"+2,5", 2.5},
  };
  for (const auto& [text, value] : cases)
    EXPECT_DOUBLE_EQ(ReadNumberTolerant(text, -1), value) << text;
  EXPECT_EQ(PointNumberText(1.5), "1.5");
  // setlocale changes the whole process, so C is put back before later tests compare against
  // C-locale output.
  std::setlocale(LC_ALL, "C");
}

INSTANTIATE_TEST_SUITE_P(Locales, TolerantNumberReader, ::testing::Values("C", "de_DE.UTF-8"));

TEST(PointNumberText, GeneralFormWithPoint) {
  // Exponents use an upper-case E with no plus sign or leading zeros; fifteen significant digits
  // turn 1234567890123456 into 1.23456789012346E15 and 0.30000000000000004 into 0.3, and 0.00001
  // stays fixed while 0.000009 switches to exponent form.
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
    // Mantissas from 1 to 10 times 10^-4 to 10^14; three values in four are rounded to 0 to 10
    // decimals, and every third value is negated.
    double value = mantissa(random) * std::pow(10.0, exponent(random));
    const double scale = std::pow(10.0, decimals(random));
    if (i % 4) value = std::round(value * scale) / scale;
    if (i % 3 == 0) value = -value;
    // Rounding a small value to few decimals can give 0 or fall below 1e-4, where %.15g is no
    // longer the reference, so such values are skipped.
    if (std::fabs(value) < 1e-4 || std::fabs(value) >= 1e15) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15g", value);
    ASSERT_EQ(PointNumberText(value), expected);
  }
}

// Both exact and prefix matching are case-sensitive, and an empty prefix list matches nothing.
TEST(ListHelpers, MatchExactlyOrByPrefix) {
  EXPECT_TRUE(IsOneOf("svf", {"xml", "svf"}));
  EXPECT_FALSE(IsOneOf("SVF", {"xml", "svf"}));
  std::vector<std::string> prefixes{"Meas.", "Ref."};
  EXPECT_TRUE(StartsWithAny("Meas. Spectral", prefixes));
  EXPECT_FALSE(StartsWithAny("meas. Spectral", prefixes));
  EXPECT_FALSE(StartsWithAny("x", {}));
}

TEST(ResourceText, RemovesLineBreaksAndTabs) {
  EXPECT_EQ(ResourceText("test-resource"), "function(doc) {if (doc.type) emit(doc._id, null);}");
  // An unknown resource name throws out_of_range.
  EXPECT_THROW(ResourceText("no-such-resource"), std::out_of_range);
}

class TextFiles : public ::testing::Test {
 protected:
  // The process id in the name gives each running test binary its own directory.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qx-text-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, std::string_view bytes) {
    auto path = (dir / name).string();
    // Binary mode writes the bytes exactly, with no newline translation, so the encoding tests
    // control every byte of the file.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
  }
};

TEST_F(TextFiles, ReadsUtf8AndFallsBackToWindows1252) {
  // Valid UTF-8 comes back unchanged, a leading UTF-8 byte order mark is dropped, and any other
  // text is decoded as Windows-1252 into UTF-8.
  EXPECT_EQ(ReadTextFile(Write("utf8.txt", "Gr\xc3\xbcn \xe2\x82\xac")),
            "Gr\xc3\xbcn \xe2\x82\xac");
  EXPECT_EQ(ReadTextFile(Write("bom.txt", "\xef\xbb\xbfok")), "ok");
  // Windows-1252: ä, €, and 0x81 (undefined there, kept as U+0081).
  EXPECT_EQ(ReadTextFile(Write("cp1252.txt", "K\xe4se \x80 \x81")),
            "K\xc3\xa4se \xe2\x82\xac \xc2\x81");
}

TEST_F(TextFiles, ReadErrorNamesTheFile) {
  auto path = (dir / "missing.txt").string();
  try {
    ReadTextFile(path);
    FAIL();
  } catch (const std::runtime_error& e) {
    // The message joins the path with the system error text for a missing file.
    EXPECT_EQ(std::string(e.what()), "Error reading file " + path + ": No such file or directory");
  }
}

TEST_F(TextFiles, WriterReplacesTheFileWithUtf8WithoutBom) {
  auto path = (dir / "out.json").string();
  // Writing a longer text first shows that the second write replaces the whole file rather than
  // overwriting its start.
  WriteTextFile(path, "first version, longer");
  WriteTextFile(path, "{\"a\":\"\xc3\xa4\"}");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "{\"a\":\"\xc3\xa4\"}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left
  // A missing parent directory makes the write throw runtime_error instead of creating the
  // directories.
  EXPECT_THROW(WriteTextFile((dir / "no" / "such" / "x").string(), "x"), std::runtime_error);
}

}  // namespace
}  // namespace qx
