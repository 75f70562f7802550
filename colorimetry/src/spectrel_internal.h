// Internal interface of the Spectrel library: the JSON reader, the colour formulas and the
// export bodies (each writes its result text into `out`). Nothing here is exported.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spectrel {

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

// A result text of this many characters or more is not returned (the export answers null).
inline constexpr std::size_t kMaxResultChars = 100000;

// Ends a list text "[..." whose entries each end in ",": the last comma becomes the closing
// bracket, an empty list just gets one.
inline void CloseListText(std::string& out) {
  if (out.back() == ',')
    out.back() = ']';
  else
    out.push_back(']');
}

// Appends `value` with `decimals` fixed decimals ("%.2f" style, "." separator, no locale).
// A value that is not finite is written as 0: no result text ever holds "nan" or "inf". A value
// that rounds to zero is written without a sign ("0.00", never "-0.00").
inline void AppendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) value = 0.0;
  char buf[400];
  // Two decimals, the common case: value * 100 is exact in a 64-bit-mantissa long double (100 =
  // 25 * 4 adds 5 bits to the 53), so rounding it to an integer half-to-even rounds the exact
  // binary value like printf.
  if constexpr (std::numeric_limits<long double>::digits >= 58) {
    if (decimals == 2 && std::fabs(value) < 1e15) {
      const long long n = std::llrint(static_cast<long double>(value) * 100.0L);
      const unsigned long long u =
          n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
      char* end = buf + sizeof buf;
      char* p = end;
      *--p = static_cast<char>('0' + u % 10);
      *--p = static_cast<char>('0' + u / 10 % 10);
      *--p = '.';
      unsigned long long whole = u / 100;
      do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
      } while (whole != 0);
      if (n < 0) *--p = '-';
      out.append(p, static_cast<std::size_t>(end - p));
      return;
    }
  }
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  const char* begin = buf;
  if (*begin == '-' && std::all_of(begin + 1, static_cast<const char*>(res.ptr),
                                   [](char c) { return c == '0' || c == '.'; }))
    ++begin;
  out.append(begin, static_cast<std::size_t>(res.ptr - begin));
}
inline void AppendInt(std::string& out, long long value) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, res.ptr);
}
// {"type":"<type>","<n1>":v1,"<n2>":v2,"<n3>":v3}, the values with 2 fixed decimals.
inline void AppendTriple(std::string& out, const char* type, const char* n1, double v1,
                         const char* n2, double v2, const char* n3, double v3) {
  out.append(R"({"type":")").append(type).append("\",\"").append(n1).append("\":");
  AppendFixed(out, v1, 2);
  out.append(",\"").append(n2).append("\":");
  AppendFixed(out, v2, 2);
  out.append(",\"").append(n3).append("\":");
  AppendFixed(out, v3, 2);
  out.push_back('}');
}
inline void AppendError(std::string& out, std::string_view reason) {
  out.append(R"({"type":"error","reason":")").append(reason).append("\"}");
}
// `value` as it reads back after being written with `decimals` fixed decimals.
double RoundTripFixed(double value, int decimals);

// ---------------------------------------------------------------------------------------------
// JSON reader
// ---------------------------------------------------------------------------------------------

enum class JsonType : std::uint8_t { kNull, kObject, kArray, kString, kInteger, kReal, kBool };

struct JsonNode {
  JsonType type = JsonType::kNull;
  std::uint32_t key_offset = 0, key_length = 0;     // member name, in the document's text buffer
  std::uint32_t text_offset = 0, text_length = 0;   // string value
  std::uint32_t first_child = 0, next_sibling = 0;  // 0 = none (node 0 is always the root)
  std::uint32_t child_count = 0;
  std::int64_t integer = 0;  // integer and bool values
  double real = 0.0;         // real values
};

class JsonDocument;

// A read-only handle on one node; a missing node is "invalid" and reads as null.
class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(const JsonDocument* doc, std::uint32_t index) : doc_(doc), index_(index) {}

  bool Valid() const { return doc_ != nullptr; }
  JsonType Type() const;
  bool IsNull() const { return Type() == JsonType::kNull; }
  bool IsObject() const { return Valid() && Type() == JsonType::kObject; }
  bool IsArray() const { return Valid() && Type() == JsonType::kArray; }
  bool IsNumber() const;

  // First member of that exact (case-sensitive) name; invalid when missing or not an object.
  JsonValue Member(std::string_view name) const;
  std::size_t Size() const;  // elements of an array, members of an object
  JsonValue FirstChild() const;
  JsonValue Next() const;
  std::string_view Key() const;
  std::string_view Text() const;

  // An integer or a real; anything else (missing, text, bool, null) reads as 0.
  double Number() const;
  // An integer as is, a real cut towards zero (0 when outside the 64-bit range); else 0.
  std::int64_t Integer() const;

 private:
  const JsonNode& Node() const;
  const JsonDocument* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

