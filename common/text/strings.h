#pragma once
// Stateless string helpers: trimming, ASCII lower case, list membership. Safe on any thread.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace qx {

// ASCII whitespace trimmed from both ends.
std::string_view Trim(std::string_view text);
// ASCII letters in lower case; every other byte (UTF-8 included) unchanged.
std::string LowerAscii(std::string_view text);

// True when text equals one of the candidates exactly (case-sensitive).
bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> candidates);
bool IsOneOf(std::string_view text, std::span<const std::string> candidates);
// True when text begins with one of the prefixes.
bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);
bool StartsWithAny(std::string_view text, std::span<const std::string> prefixes);
// The first line of a message: a failure said in one line.
std::string FirstLine(std::string_view text);

}  // namespace qx
