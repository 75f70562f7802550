// The library's JSON reader: numbers, strings, comments, duplicates and failures.
#include <gtest/gtest.h>

#include <string>

#include "spectrel_internal.h"

namespace spectrel {
namespace {

// A leading 0x or 0X means hex and a leading 0 means octal, but a number with a dot or exponent is
// a decimal real, so "010.5" is 10.5. The 64-bit integer limits read exactly, and values that
// underflow read as a real 0.
TEST(JsonReader, NumbersUseBaseDetectionAndDotReals) {
  struct Case {
    const char* text;
    JsonType type;
    double value;
  } cases[] = {
      {"16", JsonType::kInteger, 16},
      {"0x10", JsonType::kInteger, 16},
      {"0X1f", JsonType::kInteger, 31},
      {"010", JsonType::kInteger, 8},
      {"-0x10", JsonType::kInteger, -16},
      {"0", JsonType::kInteger, 0},
      {"-7", JsonType::kInteger, -7},
      {"0.5", JsonType::kReal, 0.5},
      {"010.5", JsonType::kReal, 10.5},
      {"1e3", JsonType::kReal, 1000},
      {"2E-2", JsonType::kReal, 0.02},
      {"-12.25", JsonType::kReal, -12.25},
      {"9223372036854775807", JsonType::kInteger, 9223372036854775807.0},
      {"-9223372036854775808", JsonType::kInteger, -9223372036854775808.0},
      {"1e308", JsonType::kReal, 1e308},
      {"1e-400", JsonType::kReal, 0.0},
      {"-2.5e-999", JsonType::kReal, 0.0},
      {"12345678901234567890.5", JsonType::kReal, 12345678901234567890.5},
  };
  for (const Case& c : cases) {
    // Each number is read as member v of an object.
    const std::string text = std::string("{\"v\":") + c.text + "}";
    JsonDocument doc(text.c_str());
    ASSERT_TRUE(doc.Ok()) << c.text;
    const JsonValue v = doc.Root().Member("v");
    EXPECT_EQ(v.Type(), c.type) << c.text;
    EXPECT_DOUBLE_EQ(v.Number(), c.value) << c.text;
  }
}

TEST(JsonReader, MalformedTextReadsAsEmptyObjectWithItsReason) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "unexpected end of text"},
      {"{\"L\":50", "unexpected end of text"},
      {"{\"L\":\"abc}", "no closing quote for string"},
      {"{\"s\":\"\\u12G4\"}", "invalid unicode escape"},
      {"{\"s\":\"\\u0000\"}", "invalid codepoint"},
      {"{\"s\":\"\\ud800x\"}", "invalid unicode surrogate"},
      {"{\"s\":\"\\udc00\"}", "invalid unicode surrogate"},
      {"{\"L\":50 /* open", "endless comment"},
      {"{\"L\":50;}", "unexpected chars"},
      {"{L:50}", "unexpected chars"},
      {"{\"L\":08}", "unexpected chars"},
      {"{\"L\":-}", "invalid number"},
      {"{\"L\":99999999999999999999}", "invalid number"},
      {"{\"L\":1e999}", "invalid number"},
      {"{\"L\":tru}", "unexpected chars"},
  };
  // "08" fails because 8 is not an octal digit. An integer beyond 64 bits is an invalid number
  // rather than a real.
  for (const Case& c : cases) {
    // These cases pass false as the second argument, while the diagnostic test below uses the
    // default and checks stderr.
    JsonDocument doc(c.text, false);
    EXPECT_FALSE(doc.Ok()) << c.text;
    EXPECT_EQ(doc.Error(), c.error) << c.text;
    // A failed parse still yields an empty object root, so member lookups read as absent and
    // numbers as 0.
    EXPECT_TRUE(doc.Root().IsObject()) << c.text;
    EXPECT_EQ(doc.Root().Size(), 0u) << c.text;
  }
  // A null text fails like a bad one and reads as the empty object.
  JsonDocument null_doc(nullptr, false);
  EXPECT_FALSE(null_doc.Ok());
  EXPECT_EQ(null_doc.Root().Member("L").Number(), 0.0);
}

