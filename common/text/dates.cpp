/*
 * Turns instrument date and time texts into ISO-style pieces, formats time points as local-time
 * text, and parses XML date-times back into time points. NormalizeTime and NormalizeDate build on
 * the private Split, RemoveAll, ParseInteger and IsValidDate helpers. DateTimeText and NowText go
 * through LocalTm. ReadXmlTime checks each field at a fixed position, validates the date with
 * IsValidDate, and then hands the fields to mktime or timegm. No function keeps state between
 * calls.
 */
#include "text/dates.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "text/strings.h"

namespace qx {

std::string PadTwoDigits(std::string_view text) {
  std::string out;
  if (text.size() == 1) out = '0';
  out += text;
  return out;
}

namespace {

// Each separator ends one part, so n separators give n + 1 parts: an empty text gives one empty
// part, and "a::b" gives "a", "", "b".
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto pos = text.find(separator, start);
    parts.emplace_back(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

// Scanning resumes at the erase position, so each occurrence is removed once without rescanning
// the start of the text.
void RemoveAll(std::string& text, std::string_view what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
    text.erase(pos, what.size());
}

// A whole text as a decimal integer (optional sign, surrounding blanks allowed).
bool ParseInteger(std::string_view text, int& out) {
  // from_chars accepts a leading '-' but not '+', so the '+' is stripped here. A lone "+" leaves
  // an empty text, which the final check rejects, and an out-of-range value fails through ec.
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::tm LocalTm(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Uses the Gregorian leap rule: 2000 is a leap year but 1900 is not, so 1900-02-29 fails. Years
// outside 1 to 9999 are refused before the table is indexed.
bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

std::string FormatDate(int year, int month, int day) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

}  // namespace

// For example, "1:05:09 PM" loses " PM", splits into 1, 05, 09, gets hour 13 and joins to
// "13:05:09". "9:05 AM" only gets padding and becomes "09:05". Any exception thrown on the way is
// turned into "invalid-date" by the catch.
std::string NormalizeTime(std::string_view text) {
  try {
    std::string t(text);
    bool pm = t.find("PM") != std::string::npos;
    bool am = !pm && t.find("AM") != std::string::npos;
    if (pm || am) {
      RemoveAll(t, pm ? " PM" : " AM");
      auto parts = Split(t, ':');
      if (pm) {
        int hour = 0;
        if (!ParseInteger(parts[0], hour)) return "invalid-date";
        if (hour <= 11) hour += 12;
        parts[0] = std::to_string(hour);
      }
      std::string joined;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += ':';
        joined += PadTwoDigits(parts[i]);
      }
      t = joined;
    }
    return std::string(Trim(t));
  } catch (...) {
    return "invalid-date";
  }
}

std::string NormalizeDate(std::string_view text) {
  // Any text with exactly two '-' keeps its first ten characters without further checks, so
  // "2023-10-16 13:05" gives "2023-10-16T".
  if (Split(text, '-').size() == 3) return std::string(text.substr(0, 10)) + "T";
  auto parts = Split(text, '/');
  if (parts.size() != 3) return {};
  int month = 0, day = 0, year = 0;
  if (ParseInteger(parts[0], month) && ParseInteger(parts[1], day) &&
      ParseInteger(parts[2], year) && IsValidDate(year, month, day))
    return FormatDate(year, month, day) + "T";
  // A slash date that fails to parse or validate falls back to today's local date, because the
  // first eleven characters of NowText are "yyyy-mm-ddT".
  return NowText().substr(0, 11);
}

std::string DateTimeText(DateTime value, bool withMilliseconds) {
  using namespace std::chrono;
  auto secs = time_point_cast<seconds>(value);
  // time_point_cast rounds toward zero. Half a second before the epoch therefore casts to 0, is
  // stepped back to -1 s, and leaves ms = 500.
  if (secs > value) secs -= seconds(1);  // floor for times before the epoch
  auto ms = duration_cast<milliseconds>(value - secs).count();
  std::tm tm = LocalTm(system_clock::to_time_t(secs));
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (withMilliseconds) {
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
    out += buf;
  }
  return out;
}

std::string NowText(bool withMilliseconds) {
  return DateTimeText(std::chrono::system_clock::now(), withMilliseconds);
}

DateTime ReadXmlTime(std::string_view text) {
  // Typed to return DateTime so that each "return fail();" compiles; it always throws.
  auto fail = [&]() -> DateTime {
    throw std::invalid_argument("\"" + std::string(text) + "\" is not a valid date-time");
  };
  std::string_view t = Trim(text);
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The digit check rejects the signs and blanks that ParseInteger would otherwise accept.
  auto num = [&](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > t.size()) return false;
    for (std::size_t i = pos; i < pos + len; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return ParseInteger(t.substr(pos, len), out);
  };
  if (!num(0, 4, year) || t.size() < 10 || t[4] != '-' || !num(5, 2, month) || t[7] != '-' ||
      !num(8, 2, day) || !IsValidDate(year, month, day))
    return fail();
  std::size_t pos = 10;
  long long nanos = 0;
  if (pos < t.size() && (t[pos] == 'T' || t[pos] == ' ')) {
    if (!num(pos + 1, 2, hour) || t.size() < pos + 6 || t[pos + 3] != ':' ||
        !num(pos + 4, 2, minute))
      return fail();
    pos += 6;
    if (pos < t.size() && t[pos] == ':') {
      if (!num(pos + 1, 2, second)) return fail();
      pos += 3;
      if (pos < t.size() && (t[pos] == '.' || t[pos] == ',')) {
        ++pos;
        long long scale = 100000000;
        std::size_t digits = 0;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
          // Each digit weighs a tenth of the one before, starting at 100 ms, so ".25" gives
          // 250000000 ns. After nine digits scale reaches 0, and further digits are consumed but
          // add nothing.
          nanos += (t[pos] - '0') * scale;
          scale /= 10;
          ++pos;
          ++digits;
        }
        if (!digits) return fail();
      }
    }
    // Second 60 is allowed. 24:00:00 is the only accepted hour-24 value, and mktime or timegm roll
    // it over to midnight of the next day.
    if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && (minute || second || nanos)))
      return fail();
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  std::time_t seconds;
  std::string_view zone = t.substr(pos);
  if (zone.empty()) {
    // The value -1 lets mktime decide whether daylight saving applies to a local time given
    // without a zone.
    tm.tm_isdst = -1;
    seconds = std::mktime(&tm);
  } else {
    int offsetMinutes = 0;
    if (zone != "Z") {
      int zh = 0, zm = 0;
      std::string_view z = zone.substr(1);
      if ((zone[0] != '+' && zone[0] != '-') || z.size() < 2) return fail();
      std::string_view zhText = z.substr(0, 2);
      // "+05:30" and "+0530" both give minutes "30", and "+05" gives "00". For example, "+05:30"
      // yields 330 minutes, so 19800 s are subtracted from the UTC reading.
      std::string_view zmText = z.size() > 2 ? z.substr(z[2] == ':' ? 3 : 2) : "00";
      if (!ParseInteger(zhText, zh) || !ParseInteger(zmText, zm) || zmText.size() != 2)
        return fail();
      offsetMinutes = (zh * 60 + zm) * (zone[0] == '-' ? -1 : 1);
    }
    // timegm reads the fields as UTC, and removing the offset turns the stated wall time into UTC.
    seconds = timegm(&tm) - offsetMinutes * 60;
  }
  return std::chrono::system_clock::from_time_t(seconds) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds(nanos));
}

}  // namespace qx
