#include "json/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qx {

// Only A–Z fold to a–z; bytes from 0x80 match only themselves, so "ID" equals "id" but UTF-8
// letters differ by case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    if (x != y) return false;
  }
  return true;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return lower;
}

namespace {

// Refuses arrays and objects nested deeper than kMaxJsonNesting before anything is built: copying
// and printing a value recurse once per level, so a deep text would exhaust the stack later.
void CheckNesting(std::string_view text) {
  // Closing brackets only lower the count, so mismatched or stray closers are left for the parser
  // to report.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  std::size_t line = 1;
  std::size_t column = 0;
  for (const char c : text) {
    // Columns count bytes; a newline resets to 0 so the following byte is column 1.
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    // Inside a string, brackets are text; an escaped quote such as \" does not end the string.
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // The 513th unclosed '[' or '{' throws, before the parser recurses that deep.
      if (++depth > kMaxJsonNesting)
        throw EJsonParseError("Invalid JSON: parse error at line " + std::to_string(line) +
                              ", column " + std::to_string(column) + ": nested deeper than " +
                              std::to_string(kMaxJsonNesting) + " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

}  // namespace

namespace {
// The value of the four hex digits at `at`, or -1.
int Hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    // For "00e9": 0, 0, 14, 233.
    value = value * 16 + digit;
  }
  return value;
}
}  // namespace

std::string ReplaceLoneSurrogateEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that is the last byte is copied alone.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const int unit = text[i + 1] == 'u' ? Hex4(text, i + 2) : -1;
    if (unit < 0xD800 || unit > 0xDFFF) {  // any other escape, "\\" included, stays whole
      out.append(text.substr(i, 2));
      ++i;
      continue;
    }
    const bool high = unit <= 0xDBFF;
    const bool paired = high && i + 12 <= text.size() && text[i + 6] == '\\' &&
                        text[i + 7] == 'u' && Hex4(text, i + 8) >= 0xDC00 &&
                        Hex4(text, i + 8) <= 0xDFFF;
    if (paired) {
      out.append(text.substr(i, 12));
      i += 11;
    } else {
      out += "\\uFFFD";
      i += 5;
    }
  }
  return out;
}

JsonValue ParseJson(std::string_view text) {
  CheckNesting(text);
  try {
    return JsonValue::parse(text.begin(), text.end());
  } catch (const JsonValue::exception& e) {
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1, column 5:
    // syntax error while parsing value - ..."; keep the part after the id. A number too large
    // for a double ("1E400") arrives as an out_of_range error.
    std::string message = e.what();
    if (auto pos = message.find("] "); pos != std::string::npos) message.erase(0, pos + 2);
    throw EJsonParseError("Invalid JSON: " + message);
  }
}

JsonValue NewObject() {
  return JsonValue::object();
}
JsonValue NewArray() {
  return JsonValue::array();
}

const JsonValue* FindMember(const JsonValue& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const JsonValue::object_t&>();
  // Goes through the map's FindName rather than operator[], so a missing name adds no member.
  auto it = members.FindName(name);
  return it == members.end() ? nullptr : &it->second;
}

JsonValue* FindMember(JsonValue& object, std::string_view name) {
  // The const_cast is sound because the caller passed a non-const object.
  return const_cast<JsonValue*>(FindMember(std::as_const(object), name));
}

bool HasMember(const JsonValue& object, std::string_view name) {
  return FindMember(object, name) != nullptr;
}

namespace {

JsonValue& MemberOfKind(JsonValue& object, std::string_view name, JsonValue::value_t kind) {
  // The null member that operator[] creates for a missing name is then replaced by an empty
  // container. A member of another kind is returned unchanged.
  if (object.is_null()) object = JsonValue::object();
  JsonValue& member = object[std::string(name)];
  if (member.is_null()) member = JsonValue(kind);
  return member;
}

// Reads a whole text as a number the way JSON writes one ("." as the decimal point), without
// regard to the process locale.
bool ParseWholeNumber(std::string_view text, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // from_chars takes no leading '+' or whitespace, so "+12" and " 12" fail. "1e3" and "-2.5"
  // succeed.
  auto [end, ec] = std::from_chars(first, last, out);
  // The empty check keeps "" from counting as a number.
  return ec == std::errc() && end == last && !text.empty();
}

}  // namespace

