#pragma once
// Records as documents. A record type is declared once with its field table:
//
//   struct TScanFetchEntry { std::string FolderPath; std::string ScanType; bool ScanSubfolders{};
//   }; QX_RECORD(TScanFetchEntry, QX_FIELD(FolderPath), QX_FIELD(ScanType),
//   QX_FIELD(ScanSubfolders))
//
// and then written with RecordToJson (members in declaration order under the field's name or its
// declared alias, nested records as objects, vectors as arrays) and read with RecordFromJson
// (members matched without regard to case, unknown members ignored).
//
// Default values (QX_FIELD_DEFAULT, QX_FIELD_AS_DEFAULT) follow one rule in both directions: a
// field holding its empty value (empty text or 0) is written as the default, and a field read as
// empty (or missing) receives the default.
//
// QX_RECORD goes into the namespace of the record type: RecordToJson finds it by argument-
// dependent look-up.
//
// Kept members. A record that has a field `TKeptMembers kept_;` (not in its field table) keeps
// the object it was read from, and writing it starts from that object: every stored document
// read and written back unchanged gives the same JSON, member for member. A known member is
// replaced in its place (its name as spelled there) only when the field's value differs from
// what reading the kept member gives, so an untouched value keeps its exact form (a 12 read into
// a double stays 12); a known member the object lacked is appended in field order unless the
// value is what a missing member reads as; members the record does not know stay where they
// were. Nested records and vectors of records keep their own. Records without `kept_` (and a
// record not read from an object) are written from their fields alone.

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/json.h"

namespace qx {

namespace record_detail {

// What a default value is held as: texts as C strings, numbers as themselves, other kinds have
// none.
template <class T>
struct DefaultHolder {
  using type = std::nullptr_t;
};
template <>
struct DefaultHolder<std::string> {
  using type = const char*;
};
template <class T>
requires std::is_arithmetic_v<T> &&(!std::is_same_v<T, bool>)struct DefaultHolder<T> {
  using type = T;
};

}  // namespace record_detail

// The object a record was read from (null: the record was not read from an object). Equal to
// any other: the form a value was read in is not part of the value.
// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TKeptMembers {
  JsonValue object;
  bool operator==(const TKeptMembers&) const { return true; }
};

template <class T>
concept KeepsMembers = requires(const T& record) {
  { record.kept_ } -> std::same_as<const TKeptMembers&>;
};

// Any record made to keep what it was read from, without changing the record itself:
// TKeptRecord<TConfigCockpit> reads, writes and converts like TConfigCockpit, its nested records
// as they are.
template <class R>
struct TKeptRecord : R {
  TKeptMembers kept_;
};

template <class Owner, class T>
struct RecordField {
  const char* name;
  T Owner::*member;
  bool hasDefault = false;
  typename record_detail::DefaultHolder<T>::type defaultValue{};
};

template <class Owner, class T>
constexpr RecordField<Owner, T> MakeRecordField(const char* name, T Owner::*member) {
  return {name, member};
}

template <class Owner, class T, class D>
constexpr RecordField<Owner, T> MakeRecordField(const char* name, T Owner::*member, D def) {
  return {name, member, true, static_cast<typename record_detail::DefaultHolder<T>::type>(def)};
}

template <class T>
concept Record = requires(const T* p) {
  RecordFields(p);
};

template <Record T>
JsonValue RecordToJson(const T& record);
template <Record T>
T RecordFromJson(const JsonValue& json);
// The record with every field that has a default at its default, nested records too: what
// writing and reading back an empty record gives, without the JSON.
template <Record T>
T RecordWithDefaults();
// The dotted name of the first member of `json` that T knows but that does not have the type of
// its field ("buttons[1].exe_path"; "" when every known member fits). Unknown members are not
// looked at. A whole number fits an integer field, any number a floating-point field; null fits
// nothing but a JsonValue field. For documents from outside the program, which RecordFromJson
// would read leniently.
template <Record T>
std::string RecordMemberOfWrongType(const JsonValue& json);
template <Record T>
void RecordFromJson(const JsonValue& json, T& record) {
  record = RecordFromJson<T>(json);
}

