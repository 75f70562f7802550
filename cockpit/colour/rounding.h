#pragma once
// Rounding of the cockpit's colour numbers: half to even ("banker's rounding"), computed in
// extended precision so that a value such as 50.5 rounds to 50 and 51.5 to 52.

namespace qx {

// Rounds to the nearest integer, half to even. Non-finite values are returned unchanged.
double RoundHalfEven(double value);
// Scales by 10^decimals, rounds half to even and scales back.
double RoundDecimals(double value, int decimals);
// Rounding by power-of-ten digit: digit -2 keeps two decimals, digit 1 rounds to tens.
double RoundTo(double value, int digit);

}  // namespace qx
