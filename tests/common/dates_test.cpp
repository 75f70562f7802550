/*
 * Checks the date and time text helpers: twelve-hour times become 24-hour text, several date forms
 * reduce to a year-month-day prefix ending in T, and XML times read with any zone offset print
 * back as local time without a zone.
 */
#include "text/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qx {
namespace {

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
  // The expected texts assume Berlin summer time, two hours ahead of UTC, so 11:05:09Z prints as
  // 13:05:09; tzset makes the C library reread TZ.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  DateTime t = ReadXmlTime("2023-10-16T11:05:09.250Z");
  EXPECT_EQ(DateTimeText(t), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(t, true), "2023-10-16T13:05:09.250");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-10-16T13:05:09+02:00")), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-10-16T13:05:09")), "2023-10-16T13:05:09");
  EXPECT_EQ(DateTimeText(ReadXmlTime("2023-01-02")), "2023-01-02T00:00:00");
  // With milliseconds the text is ten date characters, T, eight time characters and .mmm: 10 + 1 +
  // 8 + 4 = 23.
  EXPECT_EQ(NowText(true).size(), 23u);
  for (const char* bad :
       {"", "2023-13-01T00:00:00", "2023-10-16T25:00", "yesterday", "2023-10-16T13:05:09+2"})
    EXPECT_THROW(ReadXmlTime(bad), std::invalid_argument) << bad;
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace qx
