// The library's own JSON reader: a small tree parser that decodes strings in place in a private
// copy of the text. Storage is pooled per thread, so a parse allocates nothing once warm.
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

// Compared in the destructor with the capacity of the text and of the node array in bytes; if
// either exceeds it, the storage is deleted.
constexpr std::size_t kPoolKeepBytes = 1 << 20;  // larger buffers are released, not pooled

// Holds storages returned by finished documents, reused last-in first-out. A document keeps a
// pointer to this vector, so its storage goes back to the pool of the thread that created it.
std::vector<std::unique_ptr<JsonDocument::Storage>>& Pool() {
  thread_local std::vector<std::unique_ptr<JsonDocument::Storage>> pool;
  return pool;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}
// Returns -1 for a non-hex byte; ParseNumber also uses it for the value of decimal and octal
// digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first byte that does not begin a well-formed UTF-8 sequence (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF), or nullptr.
char* FirstInvalidUtf8(char* p, const char* end) {
  const auto byte = [](const char* q) { return static_cast<unsigned char>(*q); };
  while (p < end) {
    const unsigned lead = byte(p);
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length = 0;
    // Narrowed ranges shut out the forbidden forms: after E0 the second byte must be A0..BF
    // (otherwise overlong), after ED 80..9F (otherwise a surrogate), after F0 90..BF, and after F4
    // 80..8F (otherwise above U+10FFFF). For example ED A0 80 would encode U+D800 and is refused
    // at its first byte.
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Continuation bytes 80..BF used as a lead, the overlong leads C0 and C1, and F5..FF end
      // here.
      return p;
    }
    // A sequence cut off by the end of the text is invalid at its lead byte.
    if (end - p < length) return p;
    if (byte(p + 1) < low || byte(p + 1) > high) return p;
    for (int i = 2; i < length; ++i)
      if (byte(p + i) < 0x80 || byte(p + i) > 0xBF) return p;
    p += length;
  }
  return nullptr;
}

}  // namespace

