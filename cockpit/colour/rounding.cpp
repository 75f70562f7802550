#include "colour/rounding.h"

#include <cfenv>
#include <cmath>

namespace qx {

namespace {

long double HalfEven(long double value) {
  // rint follows the current rounding mode (it may flag "inexact", which nothing here reads);
  // the process keeps the default, to nearest with ties to even, but a caller may have changed
  // it.
  const int mode = std::fegetround();
  if (mode == FE_TONEAREST) return std::rint(value);
  std::fesetround(FE_TONEAREST);
  const long double rounded = std::rint(value);
  std::fesetround(mode);
  return rounded;
}

long double PowerOfTen(int exponent) {
  long double result = 1;
  for (int i = 0; i < std::abs(exponent); ++i)
    result *= 10;
  return exponent < 0 ? 1 / result : result;
}

}  // namespace

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  return static_cast<double>(HalfEven(value));
}

double RoundDecimals(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const long double factor = PowerOfTen(decimals);
  const long double rounded = HalfEven(static_cast<long double>(value) * factor) / factor;
  // Huge values overflow the scaling; they carry no decimals to round anyway.
  return std::isfinite(rounded) ? static_cast<double>(rounded) : value;
}

double RoundTo(double value, int digit) {
  return RoundDecimals(value, -digit);
}

}  // namespace qx
