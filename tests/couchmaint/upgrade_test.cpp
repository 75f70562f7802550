// Aligning stored press-connection values with a new field layout: every new field gets its own
// default at its own position; stored values keep their fields.
#include <gtest/gtest.h>

#include "qxcouch_api.h"

namespace qx::couchmaint {
namespace {

struct UpgradeCase {
  const char* name;
  const char* stored;    // stored "fields" of one connection row
  const char* layout;    // new "fields"
  const char* defaults;  // new "fields_default_values"
  const char* values;    // stored connection values
  const char* expected;  // values after the upgrade
};

TEST(PressConnectionUpgrade, NewFieldsTakeTheirOwnDefaultsAtTheirOwnPositions) {
  const UpgradeCase cases[] = {
      {"one new field in the middle", "[[[1,2,3]]]", "[[[1,9,2,3]]]", "[[[0,90,0,0]]]",
       "[[[10,20,30]]]", "[[[10,90,20,30]]]"},
      {"two adjacent new fields", "[[[1,2,3]]]", "[[[1,8,9,2,3]]]", "[[[0,80,90,0,0]]]",
       "[[[10,20,30]]]", "[[[10,80,90,20,30]]]"},
      {"two separated new fields", "[[[1,2,3]]]", "[[[8,1,2,9,3]]]", "[[[80,0,0,90,0]]]",
       "[[[10,20,30]]]", "[[[80,10,20,90,30]]]"},
      {"trailing new fields", "[[[1,2]]]", "[[[1,2,8,9]]]", "[[[0,0,\"a\",{\"b\":1}]]]",
       "[[[10,20]]]", "[[[10,20,\"a\",{\"b\":1}]]]"},
      {"new fields in two rows and two groups", "[[[1],[1,2]],[[5]]]", "[[[1,2],[1,3,2]],[[4,5]]]",
       "[[[0,20],[0,30,0]],[[40,0]]]", "[[[10],[10,20]],[[50]]]",
       "[[[10,20],[10,30,20]],[[40,50]]]"},
      {"a row that is not stored yet gets every field", "[[[1]]]", "[[[1],[2,3]]]",
       "[[[0],[20,30]]]", "[[[10],[]]]", "[[[10],[20,30]]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto insertions = TQXCouchAPI::FindInsertions(ParseJson(c.stored), ParseJson(c.layout),
                                                  ParseJson(c.defaults));
    JsonValue values = ParseJson(c.values);
    TQXCouchAPI::ApplyInsertions(values, insertions);
    EXPECT_EQ(PrintJson(values), c.expected);
  }
}

TEST(PressConnectionUpgrade, OneNewFieldIsRecordedAsTheWrittenAlgorithmDoes) {
  auto insertions = TQXCouchAPI::FindInsertions(
      ParseJson("[[[1,2,3]]]"), ParseJson("[[[1,9,2,3]]]"), ParseJson("[[[0,90,0,0]]]"));
  ASSERT_EQ(insertions.size(), 1u);
  EXPECT_EQ(insertions[0].first, 0);
  EXPECT_EQ(insertions[0].second, 0);
  EXPECT_EQ(insertions[0].third, 1);
  EXPECT_EQ(insertions[0].insert_value, JsonValue(90));
}

TEST(PressConnectionUpgrade, IdenticalLayoutHasNoInsertions) {
  EXPECT_TRUE(TQXCouchAPI::FindInsertions(ParseJson("[[[1,2]],[[3]]]"),
                                          ParseJson("[[[1,2]],[[3]]]"),
                                          ParseJson("[[[0,0]],[[0]]]"))
                  .empty());
}

TEST(PressConnectionUpgrade, LayoutsThatCannotBeAlignedAreRejected) {
  // A stored field that the new layout lacks.
  EXPECT_THROW(TQXCouchAPI::FindInsertions(ParseJson("[[[1,7]]]"), ParseJson("[[[1,2,3]]]"),
                                           ParseJson("[[[0,0,0]]]")),
               std::invalid_argument);
  // Defaults shorter than the layout.
  EXPECT_THROW(TQXCouchAPI::FindInsertions(ParseJson("[[[1]]]"), ParseJson("[[[1,2]]]"),
                                           ParseJson("[[[0]]]")),
               std::invalid_argument);
  // Values without the row that gains a field.
  auto insertions = TQXCouchAPI::FindInsertions(
      ParseJson("[[[1]],[[1]]]"), ParseJson("[[[1]],[[1,2]]]"), ParseJson("[[[0]],[[0,5]]]"));
  JsonValue values = ParseJson("[[[10]]]");
  EXPECT_THROW(TQXCouchAPI::ApplyInsertions(values, insertions), std::invalid_argument);
}

}  // namespace
}  // namespace qx::couchmaint