// Builds a flat node array over the text, with node 0 as the root. Children are linked by
// first_child and next_sibling indices, where 0 means none; this works because no child can be
// node 0. Strings are not copied: nodes hold offsets and lengths into the decoded text.
class JsonParser {
 public:
  // begin_, p_ and end_ point into text, which must not be resized while parsing; decoding in
  // place never grows it, so they stay valid.
  JsonParser(std::string& text, std::vector<JsonNode>& nodes)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), nodes_(nodes) {}

  bool Parse() {
    nodes_.emplace_back();
    // The whole text is checked once up front, so string decoding copies bytes without further
    // checks; on failure the error offset is the first bad byte.
    if (char* bad = FirstInvalidUtf8(p_, end_)) {
      p_ = bad;
      return Fail("invalid UTF-8");
    }
    if (!SkipSpace()) return false;
    if (p_ == end_) return Fail("unexpected end of text");
    return ParseValue(0, 0);
  }
  const char* error() const { return error_; }
  // The offset of p_ at the time of failure; number errors move p_ back to the number's first
  // byte, so the offset names where the number began.
  std::size_t error_offset() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  bool Fail(const char* what) {
    error_ = what;
    return false;
  }

  // Skips white space, /* block */ and // line comments.
  bool SkipSpace() {
    // A control character, space or '/' (and, where char is signed, any byte 0x80 or above) takes
    // the loop, which stops at the first byte that begins neither white space nor a comment.
    if (p_<end_&& * p_> ' ' && *p_ != '/') return true;  // the usual case: nothing to skip
    while (p_ < end_) {
      char c = *p_;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++p_;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '*') {
        const char* close = nullptr;
        for (const char* q = p_ + 2; q + 1 < end_; ++q) {
          if (q[0] == '*' && q[1] == '/') {
            close = q;
            break;
          }
        }
        if (close == nullptr) return Fail("endless comment");
        p_ = const_cast<char*>(close) + 2;
      } else if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
        while (p_ < end_ && *p_ != '\n')
          ++p_;
      } else {
        break;
      }
    }
    return true;
  }

  std::uint32_t NewNode() {
    // Node indices are 32-bit and 0 is reserved, so the count is held below 2^32. The exception
    // leaves the parser, and the document constructor rethrows it after freeing its storage.
    if (nodes_.size() >= 0xFFFFFFF0u) throw std::length_error("JSON text too large");
    nodes_.emplace_back();
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  std::uint32_t Offset(const char* q) const { return static_cast<std::uint32_t>(q - begin_); }

  bool ParseValue(std::uint32_t index, int depth) {
    switch (*p_) {
      case '{':
      case '[':
        // depth counts the enclosing containers, so kMaxJsonDepth bounds the recursion of
        // ParseValue and ParseContainer.
        if (depth >= kMaxJsonDepth) return Fail("nesting too deep");
        return ParseContainer(index, depth, *p_ == '{');
      case '"': {
        std::uint32_t off = 0, len = 0;
        if (!ParseString(off, len)) return false;
        nodes_[index].type = JsonType::kString;
        nodes_[index].text_offset = off;
        nodes_[index].text_length = len;
        return true;
      }
      case 't':
        return ParseLiteral(index, "true", JsonType::kBool, 1);
      case 'f':
        return ParseLiteral(index, "false", JsonType::kBool, 0);
      case 'n':
        return ParseLiteral(index, "null", JsonType::kNull, 0);
      default:
        if (*p_ == '-' || IsDigit(*p_)) return ParseNumber(index);
        return Fail("unexpected chars");
    }
  }

  bool ParseLiteral(std::uint32_t index, std::string_view word, JsonType type, int value) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return Fail("unexpected chars");
    p_ += word.size();
    nodes_[index].type = type;
    nodes_[index].integer = value;
    return true;
  }

  // A comma followed directly by the closing bracket is accepted, so [1,] holds one child;
  // duplicate keys are all kept, in order.
  bool ParseContainer(std::uint32_t index, int depth, bool object) {
    const char close = object ? '}' : ']';
    nodes_[index].type = object ? JsonType::kObject : JsonType::kArray;
    ++p_;
    std::uint32_t last = 0;
    for (;;) {
      if (!SkipSpace()) return false;
      if (p_ == end_) return Fail("unexpected end of text");
      if (*p_ == close) {
        ++p_;
        return true;
      }
      std::uint32_t key_off = 0, key_len = 0;
      if (object) {
        if (*p_ != '"') return Fail("unexpected chars");
        if (!ParseString(key_off, key_len)) return false;
        if (!SkipSpace()) return false;
        if (p_ == end_) return Fail("unexpected end of text");
        if (*p_ != ':') return Fail("unexpected chars");
        ++p_;
        if (!SkipSpace()) return false;
        if (p_ == end_) return Fail("unexpected end of text");
      }
      // NewNode can reallocate nodes_, so nodes are reached by index after it rather than through
      // references held across the call.
      const std::uint32_t child = NewNode();
      nodes_[child].key_offset = key_off;
      nodes_[child].key_length = key_len;
      if (last == 0) {
        nodes_[index].first_child = child;
      } else {
        nodes_[last].next_sibling = child;
      }
      last = child;
      ++nodes_[index].child_count;
      if (!ParseValue(child, depth + 1)) return false;
      if (!SkipSpace()) return false;
      if (p_ == end_) return Fail("unexpected end of text");
      if (*p_ == ',') {
        ++p_;
      } else if (*p_ != close) {
        return Fail("unexpected chars");
      }
    }
  }

  bool ReadHex4(const char* q, unsigned& unit) const {
    if (end_ - q < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int h = HexValue(q[i]);
      if (h < 0) return false;
      unit = unit * 16 + static_cast<unsigned>(h);
    }
    return true;
  }

  static char* PutUtf8(char* w, unsigned cp) {
    auto byte = [](unsigned v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (cp < 0x80) {
      *w++ = byte(cp);
    } else if (cp < 0x800) {
      *w++ = byte(0xC0 | (cp >> 6));
      *w++ = byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *w++ = byte(0xE0 | (cp >> 12));
      *w++ = byte(0x80 | ((cp >> 6) & 0x3F));
      *w++ = byte(0x80 | (cp & 0x3F));
    } else {
      *w++ = byte(0xF0 | (cp >> 18));
      *w++ = byte(0x80 | ((cp >> 12) & 0x3F));
      *w++ = byte(0x80 | ((cp >> 6) & 0x3F));
      *w++ = byte(0x80 | (cp & 0x3F));
    }
    return w;
  }

  // Decodes the string at p_ (on its opening quote) in place; the decoded text never grows.
  bool ParseString(std::uint32_t& off, std::uint32_t& len) {
    // off is the offset just after the opening quote, where the decoded text begins.
    ++p_;
    off = Offset(p_);
    // Up to the first escape the text stays where it is.
    while (p_ < end_ && *p_ != '"' && *p_ != '\\')
      ++p_;
    // From here w is the write position; it trails p_ once an escape has shortened the text.
    char* w = p_;
    for (;;) {
      if (p_ >= end_) return Fail("no closing quote for string");
      char c = *p_;
      if (c == '"') {
        // The decoded length counts from off to w: the source a\nb (four bytes between the quotes)
        // gives length 3.
        len = static_cast<std::uint32_t>(w - (begin_ + off));
        ++p_;
        return true;
      }
      if (c != '\\') {
        *w++ = c;
        ++p_;
        continue;
      }
      if (++p_ >= end_) return Fail("no closing quote for string");
      c = *p_++;
      switch (c) {
        case 'b':
          *w++ = '\b';
          break;
        case 'f':
          *w++ = '\f';
          break;
        case 'n':
          *w++ = '\n';
          break;
        case 'r':
          *w++ = '\r';
          break;
        case 't':
          *w++ = '\t';
          break;
        case 'u': {
          unsigned unit = 0;
          if (!ReadHex4(p_, unit)) return Fail("invalid unicode escape");
          p_ += 4;
          unsigned cp = unit;
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            unsigned low = 0;
            if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u' || !ReadHex4(p_ + 2, low) ||
                low < 0xDC00 || low > 0xDFFF)
              return Fail("invalid unicode surrogate");
            p_ += 6;
            cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail("invalid unicode surrogate");
          } else if (unit == 0) {
            return Fail("invalid codepoint");
          }
          w = PutUtf8(w, cp);
          break;
        }
        default:  // \" \\ \/ and any other escaped character stand for themselves
          *w++ = c;
          break;
      }
    }
  }

  // Integers with automatic base detection (0x hexadecimal, leading 0 octal, else decimal);
  // an integer part followed by '.', 'e' or 'E' makes the whole number a real.
  bool ParseNumber(std::uint32_t index) {
    const char* start = p_;
    const char* q = p_;
    const bool negative = *q == '-';
    if (negative) ++q;
    if (q == end_ || !IsDigit(*q)) return Fail("invalid number");
    // Decimal integers and plain reals (not 0-prefixed integers) take the short way.
    if ((*q != '0' || (end_ - q > 1 && q[1] == '.')) && FastDecimal(start, negative))
      return Store(index);
    unsigned base = 10;
    // 0x counts as hexadecimal only when a hex digit follows; otherwise the leading 0 is an octal
    // integer that ends at the x.
    if (*q == '0' && end_ - q > 2 && (q[1] == 'x' || q[1] == 'X') && HexValue(q[2]) >= 0) {
      base = 16;
      q += 2;
    } else if (*q == '0') {
      base = 8;
    }
    const char* digits = q;
    while (q < end_ && (base == 16 ? HexValue(*q) >= 0 : base == 8 ? IsOctal(*q) : IsDigit(*q)))
      ++q;
    if (q < end_ && (*q == '.' || *q == 'e' || *q == 'E')) {
      double value = 0.0;
      // A real is read again from its first byte by from_chars in decimal, so 012.5 gives 12.5
      // although its integer part looked octal.
      auto res =
          std::from_chars(start, static_cast<const char*>(end_), value, std::chars_format::general);
      // 1e-400 becomes zero with its sign kept, while 1e400 is refused.
      if (res.ec == std::errc::result_out_of_range && IsUnderflow(start, res.ptr)) {
        value = negative ? -0.0 : 0.0;  // too small for a double: zero
      } else if (res.ec != std::errc() || !std::isfinite(value)) {
        p_ = const_cast<char*>(start);
        return Fail("invalid number");  // too large for a double, or no number at all
      }
      p_ = const_cast<char*>(res.ptr);
      nodes_[index].type = JsonType::kReal;
      nodes_[index].real = value;
      return true;
    }
    // Magnitude up to 2^63 (the negative limit); more is out of range.
    constexpr unsigned long long kLimit = 1ULL << 63;
    unsigned long long magnitude = 0;
    for (const char* d = digits; d < q; ++d) {
      const auto digit = static_cast<unsigned long long>(HexValue(*d));
      // This checks magnitude * base + digit <= 2^63 before computing it, so the product cannot
      // wrap.
      if (magnitude > (kLimit - digit) / base) {
        p_ = const_cast<char*>(start);
        return Fail("invalid number");
      }
      magnitude = magnitude * base + digit;
    }
    // 2^63 is accepted only as a negative: -9223372036854775808 is the int64 minimum, while
    // 9223372036854775808 is refused.
    if (!negative && magnitude == kLimit) {
      p_ = const_cast<char*>(start);
      return Fail("invalid number");
    }
    p_ = const_cast<char*>(q);
    nodes_[index].type = JsonType::kInteger;
    nodes_[index].integer =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  // An out-of-range real whose exponent is negative is too small rather than too large.
  static bool IsUnderflow(const char* begin, const char* end) {
    for (const char* q = begin; q + 1 < end; ++q) {
      if ((*q == 'e' || *q == 'E') && q[1] == '-') return true;
    }
    return false;
  }

  // Plain decimals ("-12.345", "250"; at most 15 digits, no exponent). A real is exact by one
  // division: the mantissa and the power of ten are both exact doubles, so the quotient is
  // correctly rounded and equals what from_chars gives.
  bool FastDecimal(const char* start, bool negative) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The text buffer is a std::string: *end_ is the terminating NUL, which stops every loop.
    const char* q = start + (negative ? 1 : 0);
    const char* first = q;
    std::uint64_t mantissa = 0;  // wraps harmlessly beyond 19 digits: those are refused below
    while (IsDigit(*q))
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
    long digits = q - first, fraction = 0;
    const bool dot = *q == '.';
    if (dot) {
      const char* fraction_start = ++q;
      while (IsDigit(*q))
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q++ - '0');
      fraction = q - fraction_start;
      digits += fraction;
    }
    // Numbers with an exponent or more than 15 digits go the general way. For -12.345 the mantissa
    // is 12345 with fraction 3, and the value is 12345 / 1e3 = 12.345, negated.
    if (digits > 15 || *q == 'e' || *q == 'E') return false;
    // The result waits in the fast_ fields for Store, which must follow a FastDecimal call that
    // returned true.
    fast_is_real_ = dot;
    if (dot) {
      const double value = static_cast<double>(mantissa) / kPow10[fraction];
      fast_real_ = negative ? -value : value;
    } else {
      const auto value = static_cast<std::int64_t>(mantissa);
      fast_integer_ = negative ? -value : value;
    }
    fast_end_ = q;
    return true;
  }
  bool Store(std::uint32_t index) {
    p_ = const_cast<char*>(fast_end_);
    if (fast_is_real_) {
      nodes_[index].type = JsonType::kReal;
      nodes_[index].real = fast_real_;
    } else {
      nodes_[index].type = JsonType::kInteger;
      nodes_[index].integer = fast_integer_;
    }
    return true;
  }

  bool fast_is_real_ = false;
  double fast_real_ = 0.0;
  std::int64_t fast_integer_ = 0;
  const char* fast_end_ = nullptr;
  char* begin_;
  char* p_;
  char* end_;
  std::vector<JsonNode>& nodes_;
  const char* error_ = "unexpected chars";
};

