// The compact JSON writer. It writes what nlohmann's dump(-1, ' ', true, replace) writes (numbers
// that are not whole below 1e-4 and from 1e15 in the form a JavaScript server writes them, see
// AppendDouble), without its per-value indirections: measurement documents hold thousands of
// numbers and printing them is a large share of converting a scan. Texts with bytes above 127 (rare
// in documents) still go through nlohmann's escaper, so invalid UTF-8 is replaced exactly as
// before.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json.h"
#include "text/short_decimal.h"

namespace qx {

namespace {

// A finite double: the shortest digits that read back to the same value, in the form a
// JavaScript server (CouchDB's, the page) writes a number that is not a whole one, so a value
// read from a stored document prints back as it was read: fixed notation down to 1e-6 and, for
// values with a fraction, up to 1e21; otherwise d.ddde±X (exponent digits as needed). Integral
// values, which such a server writes as integers (read back as integers), keep nlohmann's form:
// fixed below 1e15 ending in ".0", else d.ddde+XX.
void AppendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  if (TShortDecimal decimal; FindShortDecimal(value, decimal)) {
    AppendFixedText(out, value, decimal);
    if (decimal.decimals == 0) out.append(".0");
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e±XX.
  std::array<char, 40> sci{};
  const auto [sciEnd, ec] =
      std::to_chars(sci.data(), sci.data() + sci.size(), value, std::chars_format::scientific);
  (void)ec;  // the buffer is large enough for every double
  const char* p = sci.data();
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[20] = {};
  int len = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[len++] = *p;
  int exponent = 0;
  ++p;
  if (*p == '+') ++p;
  std::from_chars(p, sciEnd, exponent);

  constexpr int kMinExp = -6;          // JavaScript: fixed from 1e-6
  constexpr int kMaxExp = 15;          // integral values: fixed below 1e15 (nlohmann)
  constexpr int kMaxFractionExp = 21;  // values with a fraction: fixed below 1e21 (JavaScript)
  const int n = exponent + 1;          // position of the decimal point relative to the first digit
  if (len <= n && n <= kMaxExp) {
    out.append(digits, static_cast<std::size_t>(len));
    out.append(static_cast<std::size_t>(n - len), '0');
    out.append(".0");
  } else if (0 < n && n < len && n <= kMaxFractionExp) {
    out.append(digits, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits + n, static_cast<std::size_t>(len - n));
  } else if (kMinExp < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(len));
  } else {
    out.push_back(digits[0]);
    if (len > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(len - 1));
    }
    out.push_back('e');
    int e = n - 1;
    out.push_back(e < 0 ? '-' : '+');
    if (e < 0) e = -e;
    char buf[8];
    const auto res = std::to_chars(buf, buf + sizeof buf, e);
    out.append(buf, res.ptr);
  }
}

template <class Integer>
void AppendInteger(std::string& out, Integer value) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}

void AppendString(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    if (c >= 0x80) {
      // Multi-byte (or invalid) UTF-8: nlohmann's escaper writes \u escapes and U+FFFD.
      out.append(JsonValue(text).dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace));
      return;
    }
  }
  out.push_back('"');
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) continue;
    out.append(text, plainFrom, i - plainFrom);
    plainFrom = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, plainFrom, std::string::npos);
  out.push_back('"');
}

void AppendValue(std::string& out, const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const JsonValue::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        AppendString(out, name);
        out.push_back(':');
        AppendValue(out, member);
      }
      out.push_back('}');
      return;
    }
    case JsonValue::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& element : value.get_ref<const JsonValue::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        AppendValue(out, element);
      }
      out.push_back(']');
      return;
    }
    case JsonValue::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      return;
    case JsonValue::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case JsonValue::value_t::number_integer:
      AppendInteger(out, value.get<JsonValue::number_integer_t>());
      return;
    case JsonValue::value_t::number_unsigned:
      AppendInteger(out, value.get<JsonValue::number_unsigned_t>());
      return;
    case JsonValue::value_t::number_float:
      AppendDouble(out, value.get<double>());
      return;
    case JsonValue::value_t::null:
      out.append("null");
      return;
    default:
      // Binary and discarded values never occur in documents; keep nlohmann's text for them.
      out.append(value.dump(-1, ' ', true, nlohmann::detail::error_handler_t::replace));
      return;
  }
}

}  // namespace

std::string PrintJson(const JsonValue& value) {
  std::string out;
  out.reserve(256);
  AppendValue(out, value);
  return out;
}

}  // namespace qx