namespace record_detail {

template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};

// Fixed-size arrays are written as JSON arrays; reading fills from the front, elements the JSON
// array lacks are zero and extra elements are ignored.
template <class T>
struct IsStdArray : std::false_type {};
template <class U, std::size_t N>
struct IsStdArray<std::array<U, N>> : std::true_type {};

template <class T>
JsonValue ValueToJson(const T& value) {
  if constexpr (Record<T>) {
    return RecordToJson(value);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    JsonValue::array_t array;
    array.reserve(value.size());
    for (const auto& element : value)
      array.push_back(ValueToJson(element));
    return JsonValue(std::move(array));
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return value;
  } else {
    return JsonValue(value);
  }
}

template <class T>
T ValueFromJson(const JsonValue& json) {
  if constexpr (Record<T>) {
    return RecordFromJson<T>(json);
  } else if constexpr (IsVector<T>::value) {
    T out;
    if (json.is_array()) {
      out.reserve(json.size());
      for (const auto& element : json)
        out.push_back(ValueFromJson<typename T::value_type>(element));
    }
    return out;
  } else if constexpr (IsStdArray<T>::value) {
    T out{};
    if (json.is_array()) {
      for (std::size_t i = 0; i < out.size() && i < json.size(); ++i)
        out[i] = ValueFromJson<typename T::value_type>(json[i]);
    }
    return out;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    return json;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return AsText(json);
  } else if constexpr (std::is_same_v<T, bool>) {
    return AsBool(json);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(AsNumber(json));
  } else {
    static_assert(std::is_integral_v<T>, "unsupported record field type");
    return static_cast<T>(AsInteger(json));
  }
}

template <class T>
bool IsEmptyValue(const T& value) {
  if constexpr (std::is_same_v<T, std::string>)
    return value.empty();
  else if constexpr (std::is_arithmetic_v<T>)
    return value == T{};
  else
    return false;
}

template <class T, class D>
T DefaultAs(const D& def) {
  if constexpr (std::is_same_v<T, std::string>)
    return def ? std::string(def) : std::string();
  else
    return def;
}

}  // namespace record_detail

namespace record_detail {

// True when no two fields of the table share a JSON name (compared as member look-up does).
template <class Fields>
bool HasUniqueNames(const Fields& fields) {
  std::vector<const char*> names;
  std::apply([&](const auto&... f) { (names.push_back(f.name), ...); }, fields);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j)
      if (EqualsIgnoringAsciiCase(names[i], names[j])) return false;
  return true;
}

}  // namespace record_detail

namespace record_detail {

// The record from its fields alone.
template <Record T>
JsonValue PlainRecordToJson(const T& record) {
  const auto fields = RecordFields(static_cast<const T*>(nullptr));
  // Members are appended without looking them up when the names are unique (the usual case;
  // records are written in bulk), otherwise a later field replaces an earlier one of its name.
  static const bool uniqueNames = record_detail::HasUniqueNames(fields);
  JsonValue json = JsonValue::object();
  auto& members = json.get_ref<JsonValue::object_t&>();
  members.reserve(std::tuple_size_v<std::remove_const_t<decltype(fields)>>);
  auto put = [&](const char* name, JsonValue value) {
    if (uniqueNames)
      members.JsonValue::object_t::Container::emplace_back(name, std::move(value));
    else
      json[name] = std::move(value);
  };
  std::apply(
      [&](const auto&... field) {
        auto write = [&](const auto& f) {
          using FieldType = std::remove_cvref_t<decltype(record.*(f.member))>;
          const FieldType& value = record.*(f.member);
          if constexpr (!std::is_same_v<decltype(f.defaultValue), std::nullptr_t>) {
            if (f.hasDefault && record_detail::IsEmptyValue(value)) {
              put(f.name,
                  record_detail::ValueToJson(record_detail::DefaultAs<FieldType>(f.defaultValue)));
              return;
            }
          }
          put(f.name, record_detail::ValueToJson(value));
        };
        (write(field), ...);
      },
      fields);
  return json;
}

template <class T>
bool KeptValue(const T& value, const JsonValue& original, JsonValue& out);

// True when `a` and `b` are written alike.
template <class T>
bool SameValue(const T& a, const T& b) {
  if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                std::is_same_v<T, JsonValue>)
    return a == b;
  else
    return ValueToJson(a) == ValueToJson(b);
}