TEST(JsonReader, ParseFailureWritesOneDiagnosticLine) {
  testing::internal::CaptureStderr();
  { JsonDocument doc("{\"L\": 5,, }"); }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("NXJSON PARSE ERROR (", 0), 0u) << err;
  // The message is followed by the text left where parsing stopped, which begins at the second
  // comma.
  EXPECT_NE(err.find("unexpected chars at , }"), std::string::npos) << err;
  // Exactly one newline means one line per failed parse.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(JsonReader, StringsDecodeEscapesAndSurrogatePairsToUtf8) {
  JsonDocument doc(R"({"s":"a\"b\\c\/d\n\t\u00e9\u20ac\ud83d\ude00"})");
  ASSERT_TRUE(doc.Ok());
  EXPECT_EQ(doc.Root().Member("s").Text(), "a\"b\\c/d\n\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(JsonReader, CommentsDuplicatesCaseAndQuotedNumbers) {
  // Both comment styles are skipped, including before the root.
  JsonDocument doc(
      "// colour\n{ /* first */ \"L\": 50, \"L\": 70, \"l\": 30, // line\n"
      " \"a\": \"12\", \"b\": true, \"n\": null, \"arr\": [1, null, [2]] }");
  ASSERT_TRUE(doc.Ok());
  const JsonValue root = doc.Root();
  EXPECT_EQ(root.Member("L").Number(), 50);  // first occurrence wins
  EXPECT_EQ(root.Member("l").Number(), 30);  // names are case-sensitive
  EXPECT_EQ(root.Member("a").Number(), 0);   // a quoted number is a string
  EXPECT_EQ(root.Member("b").Number(), 0);   // not a number
  EXPECT_FALSE(root.Member("missing").Valid());
  EXPECT_TRUE(root.Member("n").IsNull());
  EXPECT_EQ(root.Member("arr").Size(), 3u);
  // A null element counts in Size and can be reached as a child.
  EXPECT_TRUE(root.Member("arr").FirstChild().Next().IsNull());
}

TEST(JsonReader, NestingIsLimited) {
  // Exactly kMaxJsonDepth levels still parse.
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(JsonDocument(ok.c_str(), false).Ok());
  const std::string deep(100000, '[');
  // The depth limit fires before the end of the text is reached, so the reason is nesting, not a
  // cut text.
  JsonDocument doc(deep.c_str(), false);
  EXPECT_FALSE(doc.Ok());
  EXPECT_EQ(doc.Error(), "nesting too deep");
}

TEST(JsonReader, TextMustBeUtf8) {
  EXPECT_TRUE(JsonDocument("{\"s\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}", false).Ok());
  // A stray byte, an overlong "/", a surrogate, a cut sequence, a code point above U+10FFFF.
  for (const char* bad :
       {"{\"s\":\"\xff\xfe\x80\",\"L\":5}", "{\"s\":\"\xC0\xAF\"}", "{\"s\":\"\xED\xA0\x80\"}",
        "{\"s\":\"\xE2\x82\"}", "{\"s\":\"\xF4\x90\x80\x80\"}"}) {
    JsonDocument doc(bad, false);
    EXPECT_FALSE(doc.Ok()) << bad;
    EXPECT_EQ(doc.Error(), "invalid UTF-8") << bad;
    // `{"s":"` is 6 bytes, so each bad sequence starts at offset 6, and the reader stops there
    // even when valid members follow.
    EXPECT_EQ(doc.ErrorOffset(), 6u) << bad;
  }
}

// Integer truncates reals toward zero, so 50.9 gives 50 and -3.7 gives -3. A real beyond the
// integer range and a string both give 0.
TEST(JsonReader, IntegerGetterCutsReals) {
  JsonDocument doc(R"({"a":50.9,"b":-3.7,"c":1e300,"d":"7"})");
  EXPECT_EQ(doc.Root().Member("a").Integer(), 50);
  EXPECT_EQ(doc.Root().Member("b").Integer(), -3);
  EXPECT_EQ(doc.Root().Member("c").Integer(), 0);
  EXPECT_EQ(doc.Root().Member("d").Integer(), 0);
}

}  // namespace
}  // namespace spectrel
