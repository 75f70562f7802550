/*
 * Stateless byte-level string helpers: each compares exactly and changes only ASCII, so UTF-8
 * bytes pass through untouched.
 */
#include "text/strings.h"

#include <algorithm>

namespace qx {

// Tests the six C whitespace characters directly, so the result does not depend on the locale as
// std::isspace can. An all-blank text trims to an empty view into the same buffer.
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

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Linear search; an empty candidate list gives false.
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> candidates) {
  return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

bool IsOneOf(std::string_view text, std::span<const std::string> candidates) {
  return std::find(candidates.begin(), candidates.end(), text) != candidates.end();
}

// An empty prefix matches any text, so a list holding "" is true for every input.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return text.starts_with(p); });
}

bool StartsWithAny(std::string_view text, std::span<const std::string> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return text.starts_with(p); });
}

// Cuts at the first CR or LF, whichever comes first; a text with neither is returned whole, and an
// empty text gives an empty string.
std::string FirstLine(std::string_view text) {
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace qx
