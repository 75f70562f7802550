#pragma once
// The project's JSON object model: nlohmann's basic_json over an insertion-ordered object whose
// member look-up ignores ASCII letter case. Documents, task reports and messages to the page are
// all JsonValue. Printing escapes every character above code 126 as \u + four lower-case hex
// digits, so texts sent to the database server are plain ASCII.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/case_insensitive_map.h"

namespace qx {

using JsonValue = nlohmann::basic_json<CaseInsensitiveOrderedMap>;

// Raised for text that is not valid JSON; the message says what is wrong and where
// ("... at line L, column C").
class EJsonParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects ParseJson accepts.
inline constexpr int kMaxJsonNesting = 512;

// Parses a whole JSON text; nothing half-parsed is ever returned. Text nested deeper than
// kMaxJsonNesting is a parse error.
JsonValue ParseJson(std::string_view text);
// `text` with every "\uXXXX" escape of a UTF-16 surrogate that is not one half of a pair
// replaced by "\uFFFD", the replacement character. JavaScript writes such strings, and servers
// built on it keep them; they have no UTF-8 form, so ParseJson refuses them. Nothing else changes.
std::string ReplaceLoneSurrogateEscapes(std::string_view text);
// Compact JSON text, ASCII only. Invalid UTF-8 inside strings is printed as U+FFFD.
std::string PrintJson(const JsonValue& value);

JsonValue NewObject();
JsonValue NewArray();

// The member `name` of an object, or null when `object` is no object or has no such member.
const JsonValue* FindMember(const JsonValue& object, std::string_view name);
JsonValue* FindMember(JsonValue& object, std::string_view name);
bool HasMember(const JsonValue& object, std::string_view name);
// The member as an object (array), created empty when missing or null. `object` becomes an
// object when it is null.
JsonValue& MemberObject(JsonValue& object, std::string_view name);
JsonValue& MemberArray(JsonValue& object, std::string_view name);
// Removes the member; false when there was none.
bool RemoveMember(JsonValue& object, std::string_view name);

// Typed reading of one value. A value of another kind is converted where that has one sound
// meaning (a number read as text gives its JSON text, a numeric text read as a number gives the
// number); null, containers and anything else give the fallback.
std::string AsText(const JsonValue& value, std::string_view fallback = {});
std::int64_t AsInteger(const JsonValue& value, std::int64_t fallback = 0);
double AsNumber(const JsonValue& value, double fallback = 0.0);
bool AsBool(const JsonValue& value, bool fallback = false);

// Typed getters by member name: the fallback when the member is missing.
std::string GetText(const JsonValue& object, std::string_view name, std::string_view fallback = {});
std::int64_t GetInteger(const JsonValue& object, std::string_view name, std::int64_t fallback = 0);
double GetNumber(const JsonValue& object, std::string_view name, double fallback = 0.0);
bool GetBool(const JsonValue& object, std::string_view name, bool fallback = false);

// Typed getters by array index: the fallback when the index is out of range.
std::string GetTextAt(const JsonValue& array, std::size_t index, std::string_view fallback = {});
std::int64_t GetIntegerAt(const JsonValue& array, std::size_t index, std::int64_t fallback = 0);
double GetNumberAt(const JsonValue& array, std::size_t index, double fallback = 0.0);
bool GetBoolAt(const JsonValue& array, std::size_t index, bool fallback = false);

}  // namespace qx