// The record written over the object it was read from (see "Kept members" above).
template <KeepsMembers T>
JsonValue KeptRecordToJson(const T& record) {
  // What each member reads as when the object lacks it.
  static const T missing = RecordFromJson<T>(JsonValue::object());
  JsonValue json = record.kept_.object;
  std::apply(
      [&](const auto&... field) {
        auto write = [&](const auto& f) {
          using FieldType = std::remove_cvref_t<decltype(record.*(f.member))>;
          const FieldType* value = &(record.*(f.member));
          JsonValue* member = FindMember(json, f.name);
          if constexpr (!std::is_same_v<decltype(f.defaultValue), std::nullptr_t>) {
            // Scalars with a default: compared as read, the default applied on both sides.
            if (f.hasDefault) {
              const FieldType written =
                  IsEmptyValue(*value) ? DefaultAs<FieldType>(f.defaultValue) : *value;
              if (member) {
                FieldType read = ValueFromJson<FieldType>(*member);
                if (IsEmptyValue(read)) read = DefaultAs<FieldType>(f.defaultValue);
                if (!(read == written)) *member = ValueToJson(written);
              } else if (!(written == missing.*(f.member))) {
                json[f.name] = ValueToJson(written);
              }
              return;
            }
          }
          if (member) {
            JsonValue out;
            if (!KeptValue(*value, *member, out)) *member = std::move(out);
          } else if (!SameValue(*value, missing.*(f.member))) {
            json[f.name] = ValueToJson(*value);
          }
        };
        (write(field), ...);
      },
      RecordFields(static_cast<const T*>(nullptr)));
  return json;
}

// True when `value` is what reading `original` gives (it is then written as `original`);
// otherwise `out` is what to write, with the original's form kept where its parts did not
// change.
template <class T>
bool KeptValue(const T& value, const JsonValue& original, JsonValue& out) {
  if constexpr (Record<T>) {
    out = RecordToJson(value);
    if (out == original) return true;
    // A record that kept its object wrote it already; any other one is compared with what
    // reading the original gives.
    if constexpr (KeepsMembers<T>)
      if (value.kept_.object.is_object()) return false;
    return out == RecordToJson(RecordFromJson<T>(original));
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    if (!original.is_array()) {
      bool empty = true;
      if constexpr (IsVector<T>::value)
        empty = value.empty();
      else
        empty = value == T{};
      if (empty) return true;
      out = ValueToJson(value);
      return false;
    }
    bool unchanged = true;
    if constexpr (IsVector<T>::value) unchanged = value.size() == original.size();
    JsonValue::array_t array;
    array.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i < original.size()) {
        JsonValue element;
        if (KeptValue(value[i], original[i], element)) {
          array.push_back(original[i]);
        } else {
          unchanged = false;
          array.push_back(std::move(element));
        }
      } else {
        // A fixed array reads the elements an array lacks as zero.
        if constexpr (IsStdArray<T>::value)
          if (SameValue(value[i], typename T::value_type{})) {
            array.push_back(ValueToJson(value[i]));
            continue;
          }
        unchanged = false;
        array.push_back(ValueToJson(value[i]));
      }
    }
    if (unchanged) return true;
    out = JsonValue(std::move(array));
    return false;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    if (value == original) return true;
    out = value;
    return false;
  } else {
    if (ValueFromJson<T>(original) == value) return true;
    out = ValueToJson(value);
    return false;
  }
}

}  // namespace record_detail