// Which argument of an export (1-based) a JSON text is.
struct Argument {
  int number;
};

// An argument text that is not JSON: the export answers the error document with this reason
// ("JSON_PARSE_ERROR_PARAM<n>: <what> at offset <k>") instead of computing with an empty object.
class JsonArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses one JSON text (objects, arrays, strings with \uXXXX escapes and surrogate pairs stored
// as UTF-8, integers with automatic base detection, reals with ".", true/false/null, block and
// line comments; the text must be valid UTF-8). A text that cannot be parsed (or a null pointer)
// reads as an object without members and writes one line
// "NXJSON PARSE ERROR (<offset>): <what> at <rest of text>" to stderr.
class JsonDocument {
 public:
  explicit JsonDocument(const char* text, bool report_errors = true);
  // An export's argument: a text given that cannot be parsed raises JsonArgumentError (after
  // the stderr line); a null pointer reads as above.
  JsonDocument(const char* text, Argument argument);
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  bool Ok() const { return ok_; }
  std::string_view Error() const { return error_; }
  std::size_t ErrorOffset() const { return error_offset_; }
  JsonValue Root() const { return JsonValue(this, 0); }

  // The text copy (strings decoded in place) and the nodes; pooled per thread.
  struct Storage {
    std::string text;
    std::vector<JsonNode> nodes;
  };

 private:
  friend class JsonValue;
  Storage* storage_;
  std::vector<std::unique_ptr<Storage>>* pool_;  // this thread's pool, to give storage_ back
  bool ok_ = true;
  std::string_view error_;
  std::size_t error_offset_ = 0;
};

inline const JsonNode& JsonValue::Node() const {
  return doc_->storage_->nodes[index_];
}

inline JsonType JsonValue::Type() const {
  return Valid() ? Node().type : JsonType::kNull;
}

inline bool JsonValue::IsNumber() const {
  const JsonType t = Type();
  return t == JsonType::kInteger || t == JsonType::kReal;
}

inline std::size_t JsonValue::Size() const {
  return (IsObject() || IsArray()) ? Node().child_count : 0;
}

inline JsonValue JsonValue::FirstChild() const {
  if (!(IsObject() || IsArray()) || Node().first_child == 0) return {};
  return JsonValue(doc_, Node().first_child);
}

inline JsonValue JsonValue::Next() const {
  if (!Valid() || Node().next_sibling == 0) return {};
  return JsonValue(doc_, Node().next_sibling);
}

inline std::string_view JsonValue::Key() const {
  if (!Valid()) return {};
  return {doc_->storage_->text.data() + Node().key_offset, Node().key_length};
}

inline std::string_view JsonValue::Text() const {
  if (Type() != JsonType::kString) return {};
  return {doc_->storage_->text.data() + Node().text_offset, Node().text_length};
}

inline double JsonValue::Number() const {
  switch (Type()) {
    case JsonType::kInteger:
      return static_cast<double>(Node().integer);
    case JsonType::kReal:
      return Node().real;
    default:
      return 0.0;
  }
}

inline std::int64_t JsonValue::Integer() const {
  switch (Type()) {
    case JsonType::kInteger:
      return Node().integer;
    case JsonType::kReal: {
      const double r = Node().real;
      if (!(r > -9.2e18 && r < 9.2e18)) return 0;
      return static_cast<std::int64_t>(r);
    }
    default:
      return 0;
  }
}

// Maximum depth of nested arrays and objects; deeper text is a parse error.
inline constexpr int kMaxJsonDepth = 512;

// ---------------------------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------------------------

struct Lab {
  double L = 0, a = 0, b = 0;
};
struct Xyz {
  double X = 0, Y = 0, Z = 0;
};

// Reads "L", "a", "b" of a Lab colour object (missing or not a number: 0).
Lab ReadLab(JsonValue object);
// The Lab range check of argument `param` (1-based): L 0..100, a and b -128..128, bounds
// included. Returns the reason text, or nullptr when the colour is in range.
const char* CheckLab(const Lab& lab, int param);

// Colour differences.
double DeltaE76(const Lab& measured, const Lab& reference);
double DeltaE94(const Lab& measured, const Lab& reference);
double DeltaE2000(const Lab& measured, const Lab& reference);
double DeltaECmc(const Lab& measured, const Lab& reference, double l, double c);

enum class Metric { kCie76, kCie94, kCiede2000, kCmc };

// Colour conversions; white points are passed explicitly, XYZ scaled to Y = 100.
inline constexpr Xyz kWhiteXyzToLab{96.43, 100.0, 82.52};        // XYZ to Lab, D50-like
inline constexpr Xyz kWhiteD65{95.047, 100.0, 108.883};          // Lab to XYZ export, D65
inline constexpr Xyz kWhiteToneValue{96.4219, 100.0, 82.52103};  // tone value exports, D50
inline constexpr Xyz kWhiteSubstrate{96.422, 100.0, 82.521};     // substrate correction, D50

Lab LabFromXyzCubeRoot(const Xyz& xyz, const Xyz& white);
Xyz XyzFromLabCie(const Lab& lab, const Xyz& white);        // kappa/epsilon form, 7.787 slope
Xyz XyzFromLabToneValue(const Lab& lab, const Xyz& white);  // linear branches over 903.3
Xyz XyzFromLabSubstrate(const Lab& lab, const Xyz& white);  // f threshold 0.206893

// ---------------------------------------------------------------------------------------------
// Spectra
// ---------------------------------------------------------------------------------------------

inline constexpr int kSamples10nm = 31;  // 400..700 nm by 10 nm
inline constexpr int kSamples5nm = 61;   // 400..700 nm by 5 nm
inline constexpr int kIlluminantCount = 9;
using Spectrum = std::array<double, kSamples10nm>;

extern const double kCmf2Deg[3][kSamples5nm];
extern const double kCmf10Deg[3][kSamples5nm];
extern const double kIlluminantSpd[kIlluminantCount][kSamples5nm];

// Reads the "values" array of a spectrum object into `raw` (unclamped; nulls stay 0). A missing
// or non-array "values" gives zeros. False when the array has fewer than 30 entries or a
// non-null entry at index 31 or later.
bool ReadSpectrum(JsonValue object, Spectrum& raw);
Spectrum Clamped(const Spectrum& raw);

// Tristimulus values of a reflectance spectrum (clamped to 0..1), illuminant 0..8, observer 2
// (CIE 1931) or else 10 (CIE 1964); k = 100 / sum(S * ybar).
Xyz SpectrumToXyz(const Spectrum& reflectance, int illuminant, int observer);
// ISO 5-3 weighted density of a filter set (0, 1) and channel (0 visual, 1 R, 2 G, 3 B).
double ChannelDensity(const Spectrum& reflectance, int filter_set, int channel);
// Density at the wavelength of strongest absorption smoothed over +-100 nm.
double SpectralDensity(const Spectrum& reflectance);

// Reflectance floor of the density formulas: densities stop at 4.00.
inline constexpr double kMinReflectance = 1e-4;

// ---------------------------------------------------------------------------------------------
// Export bodies (each appends the whole result text to `out`)
// ---------------------------------------------------------------------------------------------

void DeltaEExport(Metric metric, const char* measured, const char* reference, double l, double c,
                  std::string& out);
void MultipleDeltaEExport(Metric metric, const char* pairs, std::string& out);

void XyzToLabExport(const char* xyz, std::string& out);
void LabToXyzExport(const char* lab, std::string& out);
void LabToLchExport(const char* lab, bool degrees, std::string& out);
void XyzToRgbExport(const char* xyz, std::string& out);

// Returns the reason of a rejected input, or nullptr with `xyz` set.
const char* SpectrumToXyzChecked(const char* spectrum, int illuminant, int observer, Xyz& xyz);
void SpectrumToXyzExport(const char* spectrum, int illuminant, int observer, std::string& out);
void ChannelDensityExport(const char* spectrum, int filter_set, int channel, std::string& out);
void SpectralDensityExport(const char* spectrum, std::string& out);
void MultipleChannelDensityExport(const char* spectra, int filter_set, int channel,
                                  std::string& out);
void MultipleSpectralDensityExport(const char* spectra, std::string& out);
void PaperRelativeExport(const char* spectrum, const char* paper, int mode, std::string& out);

void DensityToDotGainExport(const char* set, std::string& out);
void LabToDotGainExport(const char* set, std::string& out);
void LabToDotGainSctvExport(const char* set, std::string& out);

struct BestMatchArgs {
  const char* solid = nullptr;
  const char* paper = nullptr;
  const char* lab = nullptr;
  int channel = 0, illuminant = 0, observer = 0, filter_set = 0;
  double target_l = 0, target_a = 0, target_b = 0;
  int relative_to_paper = 0;
};
struct BestMatchResult {
  const char* reason = nullptr;  // set when an argument is rejected
  double density = 0.0;          // best-match density (0 when the search failed)
  double delta_e = 0.0;          // distance at the kept film thickness
  double thickness = 0.0;        // relative film thickness kept
};
BestMatchResult BestMatch(const BestMatchArgs& args);

void AddKeyToPatchExport(int key_count, double key_width, int patch_count, double patch_width,
                         int reverse, std::string& out);
void AddKeyToPatchShiftedExport(int key_count, double key_width, int patch_count,
                                double patch_width, int first_key, double shift, std::string& out);
void SubstrateCorrectedAimExport(const char* aim, const char* paper, const char* real_paper,
                                 std::string& out);

}  // namespace spectrel
