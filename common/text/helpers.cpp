/*
 * Gathers text utilities shared across the program: trimming and ASCII lower-casing, the date and
 * time helpers, locale-free number reading and writing, and membership and prefix tests. It also
 * holds a mutex-guarded registry that maps resource names to texts, and a UTF-8 validator. File
 * reading strips a UTF-8 byte order mark and falls back to Windows-1252 decoding through iconv
 * when the bytes are not valid UTF-8. File writing goes through a uniquely named temporary file
 * that is renamed over the target. The resource registry is the only state shared between calls.
 */
#include "text/helpers.h"
#include "text/short_decimal.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace qx {

// Only the six ASCII blank characters count. The result is a view into the caller's text, so that
// text must outlive it.
std::string_view Trim(std::string_view text) {
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

// Only A to Z change, so bytes of multi-byte UTF-8 characters pass through untouched.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string PadTwoDigits(std::string_view text) {
  std::string out;
  if (text.size() == 1) out = '0';
  out += text;
  return out;
}

namespace {

// n separators always give n + 1 parts, empty ones included.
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

// Erasing and then searching again from the same position removes every occurrence in one pass.
void RemoveAll(std::string& text, std::string_view what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos))
    text.erase(pos, what.size());
}

// A whole text as a decimal integer (optional sign, surrounding blanks allowed).
bool ParseInteger(std::string_view text, int& out) {
  // The '+' is stripped because from_chars refuses it. An empty or lone-sign text, trailing junk,
  // or an out-of-range value all return false.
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

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Under this rule 2000 is a leap year and 1900 is not.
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

std::string NormalizeTime(std::string_view text) {
  try {
    std::string t(text);
    bool pm = t.find("PM") != std::string::npos;
    bool am = !pm && t.find("AM") != std::string::npos;
    if (pm || am) {
      // "1:05:09 PM" becomes "1:05:09", then parts 1, 05, 09, and hour 1 turns into 13, giving
      // "13:05:09".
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
  // Exactly two '-' means an ISO-like date, whose first ten characters are kept as they are.
  if (Split(text, '-').size() == 3) return std::string(text.substr(0, 10)) + "T";
  auto parts = Split(text, '/');
  if (parts.size() != 3) return {};
  int month = 0, day = 0, year = 0;
  if (ParseInteger(parts[0], month) && ParseInteger(parts[1], day) &&
      ParseInteger(parts[2], year) && IsValidDate(year, month, day))
    return FormatDate(year, month, day) + "T";
  // An unreadable slash date becomes today's "yyyy-mm-ddT".
  return NowText().substr(0, 11);
}

std::string DateTimeText(DateTime value, bool withMilliseconds) {
  using namespace std::chrono;
  auto secs = time_point_cast<seconds>(value);
  // The cast truncates toward zero, so -0.5 s first becomes 0 and is then floored to -1 s with 500
  // ms left over.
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
  auto fail = [&]() -> DateTime {
    throw std::invalid_argument("\"" + std::string(text) + "\" is not a valid date-time");
  };
  std::string_view t = Trim(text);
  int year, month, day, hour = 0, minute = 0, second = 0;
  // Requiring digits here keeps signs and blanks out of fixed-width fields.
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
          // The first fraction digit is worth 100000000 ns. After nine digits scale is 0, so extra
          // precision is read but ignored.
          nanos += (t[pos] - '0') * scale;
          scale /= 10;
          ++pos;
          ++digits;
        }
        if (!digits) return fail();
      }
    }
    // Hour 24 is accepted only as 24:00:00, and mktime or timegm turn it into the next midnight.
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
    tm.tm_isdst = -1;
    seconds = std::mktime(&tm);
  } else {
    int offsetMinutes = 0;
    if (zone != "Z") {
      int zh = 0, zm = 0;
      std::string_view z = zone.substr(1);
      if ((zone[0] != '+' && zone[0] != '-') || z.size() < 2) return fail();
      std::string_view zhText = z.substr(0, 2);
      // The minutes follow an optional ':'. With only the hours given, minutes default to "00",
      // and "+05:30" ends up as an offset of 330 minutes.
      std::string_view zmText = z.size() > 2 ? z.substr(z[2] == ':' ? 3 : 2) : "00";
      if (!ParseInteger(zhText, zh) || !ParseInteger(zmText, zm) || zmText.size() != 2)
        return fail();
      offsetMinutes = (zh * 60 + zm) * (zone[0] == '-' ? -1 : 1);
    }
    seconds = timegm(&tm) - offsetMinutes * 60;
  }
  return std::chrono::system_clock::from_time_t(seconds) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds(nanos));
}