// Takes a storage from the thread's pool, or a new one when the pool is empty, and parses a
// private copy of the text into it.
JsonDocument::JsonDocument(const char* text, bool report_errors) {
  pool_ = &Pool();
  auto& pool = *pool_;
  if (pool.empty()) {
    storage_ = new Storage();
  } else {
    storage_ = pool.back().release();
    pool.pop_back();
  }
  try {
    // A null text is parsed as empty, which fails with "unexpected end of text" and so reads as an
    // object without members.
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length >= 0xFFFFFFF0u) throw std::length_error("JSON text too large");
    storage_->text.assign(text == nullptr ? "" : text, length);
    storage_->nodes.clear();
    JsonParser parser(storage_->text, storage_->nodes);
    if (!parser.Parse()) {
      ok_ = false;
      error_ = parser.error();
      error_offset_ = parser.error_offset();
      if (report_errors) {
        // With report_errors set, the failure is printed to stderr together with the text from the
        // error offset on.
        const std::size_t at = error_offset_;
        std::fprintf(stderr, "NXJSON PARSE ERROR (%zu): %s at %s\n", at, parser.error(),
                     text == nullptr ? "" : text + at);
      }
      // An unparsable text reads as an object without members.
      storage_->nodes.assign(1, JsonNode{});
      storage_->nodes[0].type = JsonType::kObject;
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the storage taken above is
    // freed here before rethrowing.
    delete storage_;
    throw;
  }
}