template <Record T>
JsonValue RecordToJson(const T& record) {
  if constexpr (KeepsMembers<T>) {
    if (record.kept_.object.is_object()) return record_detail::KeptRecordToJson(record);
  }
  return record_detail::PlainRecordToJson(record);
}

namespace record_detail {

// A record built field by field: `fill(field, value)` sets each value, then the field's default
// replaces an empty value.
template <Record T, class Fill>
T BuildRecord(Fill fill) {
  T record{};
  std::apply(
      [&](const auto&... field) {
        auto build = [&](const auto& f) {
          using FieldType = std::remove_cvref_t<decltype(record.*(f.member))>;
          FieldType& value = record.*(f.member);
          fill(f, value);
          if constexpr (!std::is_same_v<decltype(f.defaultValue), std::nullptr_t>) {
            if (f.hasDefault && IsEmptyValue(value)) value = DefaultAs<FieldType>(f.defaultValue);
          }
        };
        (build(field), ...);
      },
      RecordFields(static_cast<const T*>(nullptr)));
  return record;
}

}  // namespace record_detail

template <Record T>
T RecordWithDefaults() {
  return record_detail::BuildRecord<T>([](const auto&, auto& value) {
    using FieldType = std::remove_cvref_t<decltype(value)>;
    if constexpr (Record<FieldType>) value = RecordWithDefaults<FieldType>();
  });
}

template <Record T>
T RecordFromJson(const JsonValue& json) {
  T record = record_detail::BuildRecord<T>([&json](const auto& f, auto& value) {
    using FieldType = std::remove_cvref_t<decltype(value)>;
    // A missing member keeps the record's own initial value.
    if (const JsonValue* member = FindMember(json, f.name))
      value = record_detail::ValueFromJson<FieldType>(*member);
  });
  if constexpr (KeepsMembers<T>) {
    if (json.is_object()) record.kept_.object = json;
  }
  return record;
}

// --- Editing a record that keeps its members, as editing its object would --------------------
//
// Writing a kept record appends the members its object lacked in field order. Rules that
// edit a document member by member (and expect members they add in the order they add them,
// even with values a missing member reads as) use these instead of plain assignments.

namespace record_detail {

// The JSON name of `field` in T's table (null when it has none).
template <Record T, class V, class C>
const char* FieldName(V C::*field) {
  const char* name = nullptr;
  std::apply(
      [&](const auto&... f) {
        auto match = [&](const auto& candidate) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(candidate.member)>, V C::*>)
            if (!name && candidate.member == field) name = candidate.name;
        };
        (match(f), ...);
      },
      RecordFields(static_cast<const T*>(nullptr)));
  return name;
}

// The record's object; a record not read from one gets the object of its fields first.
template <KeepsMembers T>
JsonValue& KeptObject(T& record) {
  if (!record.kept_.object.is_object()) record.kept_.object = PlainRecordToJson(record);
  return record.kept_.object;
}

}  // namespace record_detail

// Sets the field as writing its member would: when the object lacks the member, it is appended
// now, after those appended before.
template <KeepsMembers T, class V, class C, class U>
void SetField(T& record, V C::*field, U&& value) {
  record.*field = std::forward<U>(value);
  const char* name = record_detail::FieldName<T>(field);
  if (!name) return;
  JsonValue& object = record_detail::KeptObject(record);
  if (!FindMember(object, name)) object[name] = record_detail::ValueToJson(record.*field);
}