namespace {

// A whole text as a number with "." as the decimal point (no locale), as a Pascal-style float
// reader takes it: optional blanks around, optional sign, digits with an optional fraction and
// exponent; no "inf" or "nan".
bool ReadPointNumber(std::string_view text, double& out) {
  // from_chars for double ignores the locale, so only '.' acts as the decimal point.
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The sign is already removed, and requiring a digit or '.' next rules out "inf", "nan" and a
  // second sign that from_chars would accept.
  if (text.empty() ||
      !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = negative ? -value : value;
  return true;
}

double ReadPointNumberOr(std::string_view text, double fallback) {
  double value;
  return ReadPointNumber(text, value) ? value : fallback;
}

std::string ReplaceFirst(std::string_view text, char from, char to) {
  std::string s(text);
  if (auto pos = s.find(from); pos != std::string::npos) s[pos] = to;
  return s;
}

}  // namespace

double ReadNumberTolerant(std::string_view text, double fallback) {
  // The sentinel marks a failed first read, in which the first ',' was treated as the decimal
  // point ("1,5" reads as 1.5). A second attempt then swaps the first '.' for ',', and the
  // caller's fallback comes back if that also fails.
  constexpr double kNotRead = -99999;
  double value = ReadPointNumberOr(ReplaceFirst(text, ',', '.'), kNotRead);
  if (value != kNotRead) return value;
  return ReadPointNumberOr(ReplaceFirst(text, '.', ','), fallback);
}

std::string PointNumberText(double value) {
  constexpr int kPrecision = 15;
  // NaN and the infinities get fixed words. Both +0 and -0 compare equal to 0 and print as "0".
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return "0";
  // A value of at most 15 digits: its short decimal form is already the rounded one.
  if (TShortDecimal decimal; FindShortDecimal(value, decimal)) {
    std::string out;
    AppendFixedText(out, value, decimal);
    return out;
  }
  // d.dddddddddddddde±x, rounded to 15 significant digits, locale-independent.
  char buf[64];
  auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kPrecision - 1);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  auto ePos = sci.find('e');
  int exponent = 0;
  // The '+' of the exponent is skipped because from_chars refuses it.
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  // Trailing zeros of the mantissa go, but at least one digit stays.
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  // Built with append: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
  std::string out = negative ? "-" : "";
  const auto e = static_cast<std::size_t>(std::abs(exponent));
  // Exponents from -5 to 14 print in plain notation. For example, 0.0333… has exponent -2 and
  // becomes "0." plus one '0' plus the digits. 666.666… has exponent 2 and becomes
  // "666.666666666667". 1.5E10 has digits "15" and gets nine '0's appended.
  if (exponent < kPrecision && std::fabs(value) >= 0.00001) {
    if (exponent < 0) {
      out.append("0.").append(e - 1, '0').append(digits);
    } else if (e + 1 >= digits.size()) {
      out.append(digits).append(e + 1 - digits.size(), '0');
    } else {
      out.append(digits, 0, e + 1).append(1, '.').append(digits, e + 1);
    }
  } else {
    // Very small or large values print as the first digit, the rest after '.', and then 'E' with
    // the exponent, as in "3.33333333333333E19".
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    out.append(1, 'E').append(std::to_string(exponent));
  }
  return out;
}

// An empty candidate list gives false.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> candidates) {
  return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

bool IsOneOf(std::string_view text, std::span<const std::string> candidates) {
  return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

// An empty prefix matches every text, and an empty prefix list matches none.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return text.starts_with(p); });
}

bool StartsWithAny(std::string_view text, std::span<const std::string> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return text.starts_with(p); });
}

namespace {

// Function-local statics are built on first use, so registration from other static initialisers
// finds them ready.
std::mutex& ResourceMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string, std::less<>>& Resources() {
  // std::less<> lets ResourceText look names up by string_view without building a std::string.
  static std::map<std::string, std::string, std::less<>> resources;
  return resources;
}

}  // namespace

void RegisterResource(std::string_view name, std::string_view text) {
  std::lock_guard lock(ResourceMutex());
  // Registering an existing name replaces its text.
  Resources()[std::string(name)] = std::string(text);
}

