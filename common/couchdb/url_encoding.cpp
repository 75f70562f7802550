/*
 * Percent-encoders for URL parts: each walks the text byte by byte and either keeps a byte or
 * writes it as %XX in upper-case hex. EncodeURIComponent is the form-style base that
 * EncodePathSegment and EncodeDocumentId build on. PathEncode and EncodeWholeURL share the Encode
 * template with different keep predicates.
 */
#include "couchdb/url_encoding.h"

namespace qx {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// High nibble, then low nibble: 0xE9 becomes "%E9", a space "%20".
void AppendPercent(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <class KeepFn>
std::string Encode(std::string_view text, KeepFn keep) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (keep(c))
      out += ch;
    else
      AppendPercent(out, c);
  }
  return out;
}

bool PathSafe(unsigned char c) {
  // Controls, space, DEL and every byte from 0x80 up (UTF-8 sequences) are always encoded.
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '#':
    case '%':
    case '{':
    case '}':
    case '|':
    case '\\':
    case '^':
    case '[':
    case ']':
    case '`':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string EncodeURIComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (IsAlnum(c)) {
      out += ch;
    } else {
      switch (c) {
        case '!':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '_':
        case '~':
          out += ch;
          break;
        case ' ':
          out += '+';
          break;
        default:
          AppendPercent(out, c);
      }
    }
  }
  return out;
}

std::string EncodePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : EncodeURIComponent(text)) {
    if (ch == '+')
      out += "%20";
    else
      out += ch;
  }
  return out;
}

std::string EncodeDocumentId(std::string_view id) {
  // The prefix match is case-sensitive, and only the slash after the prefix stays: "_design/a/b"
  // becomes "_design/a%2Fb".
  for (std::string_view prefix : {std::string_view("_design/"), std::string_view("_local/")})
    if (id.starts_with(prefix))
      return std::string(prefix) + EncodePathSegment(id.substr(prefix.size()));
  return EncodePathSegment(id);
}

std::string PathEncode(std::string_view text) {
  return Encode(text, PathSafe);
}

std::string EncodeWholeURL(std::string_view url) {
  return Encode(url, [](unsigned char c) { return PathSafe(c) || c == '%' || c == '#'; });
}

}  // namespace qx
