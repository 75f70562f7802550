#include "text/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "text/short_decimal.h"
#include "text/strings.h"

namespace qx {

namespace {

// A whole text as a number with "." as the decimal point (no locale), as a Pascal-style float
// reader takes it: optional blanks around, optional sign, digits with an optional fraction and
// exponent; no "inf" or "nan".
bool ReadPointNumber(std::string_view text, double& out) {
  text = Trim(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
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
  constexpr double kNotRead = -99999;
  double value = ReadPointNumberOr(ReplaceFirst(text, ',', '.'), kNotRead);
  if (value != kNotRead) return value;
  return ReadPointNumberOr(ReplaceFirst(text, '.', ','), fallback);
}

std::string PointNumberText(double value) {
  constexpr int kPrecision = 15;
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
  std::from_chars(sci.data() + ePos + (sci[ePos + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                  exponent);
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  // Built with append: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
  std::string out = negative ? "-" : "";
  const auto e = static_cast<std::size_t>(std::abs(exponent));
  if (exponent < kPrecision && std::fabs(value) >= 0.00001) {
    if (exponent < 0) {
      out.append("0.").append(e - 1, '0').append(digits);
    } else if (e + 1 >= digits.size()) {
      out.append(digits).append(e + 1 - digits.size(), '0');
    } else {
      out.append(digits, 0, e + 1).append(1, '.').append(digits, e + 1);
    }
  } else {
    out.append(digits, 0, 1);
    if (digits.size() > 1) out.append(1, '.').append(digits, 1);
    out.append(1, 'E').append(std::to_string(exponent));
  }
  return out;
}

}  // namespace qx