JsonValue& MemberObject(JsonValue& object, std::string_view name) {
  return MemberOfKind(object, name, JsonValue::value_t::object);
}

JsonValue& MemberArray(JsonValue& object, std::string_view name) {
  return MemberOfKind(object, name, JsonValue::value_t::array);
}

bool RemoveMember(JsonValue& object, std::string_view name) {
  if (!object.is_object()) return false;
  return object.erase(std::string(name)) > 0;
}

std::string AsText(const JsonValue& value, std::string_view fallback) {
  if (value.is_string()) return value.get<std::string>();
  // Numbers and booleans give their printed JSON: 1.5 gives "1.5", a float 3 gives "3.0", true
  // gives "true".
  if (value.is_number() || value.is_boolean()) return PrintJson(value);
  return std::string(fallback);
}

std::int64_t AsInteger(const JsonValue& value, std::int64_t fallback) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    // Unsigned values above the int64 maximum give the fallback instead of wrapping.
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? fallback
               : static_cast<std::int64_t>(u);
  }
  double d = 0.0;
  if (value.is_number_float())
    d = value.get<double>();
  else if (value.is_boolean())
    return value.get<bool>() ? 1 : 0;
  else if (!value.is_string() || !ParseWholeNumber(value.get_ref<const std::string&>(), d))
    return fallback;
  // 9.2e18 lies just below the int64 maximum (about 9.223e18), so the cast cannot overflow. trunc
  // rounds toward zero: "-2.7" gives -2, "1e3" gives 1000.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return fallback;
  return static_cast<std::int64_t>(std::trunc(d));
}

double AsNumber(const JsonValue& value, double fallback) {
  if (value.is_number()) return value.get<double>();
  if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
  double d = 0.0;
  if (value.is_string() && ParseWholeNumber(value.get_ref<const std::string&>(), d)) return d;
  return fallback;
}

bool AsBool(const JsonValue& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  // Any non-zero number is true: 0.5 and -1 both give true.
  if (value.is_number()) return value.get<double>() != 0.0;
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    // "TRUE" and "False" convert; a text such as "1" or "yes" gives the fallback.
    if (EqualsIgnoringAsciiCase(s, "true")) return true;
    if (EqualsIgnoringAsciiCase(s, "false")) return false;
  }
  return fallback;
}

std::string GetText(const JsonValue& object, std::string_view name, std::string_view fallback) {
  const JsonValue* m = FindMember(object, name);
  // A member that is present but null or a container still gives the fallback, through AsText.
  return m ? AsText(*m, fallback) : std::string(fallback);
}

std::int64_t GetInteger(const JsonValue& object, std::string_view name, std::int64_t fallback) {
  const JsonValue* m = FindMember(object, name);
  return m ? AsInteger(*m, fallback) : fallback;
}

double GetNumber(const JsonValue& object, std::string_view name, double fallback) {
  const JsonValue* m = FindMember(object, name);
  return m ? AsNumber(*m, fallback) : fallback;
}

bool GetBool(const JsonValue& object, std::string_view name, bool fallback) {
  const JsonValue* m = FindMember(object, name);
  return m ? AsBool(*m, fallback) : fallback;
}

namespace {
const JsonValue* ElementAt(const JsonValue& array, std::size_t index) {
  // The index is checked before operator[], so an out-of-range index gives null rather than an
  // access past the end.
  return array.is_array() && index < array.size() ? &array[index] : nullptr;
}
}  // namespace

std::string GetTextAt(const JsonValue& array, std::size_t index, std::string_view fallback) {
  const JsonValue* e = ElementAt(array, index);
  return e ? AsText(*e, fallback) : std::string(fallback);
}

std::int64_t GetIntegerAt(const JsonValue& array, std::size_t index, std::int64_t fallback) {
  const JsonValue* e = ElementAt(array, index);
  return e ? AsInteger(*e, fallback) : fallback;
}

double GetNumberAt(const JsonValue& array, std::size_t index, double fallback) {
  const JsonValue* e = ElementAt(array, index);
  return e ? AsNumber(*e, fallback) : fallback;
}

bool GetBoolAt(const JsonValue& array, std::size_t index, bool fallback) {
  const JsonValue* e = ElementAt(array, index);
  return e ? AsBool(*e, fallback) : fallback;
}

}  // namespace qx