// Removes the field's member: the field gets what a missing member reads as.
template <KeepsMembers T, class V, class C>
void RemoveField(T& record, V C::*field) {
  static const T missing = RecordFromJson<T>(JsonValue::object());
  record.*field = missing.*field;
  if (const char* name = record_detail::FieldName<T>(field))
    RemoveMember(record_detail::KeptObject(record), name);
}

// A member the record does not know: read from, and written into, its object (appended when
// missing).
template <KeepsMembers T>
const JsonValue* KeptMember(const T& record, std::string_view name) {
  return FindMember(record.kept_.object, name);
}
template <KeepsMembers T>
void SetKeptMember(T& record, std::string_view name, JsonValue value) {
  JsonValue& object = record_detail::KeptObject(record);
  if (JsonValue* member = FindMember(object, name))
    *member = std::move(value);
  else
    object[std::string(name)] = std::move(value);
}

namespace record_detail {

// Where inside `json` it does not fit T: nothing when it fits, "" when `json` itself does not,
// else the path below it (".name", "[2]" or "[2].name").
template <class T>
std::optional<std::string> WrongTypeWithin(const JsonValue& json);

template <Record T>
std::optional<std::string> RecordWrongTypeWithin(const JsonValue& json) {
  if (!json.is_object()) return "";
  std::optional<std::string> found;
  std::apply(
      [&](const auto&... field) {
        auto check = [&](const auto& f) {
          using FieldType = std::remove_cvref_t<decltype(std::declval<T&>().*(f.member))>;
          if (found) return;
          if (const JsonValue* member = FindMember(json, f.name))
            if (auto inner = WrongTypeWithin<FieldType>(*member))
              found = std::string(".") + f.name + *inner;
        };
        (check(field), ...);
      },
      RecordFields(static_cast<const T*>(nullptr)));
  return found;
}

template <class T>
std::optional<std::string> WrongTypeWithin(const JsonValue& json) {
  bool fits = false;
  if constexpr (Record<T>) {
    return RecordWrongTypeWithin<T>(json);
  } else if constexpr (IsVector<T>::value || IsStdArray<T>::value) {
    if (!json.is_array()) return "";
    for (std::size_t i = 0; i < json.size(); ++i)
      if (auto inner = WrongTypeWithin<typename T::value_type>(json[i]))
        return "[" + std::to_string(i) + "]" + *inner;
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, JsonValue>) {
    fits = true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    fits = json.is_string();
  } else if constexpr (std::is_same_v<T, bool>) {
    fits = json.is_boolean();
  } else if constexpr (std::is_floating_point_v<T>) {
    fits = json.is_number();
  } else {
    static_assert(std::is_integral_v<T>, "unsupported record field type");
    fits = json.is_number_integer() ||
           (json.is_number_float() && std::trunc(json.get<double>()) == json.get<double>());
  }
  if (fits) return std::nullopt;
  return "";
}

}  // namespace record_detail

template <Record T>
std::string RecordMemberOfWrongType(const JsonValue& json) {
  const auto found = record_detail::RecordWrongTypeWithin<T>(json);
  if (!found || found->empty()) return found ? "(the document)" : "";
  return found->substr(1);  // without the leading "."
}

}  // namespace qx

// The field table of a record type; put it in the record type's namespace.
#define QX_RECORD(Type, ...)                               \
  [[maybe_unused]] inline auto RecordFields(const Type*) { \
    using Self = Type;                                     \
    return std::make_tuple(__VA_ARGS__);                   \
  }
// A field under its own name, or under a JSON member name of its own.
#define QX_FIELD(member) ::qx::MakeRecordField(#member, &Self::member)
#define QX_FIELD_AS(member, jsonName) ::qx::MakeRecordField(jsonName, &Self::member)
// The same with a default value for the empty value (empty text or 0).
#define QX_FIELD_DEFAULT(member, value) ::qx::MakeRecordField(#member, &Self::member, value)
#define QX_FIELD_AS_DEFAULT(member, jsonName, value) \
  ::qx::MakeRecordField(jsonName, &Self::member, value)
