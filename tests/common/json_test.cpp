#include <cmath>
#include <random>

#include "json/json.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(JsonModel, KeepsMemberOrderAndFindsMembersWhateverTheirCase) {
  JsonValue doc = ParseJson(R"({"zeta":1,"Alpha":{"Beta":[1,2]},"mid":"x"})");
  EXPECT_EQ(PrintJson(doc), R"({"zeta":1,"Alpha":{"Beta":[1,2]},"mid":"x"})");
  EXPECT_EQ(GetInteger(doc, "ZETA"), 1);
  EXPECT_EQ(GetText(doc, "MID"), "x");
  ASSERT_NE(FindMember(doc, "alpha"), nullptr);
  EXPECT_EQ(GetIntegerAt(*FindMember(*FindMember(doc, "alpha"), "beta"), 1), 2);
  // Setting through another case replaces the member in place, keeping its name and position.
  doc["ALPHA"] = 5;
  EXPECT_EQ(PrintJson(doc), R"({"zeta":1,"Alpha":5,"mid":"x"})");
  EXPECT_TRUE(RemoveMember(doc, "Zeta"));
  EXPECT_EQ(PrintJson(doc), R"({"Alpha":5,"mid":"x"})");
}

TEST(JsonModel, MissingObjectOrArrayMembersAreCreatedEmpty) {
  JsonValue doc;  // null becomes an object
  MemberObject(doc, "status")["front"] = "ok";
  MemberArray(doc, "patches").push_back(1);
  MemberArray(doc, "PATCHES").push_back(2);
  EXPECT_EQ(PrintJson(doc), R"({"status":{"front":"ok"},"patches":[1,2]})");
  EXPECT_TRUE(MemberObject(doc, "empty").empty());
  EXPECT_EQ(PrintJson(doc), R"({"status":{"front":"ok"},"patches":[1,2],"empty":{}})");
}

TEST(JsonModel, PrintsEveryCharacterAbove126AsLowerCaseEscape) {
  JsonValue doc = JsonValue::object();
  doc["text"] = "a\x7f\xc3\xa4\xe2\x80\xa8\xf0\x9f\x8e\xa8\"\\\n";  // DEL, ä, U+2028, U+1F3A8
  EXPECT_EQ(PrintJson(doc), R"({"text":"a\u007f\u00e4\u2028\ud83c\udfa8\"\\\n"})");
  // Printed text round-trips to the same value.
  EXPECT_EQ(ParseJson(PrintJson(doc)), doc);
}

TEST(JsonModel, InvalidUtf8IsPrintedAsReplacementCharacter) {
  JsonValue doc = JsonValue::object();
  doc["text"] = std::string("a\xe4z");  // Windows-1252 ä, not UTF-8
  EXPECT_EQ(PrintJson(doc), R"({"text":"a\ufffdz"})");
}

TEST(JsonModel, TypedGettersConvertWhereThereIsOneMeaning) {
  JsonValue doc =
      ParseJson(R"({"s":"12.5","i":7,"d":2.75,"b":true,"n":null,"o":{},"bs":"TRUE","big":1e300})");
  struct Case {
    const char* name;
    std::string text;
    std::int64_t integer;
    double number;
    bool boolean;
  };
  const Case cases[] = {
      {"s", "12.5", 12, 12.5, false},     {"i", "7", 7, 7.0, true},
      {"d", "2.75", 2, 2.75, true},       {"b", "true", 1, 1.0, true},
      {"n", "", -1, -1.0, false},         {"o", "", -1, -1.0, false},
      {"bs", "TRUE", -1, -1.0, true},     {"missing", "", -1, -1.0, false},
      {"big", "1e+300", -1, 1e300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetText(doc, c.name), c.text);
    EXPECT_EQ(GetInteger(doc, c.name, -1), c.integer);
    EXPECT_DOUBLE_EQ(GetNumber(doc, c.name, -1.0), c.number);
    EXPECT_EQ(GetBool(doc, c.name), c.boolean);
  }
  JsonValue array = ParseJson(R"(["a", 2, 3.5, false])");
  EXPECT_EQ(GetTextAt(array, 0), "a");
  EXPECT_EQ(GetIntegerAt(array, 1), 2);
  EXPECT_DOUBLE_EQ(GetNumberAt(array, 2), 3.5);
  EXPECT_FALSE(GetBoolAt(array, 3, true));
  EXPECT_EQ(GetTextAt(array, 9, "none"), "none");
}

