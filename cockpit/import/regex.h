#pragma once
// Regular expressions of the import (PCRE2, Perl syntax with lazy quantifiers). Patterns come
// from the aliases document that users edit, so a pattern that does not compile, and a match
// that runs away (backtracking limit), are reported as ERegexError, never a crash.

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class ERegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRegexMatch {
  // Byte offset and length of the whole match (index 0) and of each group; a group that took no
  // part has offset npos.
  struct Span {
    std::size_t offset = std::string_view::npos;
    std::size_t length = 0;
  };
  std::vector<Span> groups;
  std::string_view subject;

  std::size_t GroupCount() const { return groups.size(); }
  std::string_view Group(std::size_t index) const;
  std::size_t Begin() const { return groups[0].offset; }
  std::size_t End() const { return groups[0].offset + groups[0].length; }
};

class TRegex {
 public:
  // UTF-8 pattern; caseless matching ignores letter case (Unicode case folding).
  explicit TRegex(std::string_view pattern, bool caseless = true);
  ~TRegex();
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;

  // The first match starting at or after byte `start`, or none.
  std::optional<TRegexMatch> Search(std::string_view subject, std::size_t start = 0) const;
  // Every non-overlapping match, left to right.
  std::vector<TRegexMatch> SearchAll(std::string_view subject) const;
  const std::string& Pattern() const { return pattern_; }

 private:
  struct Code;
  std::unique_ptr<Code> code_;
  std::string pattern_;
};

}  // namespace qx
