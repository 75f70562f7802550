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
    // Below 10^15 the nearest integer fits; the cast rounds without a library call.
    const auto m = static_cast<std::uint64_t>(scaled + 0.5);
    if (static_cast<double>(m) / kPowers[d] != magnitude) continue;
    const auto res = std::to_chars(out.digits, out.digits + sizeof out.digits, m);
    out.length = static_cast<int>(res.ptr - out.digits);
    out.decimals = d;
    return true;
  }
  return false;
}

}  // namespace qx