TEST(JsonModel, InvalidTextRaisesAnErrorSayingWhatAndWhere) {
  const char* texts[] = {"{\"a\":1,}", "{\n\"a\": tru}", "[1,2", "", "{\"a\":\"\xff\"}"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    try {
      ParseJson(text);
      FAIL() << "no error";
    } catch (const EJsonParseError& e) {
      std::string message = e.what();
      EXPECT_TRUE(message.starts_with("Invalid JSON: parse error at line ")) << message;
      EXPECT_NE(message.find("column"), std::string::npos) << message;
    }
  }
  try {
    ParseJson("{\n\"a\": tru}");
  } catch (const EJsonParseError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2, column"), std::string::npos) << e.what();
  }
}

TEST(JsonModel, NumbersBeyondTheDoubleRangeAreParseErrors) {
  try {
    ParseJson(R"({"density": 88E474})");
    FAIL() << "no error";
  } catch (const EJsonParseError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid JSON: number overflow parsing '88E474'");
  }
}

// Copying and printing recurse once per level: deeper text must fail while parsing, with the
// place where it went too deep.
TEST(JsonModel, NestingDeeperThanTheLimitIsAParseError) {
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i)
      text += open;
    text += "1";
    for (int i = 0; i < depth; ++i)
      text += close;
    return text;
  };
  const std::string deepInString = "[\"" + std::string(100000, '[') + "\\\"{\"]";
  struct TCase {
    std::string name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"arrays at the limit", nested(kMaxJsonNesting, "[", "]"), true},
      {"objects at the limit", nested(kMaxJsonNesting, "{\"a\":", "}"), true},
      {"arrays one deeper", nested(kMaxJsonNesting + 1, "[", "]"), false},
      {"objects one deeper", nested(kMaxJsonNesting + 1, "{\"a\":", "}"), false},
      {"mixed, 200 000 deep", nested(100000, "[{\"p\":", "}]"), false},
      {"brackets inside texts do not count", deepInString, true},
      {"siblings do not add up", "[" + nested(400, "[", "]") + "," + nested(400, "[", "]") + "]",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_NO_THROW(PrintJson(ParseJson(c.text)));
      continue;
    }
    try {
      ParseJson(c.text);
      FAIL() << "no error";
    } catch (const EJsonParseError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with("Invalid JSON: parse error at line 1, column "))
          << e.what();
      EXPECT_NE(std::string(e.what()).find("nested deeper than 512 levels"), std::string::npos)
          << e.what();
    }
  }
  try {
    ParseJson("{\n \"a\": " + nested(600, "[", "]") + "}");
    FAIL() << "no error";
  } catch (const EJsonParseError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2, column 518"), std::string::npos) << e.what();
  }
}

