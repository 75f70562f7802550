#include <gtest/gtest.h>

#include "import/alias_matcher.h"
#include "import/measurement.h"
#include "import/scan_conversion.h"

namespace qx::test {

TEST(ScanImportMatcher, SimpleNamesFirstThenDynamicRulesInOrder) {
  const JsonValue aliases = ParseJson(R"({
    "_id": "aliases", "_rev": "3-abc",
    "cyan": "Cyan 2",
    "Schwarz": "BLACK",
    "HKS 14": "spot",
    "-dynamic": {
      "SPOT |x| C": {"prefix": "P", "suffix": "C"},
      "SPOT %x%": {"fixed_result": "Any spot"},
      "%x% Gold": {"prefix": "Gold "}
    }})");
  struct Case {
    const char* input;
    bool found;
    const char* rule;
    const char* output;
  };
  for (const Case& c : {
           Case{"CYAN", true, "CYAN", "Cyan 2"},             // letter case ignored
           Case{"schwarz", true, "schwarz", "black"},        // process ink lower-cased
           Case{"spot 185 c", true, "SPOT |x| C", "P185C"},  // the worked example
           Case{"Spot 185", true, "SPOT %x%", "Any spot"},   // first rule lacks its end
           Case{"HKS 14", false, "", ""},                    // "spot" is never a simple alias
           Case{"Rich Gold", true, "%x% Gold", "Gold Rich"},
           Case{"_id", false, "", ""},
           Case{"Orange", false, "", ""},
       }) {
    const TMatchResult r = TAliasMatcher::MatchAlias(aliases, c.input);
    EXPECT_EQ(r.found, c.found) << c.input;
    EXPECT_EQ(r.rule, c.rule) << c.input;
    EXPECT_EQ(r.output, c.output) << c.input;
  }
}

TEST(ScanImportMatcher, EdgeCasesOfTheDocument) {
  // An array "-dynamic" (the alias test's form) holds no rules for this matcher.
  const JsonValue arrayForm = ParseJson(R"({"-dynamic":[{"pattern":"SPOT [n]"}]})");
  EXPECT_FALSE(TAliasMatcher::MatchAlias(arrayForm, "SPOT 1").found);
  EXPECT_FALSE(TAliasMatcher::MatchAlias(ParseJson("[]"), "cyan").found);
  // Of two members differing only in case, the later one counts.
  const JsonValue twice = ParseJson(R"({"Gold":"A","GOLD":"B"})");
  EXPECT_EQ(TAliasMatcher::MatchAlias(twice, "gold").output, "B");
}

TEST(ScanImportMatcher, ComplexRuleSteps) {
  struct Case {
    TComplexAlias alias;
    const char* input;
    const char* expected;
  };
  for (const Case& c : {
           Case{{"SPOT |x| C", "P", "C", ""}, "spot 185 c", "P185C"},
           Case{{"SPOT |x| C", "P", "C", "Fixed"}, "spot 185 c", "Fixed"},
           Case{{"SPOT |x| C", "P", "C", ""}, "spot 185", ""},       // end text missing
           Case{{"SPOT |x| C", "P", "C", ""}, "pantone 185 c", ""},  // start text missing
           Case{{"|x| C", "", "", ""}, "485 C", "485"},              // empty start: whole input
           Case{{"PMS |x|", "", "", ""}, "pms 877 silver", "877 silver"},  // empty end: no cut
           Case{{"PMS %x%", "[", "]", ""}, "PMS 877", "[877]"},
           Case{{"PMS x", "", "", ""}, "PMS 877", ""},     // no marker
           Case{{"SPOT |x|", "", "", ""}, "SPOT   ", ""},  // nothing left
       })
    EXPECT_EQ(TAliasMatcher::RunComplexAlias(c.alias, c.input), c.expected) << c.alias.rule;
}