namespace {
// The reason of JsonArgumentError; `what` loses the characters a JSON string would escape.
std::string ParseErrorReason(Argument argument, std::string_view what, std::size_t offset) {
  // For argument 2 failing with "invalid number" at offset 7, the reason is
  // "JSON_PARSE_ERROR_PARAM2: invalid number at offset 7".
  std::string reason = "JSON_PARSE_ERROR_PARAM" + std::to_string(argument.number) + ": ";
  for (const char c : what)
    if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= ' ') reason.push_back(c);
  return reason + " at offset " + std::to_string(offset);
}
}  // namespace

// Delegates with report_errors set, and a null text does not throw. Once the delegated constructor
// has finished the object counts as constructed, so a throw here runs the destructor and the
// storage returns to the pool.
JsonDocument::JsonDocument(const char* text, Argument argument) : JsonDocument(text, true) {
  if (!ok_ && text != nullptr)
    throw JsonArgumentError(ParseErrorReason(argument, error_, error_offset_));
}

JsonDocument::~JsonDocument() {
  // Storage that grew past kPoolKeepBytes in either buffer is freed instead of being kept by the
  // thread.
  if (storage_->text.capacity() > kPoolKeepBytes ||
      storage_->nodes.capacity() * sizeof(JsonNode) > kPoolKeepBytes) {
    delete storage_;
    return;
  }
  try {
    pool_->emplace_back(storage_);
  } catch (...) {
    delete storage_;
  }
}

// Walks the children in document order and returns the first member whose decoded key equals name,
// so for duplicate keys the first wins. A non-object or a missing key gives a default JsonValue.
JsonValue JsonValue::Member(std::string_view name) const {
  if (!IsObject()) return {};
  const auto& nodes = doc_->storage_->nodes;
  const char* text = doc_->storage_->text.data();
  for (std::uint32_t i = nodes[index_].first_child; i != 0; i = nodes[i].next_sibling) {
    const JsonNode& n = nodes[i];
    if (n.key_length != name.size()) continue;
    const char* key = text + n.key_offset;
    std::size_t k = 0;
    while (k < name.size() && key[k] == name[k])
      ++k;
    if (k == name.size()) return JsonValue(doc_, i);
  }
  return {};
}

// Rounds through decimal text: the value is printed with the given number of decimals and parsed
// back. So 2.675 with 2 decimals gives 2.67, because the stored double lies just below 2.675;
// non-finite values give 0.
double RoundTripFixed(double value, int decimals) {
  if (!std::isfinite(value)) return 0.0;
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  double back = 0.0;
  std::from_chars(buf, res.ptr, back);
  return back;
}

}  // namespace spectrel