// Objects with many members are indexed: the same answers as a small object, whatever the case,
// after removing members, in copies and after clearing.
// JavaScript writers may leave half a surrogate pair in a string: only such escapes are
// replaced, so the text can be read; pairs, other escapes and an escaped backslash stay.
TEST(JsonModel, LoneSurrogateEscapesAreReplacedAndNothingElse) {
  const struct {
    const char* text;
    const char* replaced;
  } cases[] = {
      {R"(["\ud800"])", R"(["\uFFFD"])"},
      {R"(["a\uDC00b"])", R"(["a\uFFFDb"])"},
      {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},  // a pair
      {R"(["\ud800\u0041"])", R"(["\uFFFD\u0041"])"},  // a high half before no low one
      {R"(["\\ud800"])", R"(["\\ud800"])"},            // an escaped backslash, then text
      {R"(["\u00e9\n\"",1])", R"(["\u00e9\n\"",1])"},
      {R"(["\ud80"])", R"(["\ud80"])"},  // no escape of four digits: left for the reader
      {"[\"\\", "[\"\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceLoneSurrogateEscapes(c.text), c.replaced) << c.text;
  EXPECT_THROW(ParseJson(R"({"id":"a\ud800b"})"), EJsonParseError);
  EXPECT_EQ(GetText(ParseJson(ReplaceLoneSurrogateEscapes(R"({"id":"a\ud800b"})")), "id"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(JsonModel, LargeObjectsFindMembersLikeSmallOnes) {
  for (const int count : {5, 127, 128, 129, 2000}) {
    SCOPED_TRACE(count);
    std::string text = "{";
    for (int i = 0; i < count; ++i)
      text += (i ? ",\"Key" : "\"Key") + std::to_string(i) + "\":" + std::to_string(i);
    text += ",\"KEY0\":\"again\"}";  // the same name in another case replaces the value in place
    JsonValue doc = ParseJson(text);
    ASSERT_EQ(doc.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(GetText(doc, "key0"), "again");
    EXPECT_EQ(doc.begin().key(), "Key0");
    for (int i = 1; i < count; ++i)
      ASSERT_EQ(GetInteger(doc, "kEy" + std::to_string(i), -1), i) << i;
    EXPECT_FALSE(HasMember(doc, "key" + std::to_string(count)));

    JsonValue copy = doc;
    EXPECT_TRUE(RemoveMember(doc, "KEY1"));
    EXPECT_FALSE(HasMember(doc, "key1"));
    EXPECT_EQ(GetInteger(copy, "key1"), 1) << "the copy keeps its own members";
    if (count > 2) {
      EXPECT_EQ(GetInteger(doc, "key2"), 2) << "members after the removed one move up";
      doc.erase(doc.begin());
      EXPECT_FALSE(HasMember(doc, "key0"));
      EXPECT_EQ(GetInteger(doc, "KEY" + std::to_string(count - 1)), count - 1);
    }
    doc["new"] = 7;
    EXPECT_EQ(GetInteger(doc, "NEW"), 7);
    EXPECT_EQ(std::prev(doc.end()).key(), "new");
    copy.clear();
    EXPECT_FALSE(HasMember(copy, "key2"));
    copy["Key2"] = "fresh";
    EXPECT_EQ(PrintJson(copy), R"({"Key2":"fresh"})");
  }
}

TEST(JsonModel, EnumeratesMembersInOrder) {
  JsonValue doc = ParseJson(R"({"b":1,"a":2,"c":3})");
  std::string names;
  for (const auto& [name, value] : doc.items())
    names += name + "=" + PrintJson(value) + ";";
  EXPECT_EQ(names, "b=1;a=2;c=3;");
}

// Numbers print as a JavaScript server writes them (CouchDB's, the page), so a stored value
// prints back as read; integral values, which such a server writes as integers, as nlohmann does.
TEST(JsonModel, PrintsNumbersAsTheServerWritesThem) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0.0"},           {-0.0, "-0.0"},       {1.0, "1.0"},
      {-2.5, "-2.5"},         {0.1, "0.1"},         {0.0001, "0.0001"},
      {0.00001, "0.00001"},   {1.25e-7, "1.25e-7"}, {123456789012345.0, "123456789012345.0"},
      {1e15, "1e+15"},        {1e16, "1e+16"},      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},     {0.0133, "0.0133"},   {12.35, "12.35"},
      {std::nan(""), "null"}, {INFINITY, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrintJson(JsonValue(c.value)), c.text);
  }
  EXPECT_EQ(PrintJson(ParseJson("[-9223372036854775808,18446744073709551615,0,-1]")),
            "[-9223372036854775808,18446744073709551615,0,-1]");

  EXPECT_EQ(PrintJson(JsonValue(0.000001)), "0.000001");
  EXPECT_EQ(PrintJson(JsonValue(-2.5e-6)), "-0.0000025");
  EXPECT_EQ(PrintJson(JsonValue(1234567890123456.5)), "1234567890123456.5");
  EXPECT_EQ(PrintJson(JsonValue(1e21)), "1e+21");
  // Texts as a JavaScript server writes them print back as they were.
  for (const char* text : {"[0.00001,1e-7,1.5e-10,0.000123,1e+21,1.5e+300,-3.25e-8,12.5,0.1]"})
    EXPECT_EQ(PrintJson(ParseJson(text)), text);

  // A sweep over magnitudes and digit counts: every double reads back to itself, and the text is
  // nlohmann's unless its Grisu digits were not the shortest or not the closest ones (then ours
  // is shorter or as long), or the number is below 1e-4 (JavaScript's form, compared without the
  // exponent's leading zero and in fixed notation from 1e-6).
  std::mt19937_64 random(20261213);  // NOLINT(cert-msc51-cpp): the same sweep every run
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30), decimals(0, 17);
  for (int i = 0; i < 200000; ++i) {
    double value = mantissa(random) * std::pow(10.0, exponent(random));
    const double scale = std::pow(10.0, decimals(random));
    if (i % 2) value = std::round(value * scale) / scale;
    if (i % 3 == 0) value = -value;
    const std::string ours = PrintJson(JsonValue(value));
    const std::string theirs = JsonValue(value).dump();
    ASSERT_EQ(ParseJson(ours).get<double>(), value) << ours;
    if (ours != theirs && std::fabs(value) >= 1e-4) {
      EXPECT_LE(ours.size(), theirs.size()) << ours << " vs " << theirs;
    }
  }
}

TEST(JsonModel, PrintsControlCharactersAndNamesLikeTheJsonLibrary) {
  JsonValue doc = JsonValue::object();
  std::string all;
  for (int c = 1; c < 128; ++c)
    all.push_back(static_cast<char>(c));
  doc[all] = all;
  doc["nested"] = ParseJson(R"({"a":[true,false,null,{},[]],"b":"x"})");
  EXPECT_EQ(PrintJson(doc), doc.dump(-1, ' ', true));
}

}  // namespace
}  // namespace qx
