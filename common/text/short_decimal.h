#pragma once
// The short decimal form of a double. Most numbers in measurements are rounded to a few
// decimals; for them the shortest text that reads back as the value is the integer
// m = |value| * 10^d for the smallest d at which m / 10^d is the value again (m / 10^d with both
// exact is rounded once, as reading the text is): no text with fewer decimals reads back, and
// below 10^15 only one m of that length can. Much cheaper than a general shortest-digits search.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

namespace qx {

struct TShortDecimal {
  char digits[24];  // the digits of m, no sign
  int length = 0;
  int decimals = 0;  // d
};

// False when |value| is outside [1e-4, 1e15) or needs more than 8 decimals.
inline bool FindShortDecimal(double value, TShortDecimal& out) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return false;
  for (int d = 0; d < static_cast<int>(std::size(kPowers)); ++d) {
    const double scaled = magnitude * kPowers[d];
    if (scaled >= 1e15) return false;
    // Below 10^15 the nearest integer fits; the cast rounds without a library call (the value is
    // not negative, and a rounding that does not read back is rejected below).
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    const auto m = static_cast<std::uint64_t>(scaled + 0.5);
    if (static_cast<double>(m) / kPowers[d] != magnitude) continue;
    const auto res = std::to_chars(out.digits, out.digits + sizeof out.digits, m);
    out.length = static_cast<int>(res.ptr - out.digits);
    out.decimals = d;
    return true;
  }
  return false;
}

// The fixed-notation text of `value` from its short decimal form: the digits with the point d
// places from the right ("0." and zeros in front when there are fewer digits), no point when d is
// 0.
inline void AppendFixedText(std::string& out, double value, const TShortDecimal& decimal) {
  const auto len = static_cast<std::size_t>(decimal.length);
  const auto d = static_cast<std::size_t>(decimal.decimals);
  if (value < 0) out.push_back('-');
  if (d == 0)
    out.append(decimal.digits, len);
  else if (len > d)
    out.append(decimal.digits, len - d).append(1, '.').append(decimal.digits + len - d, d);
  else
    out.append("0.").append(d - len, '0').append(decimal.digits, len);
}

}  // namespace qx
