// Wraps PCRE2 for the import. The constructor compiles a pattern once and attaches a match context
// capped by kMatchLimit. Search runs one match from a byte offset, with match data made per call,
// and copies the offsets into TRegexMatch spans over the caller's subject. SearchAll repeats
// Search from the end of each match. The compiled code and its context live together in Code and
// are freed with the TRegex.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "import/regex.h"

#include <pcre2.h>

namespace qx {

namespace {

// Backtracking budget of one match: far above what an ink name needs, small enough that a
// pathological pattern answers at once.
constexpr uint32_t kMatchLimit = 200'000;

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

// Owns the compiled pattern and its match context; both PCRE2 free functions ignore null, so a
// TRegex whose compile failed is still destroyed cleanly.
struct TRegex::Code {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  ~Code() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

// An unset or out-of-range group gives an empty view; any view points into the caller's subject.
std::string_view TRegexMatch::Group(std::size_t index) const {
  if (index >= groups.size() || groups[index].offset == std::string_view::npos) return {};
  return subject.substr(groups[index].offset, groups[index].length);
}

TRegex::TRegex(std::string_view pattern, bool caseless)
    : code_(std::make_unique<Code>()), pattern_(pattern) {
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE offset = 0;
  code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                              &error, &offset, nullptr);
  if (!code_->code)
    throw ERegexError("Invalid regular expression \"" + pattern_ + "\" at offset " +
                      std::to_string(offset) + ": " + ErrorText(error));
  code_->context = pcre2_match_context_create(nullptr);
  // A match that exceeds this limit makes pcre2_match fail, and Search reports that as
  // ERegexError.
  pcre2_set_match_limit(code_->context, kMatchLimit);
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;

std::optional<TRegexMatch> TRegex::Search(std::string_view subject, std::size_t start) const {
  if (start > subject.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_->code, nullptr), &pcre2_match_data_free);
  if (!data) throw ERegexError("Out of memory matching \"" + pattern_ + "\"");
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start, 0, data.get(), code_->context);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) throw ERegexError("Regular expression \"" + pattern_ + "\" failed: " + ErrorText(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const uint32_t pairs = pcre2_get_ovector_count(data.get());
  TRegexMatch match;
  match.subject = subject;
  match.groups.resize(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    // A group that took no part keeps the npos offset of Span's default.
    if (ovector[2 * i] == PCRE2_UNSET) continue;
    match.groups[i] = {ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]};
  }
  return match;
}

std::vector<TRegexMatch> TRegex::SearchAll(std::string_view subject) const {
  std::vector<TRegexMatch> matches;
  std::size_t start = 0;
  while (auto match = Search(subject, start)) {
    // An empty match moves on by one byte so that the search ends.
    start = match->End() > match->Begin() ? match->End() : match->End() + 1;
    matches.push_back(std::move(*match));
    // For example, "x*" on "ab" finds empty matches at 0, 1 and 2; start then becomes 3 and the
    // loop stops here.
    if (start > subject.size()) break;
  }
  return matches;
}

}  // namespace qx