std::string ResourceText(std::string_view name) {
  std::string text;
  {
    std::lock_guard lock(ResourceMutex());
    auto it = Resources().find(name);
    if (it == Resources().end())
      throw std::out_of_range("No resource named \"" + std::string(name) + "\"");
    // The text is copied under the lock, so stripping and returning it need no lock. An unknown
    // name throws out_of_range.
    text = it->second;
  }
  // CR, LF and tab are removed anywhere in the text, not only at the ends.
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n' || c == '\t'; });
  return text;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0, n = bytes.size();
  auto cont = [&](std::size_t k) {
    return k < n && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
  };
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    // Bytes C0 and C1 (overlong two-byte forms), F5 to FF, and a continuation byte in lead
    // position all fall to the final else and fail.
    if (c < 0x80) {
      ++i;
    } else if (c >= 0xC2 && c <= 0xDF) {
      if (!cont(i + 1)) return false;
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!cont(i + 1) || !cont(i + 2)) return false;
      auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
        return false;  // overlong, UTF-16 surrogates
      i += 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      // F0 followed by a second byte below 90 would be overlong, and F4 followed by a second byte
      // above 8F would go beyond U+10FFFF.
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {
// Writes at most three bytes, so only code points below 0x10000 are encoded. The byte 0x81, for
// example, becomes C2 81.
void AppendUtf8(std::string& out, unsigned codepoint) {
  if (codepoint < 0x80) {
    out += static_cast<char>(codepoint);
  } else if (codepoint < 0x800) {
    out += static_cast<char>(0xC0 | (codepoint >> 6));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codepoint >> 12));
    out += static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codepoint & 0x3F));
  }
}
}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's failure
    throw std::runtime_error(std::string("cannot convert from Windows-1252: ") +
                             std::strerror(errno));
  std::string out;
  // The reservation is only a hint, since one input byte can need up to three output bytes, as the
  // euro sign does.
  out.reserve(bytes.size() * 2);
  char buffer[4096];
  // iconv takes a non-const char** for its input but only advances the pointer.
  auto* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  // An empty input skips the loop and returns an empty text.
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // E2BIG only means the 4096-byte buffer is full; its converted bytes are appended and the loop
    // continues where iconv stopped.
    std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (r == static_cast<std::size_t>(-1) && errno == EILSEQ) {
      // The five bytes Windows-1252 leaves undefined map to the C1 controls of the same value,
      // as Windows itself converts them.
      AppendUtf8(out, static_cast<unsigned char>(*in));
      ++in;
      --inLeft;
    } else if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      iconv_close(cd);
      throw std::runtime_error(std::string("cannot convert from Windows-1252: ") +
                               std::strerror(errno));
    }
  }
  iconv_close(cd);
  return out;
}

std::string ReadTextFile(const std::string& path) {
  std::string bytes;
  try {
    // Reading in binary mode keeps CR bytes and avoids any newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw std::runtime_error("read failed");
    bytes = std::move(content).str();
  } catch (const std::exception& e) {
    // Open and read failures are rethrown with the path prepended.
    throw std::runtime_error("Error reading file " + path + ": " + e.what());
  }
  // The UTF-8 byte order mark is dropped before the validity check, so it never reaches callers.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  // Plain ASCII is valid UTF-8 and is returned unchanged; anything else is decoded as
  // Windows-1252.
  if (IsValidUtf8(bytes)) return bytes;
  try {
    return Windows1252ToUtf8(bytes);
  } catch (const std::exception& e) {
    throw std::runtime_error("Error reading file " + path + ": " + e.what());
  }
}

void WriteTextFile(const std::string& path, std::string_view text) {
  auto fail = [&](const std::string& reason) {
    throw std::runtime_error("Error writing file " + path + ": " + reason);
  };
  static std::atomic<unsigned> counter{0};
  // The process id plus a per-process counter keeps temporary names distinct across processes and
  // concurrent calls. The name sits next to the target, so both are on the same filesystem.
  std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  // O_EXCL makes the open fail instead of reusing an existing file. The 0666 mode is still reduced
  // by the umask.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail(std::strerror(errno));
  const char* p = text.data();
  std::size_t left = text.size();
  // write may store fewer bytes than asked for, so the loop continues from where it stopped and
  // retries calls interrupted by a signal.
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      // errno is saved before close and unlink can overwrite it.
      std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      fail(reason);
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // rename runs only after a successful close, and it replaces the target in one step, so readers
  // see either the old content or the new. On failure the temporary file is removed.
  if (::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    fail(reason);
  }
}

}  // namespace qx