TEST(ConversionMatcher, WildcardsAndPatternsBeforeSimpleNamesLastWins) {
  const JsonValue aliases =
      ParseJson(R"({"X 185":"Red","%%185%%":"Orange","Gold%%":"Gold A","%%old":"Gold B",)"
                R"("bad[%%":"Never","Cyan":"Cyan","PANTONE":"BLACK"})");
  struct Case {
    const char* input;
    const char* expected;
  };
  for (const Case& c : {
           Case{"X 185", "Orange"},   // wildcard before simple name
           Case{"Gold", "Gold B"},    // both wildcards match: the later wins
           Case{"x 1", "x 1"},        // nothing applies: the input itself
           Case{"Cyan", "cyan"},      // exact process spelling lower-cased
           Case{"CYAN", "cyan"},      // simple alias "Cyan" (name lower-cased) -> "Cyan" -> "cyan"
           Case{"pantone", "BLACK"},  // all capitals are kept
           Case{"YELLOW", "YELLOW"},
           Case{"Yellow", "yellow"},
       })
    EXPECT_EQ(TScanConversion::MatchAlias(aliases, c.input), c.expected) << c.input;
  // Nothing applies: the input comes back, only the exact spellings "Cyan" ... lower-cased.
  EXPECT_EQ(TScanConversion::MatchAlias(JsonValue::object(), "CYAN"), "CYAN");
  EXPECT_EQ(TScanConversion::MatchAlias(JsonValue::object(), "Cyan"), "cyan");
  // A wildcard value that is a process name is lower-cased in any spelling.
  EXPECT_EQ(TScanConversion::MatchAlias(ParseJson(R"({"K%%":"BLACK"})"), "K1"), "black");
}

TEST(ConversionMatcher, PatternRulesCompileAndMatch) {
  const JsonValue rule = ParseJson(R"({"pattern":"SPOT [n][c]","groups":{
      "n":{"type":"numeric","action":"keep"},"c":{"type":"exact_match","find":" C",
      "replace_with":" C"}}})");
  EXPECT_EQ(TScanConversion::ConvertPattern(rule), "SPOT %NUMBER%% C= C%");
  const JsonValue aliases =
      ParseJson(R"({"_id":"aliases","Spot 1":"One","-dynamic":[)" + PrintJson(rule) + "]}");
  const JsonValue final = TScanConversion::GenerateFinalAliasDoc(aliases);
  EXPECT_FALSE(HasMember(final, "-dynamic"));
  EXPECT_TRUE(HasMember(aliases, "-dynamic"));  // the input is not changed
  EXPECT_EQ(GetText(final, "SPOT %NUMBER%% C= C%"), "spot");
  EXPECT_EQ(TScanConversion::MatchAlias(final, "Spot 185 C"), "SPOT 185 C");
  EXPECT_EQ(TScanConversion::MatchAlias(final, "Spot 185 c"), "Spot 185 c");  // find is exact
  EXPECT_EQ(TScanConversion::MatchAlias(final, "Spot x C"), "Spot x C");
  TScanConversion conversion;
  EXPECT_EQ(conversion.RunAliasMatch(final, "Spot 1"), "One");
}

TEST(ConversionMatcher, PatternKeyTokens) {
  struct Case {
    const char* key;
    const char* input;
    const char* expected;
  };
  for (const Case& c : {
           Case{"PMS %NUMBER%", "pms 877", "PMS 877"},
           Case{"PMS %NUMBER%%%", "PMS 877 metallic", "PMS 877"},  // any text dropped
           Case{"%HKS%%NUMBER%", "hks14", "14"},                   // literal token dropped
           Case{"%HKS=x%-%NUMBER%", "HKS-14", "x-14"},             // find=replace
           Case{"%HKS=x%-%NUMBER%", "hks-14", "hks-14"},           // find is exact: no match
           Case{"PMS %NUMBER% C", "PMS 877 C", "PMS 877 C"},       // literal after a token
           Case{"PMS %NUMBER% C", "PMS 877", "PMS 877"},           // not matched: input stays
       })
    EXPECT_EQ(TScanConversion::MatchAlias(JsonValue{{c.key, "spot"}}, c.input), c.expected)
        << c.key;
}

TEST(ConversionMatcher, ConvertPatternGroupKinds) {
  const JsonValue rule = ParseJson(R"({"pattern":"[a] [n] [a] [x] [q]","groups":{
      "a":{"type":"any_match"},"n":{"type":"numeric","action":"drop"},
      "x":{"type":"exact_match","find":"1","replace_with":"one"},"q":{"type":"Any_Match"}}})");
  EXPECT_EQ(TScanConversion::ConvertPattern(rule), "%% [n] %% %1=one% [q]");
  EXPECT_EQ(TScanConversion::ConvertPattern(ParseJson(R"({"pattern":"[a]"})")), "[a]");
}

TEST(ConversionMatcher, InvalidExpressionsAreSkipped) {
  const JsonValue aliases = ParseJson(R"({"(%%":"Broken","%%(a":"Broken","a%%":"A"})");
  EXPECT_EQ(TScanConversion::MatchAlias(aliases, "ab"), "A");
  // A runaway expression is cut short by the backtracking limit and skipped as well.
  std::string runaway = "%%";
  for (int i = 0; i < 12; ++i)
    runaway += "(a*)*%%";
  EXPECT_EQ(
      TScanConversion::MatchAlias(JsonValue{{runaway + "b", "X"}}, std::string(40, 'a') + "c"),
      std::string(40, 'a') + "c");
}

}  // namespace qx::test
