#pragma once
// Stateless time and date helpers: the instruments' time and date normalisers, date-time texts
// in local time, the XML date-time reader. Safe on any thread.

#include <chrono>
#include <string>
#include <string_view>

namespace qx {

using DateTime = std::chrono::system_clock::time_point;

// A one-character text gets a leading "0" ("5" -> "05"); anything else is returned as it is.
std::string PadTwoDigits(std::string_view text);

// Instrument times such as "1:05:09 PM" become 24-hour "13:05:09"; texts without AM/PM are kept
// (trimmed). Any error gives "invalid-date".
std::string NormalizeTime(std::string_view text);

// "2023-10-16 ..." (three "-"-separated parts) gives "2023-10-16T"; "10/16/2023" (month/day/year;
// a bad date counts as today) gives "2023-10-16T"; other texts give "".
std::string NormalizeDate(std::string_view text);

// Local time as yyyy-mm-ddThh:nn:ss, or yyyy-mm-ddThh:nn:ss.zzz with withMilliseconds; no zone.
std::string DateTimeText(DateTime value, bool withMilliseconds = false);
std::string NowText(bool withMilliseconds = false);

// An ISO 8601 / XML date-time ("2023-10-16T13:05:09", optional fraction, optional "Z" or
// "+hh:mm"); a text without zone is local time. Raises std::invalid_argument naming the text.
DateTime ReadXmlTime(std::string_view text);

}  // namespace qx
