#pragma once
// Locale-independent number texts: the tolerant reader of either decimal separator and the point
// number text. Safe on any thread.

#include <string>
#include <string_view>

namespace qx {

// Reads a number written with "," or "." as decimal separator, whatever the process locale:
// the first "," becomes "." and the text is read; when that fails, the first "." becomes "," and
// the text is read again, giving `fallback` when that fails too.
double ReadNumberTolerant(std::string_view text, double fallback);

// A number in the general form with 15 significant digits and "." as decimal separator:
// 1.5 -> "1.5", 100 -> "100", 0.00001 -> "0.00001", 0.000009 -> "9E-6", 1e20 -> "1E20"
// (fixed form for magnitudes from 0.00001 up to 15 integer digits, else scientific).
std::string PointNumberText(double value);

}  // namespace qx
