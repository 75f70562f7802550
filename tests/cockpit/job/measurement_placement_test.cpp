// Where a measurement is filed, the reversed key order and the comparison of a scan offered
// again with the one stored.
#include <gtest/gtest.h>

#include "database/documents.h"
#include "job/measurement_placement.h"

namespace qx::job {
namespace {

TEST(AssignMeasurementId, ByNumberOrAsTheNextSheet) {
  struct Case {
    const char* scan;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"Number":12})", R"({"Number":12,"_id":"measurement_12"})"},
      {R"({"_id":"kept","Number":12})", R"({"_id":"kept","Number":12})"},
      {R"({"Number":0})", R"({"Number":41,"_id":"measurement_41"})"},
      {R"({"_id":"measurement_0","Number":3})", R"({"_id":"measurement_41","Number":41})"},
  };
  for (const auto& c : cases) {
    JsonValue scan = ParseJson(c.scan);
    AssignMeasurementId(scan, 40);
    EXPECT_EQ(PrintJson(scan), c.expected) << c.scan;
  }
}

TEST(MoveToOtherSideNumber, FilesTheSideAbove10000AndKeepsTheSheet) {
  JsonValue scan = ParseJson(R"({"_id":"measurement_7","Number":7,"Side":"Back"})");
  MoveToOtherSideNumber(scan);
  EXPECT_EQ(PrintJson(scan),
            R"({"_id":"measurement_10007","Number":10007,"Side":"Back","RealNumber":7})");
}

TEST(ReverseKeyOrder, ThePatchesMoveTheirPositionsStay) {
  const JsonValue patches = ParseJson(
      R"([{"Number":1,"Key":1,"D":"a"},{"Number":2,"Key":2,"D":"b"},{"Number":3,"D":"c"}])");
  EXPECT_EQ(PrintJson(ReverseKeyOrder(patches)),
            R"([{"Number":1,"D":"c","Key":1},{"Number":2,"Key":2,"D":"b"},)"
            R"({"Number":3,"Key":1,"D":"a"}])");
  EXPECT_EQ(PrintJson(ReverseKeyOrder(JsonValue())), "[]");
}

TEST(SameDocument, IgnoresTheRevisionAndMemberOrderOnly) {
  const JsonValue stored = ParseJson(R"({"_id":"m","_rev":"1-a","A":1,"B":[1,2]})");
  EXPECT_TRUE(SameDocument(stored, ParseJson(R"({"B":[1,2],"A":1,"_id":"m"})")));
  EXPECT_FALSE(SameDocument(stored, ParseJson(R"({"_id":"m","A":1,"B":[2,1]})")));
  EXPECT_FALSE(SameDocument(stored, ParseJson(R"({"_id":"m","A":1})")));
}

}  // namespace
}  // namespace qx::job
