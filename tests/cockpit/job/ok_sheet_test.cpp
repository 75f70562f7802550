// The OK sheet rules without a database: new sheets, the renamed job, the targets a
// measurement brings and when they count as key-wise.
#include <gtest/gtest.h>

#include "job/ok_sheet.h"

namespace qx::job {
namespace {

TEST(NewOKSheets, HoldNoTargetsOnEitherSide) {
  EXPECT_EQ(PrintJson(NewOKSheet("J")),
            R"({"_id":"oksheet","name":"J","density_names":{"front":{},"back":{}}})");

  JsonValue okSheet = ParseJson(
      R"({"_id":"oksheet","name":"J","density":{"1":[1]},"density_names":{"front":{"Black":[1]}},)"
      R"("missing_spots":["X"],"side":"front","xrite_mode":"Target"})");
  ClearForRenamedJob(okSheet, "Back");
  EXPECT_EQ(PrintJson(okSheet),
            R"({"_id":"oksheet","name":"J","density":{},"density_names":{"front":{},"back":{}},)"
            R"("missing_spots":[],"side":"Back","xrite_mode":"Target"})");
}

TEST(NewOKSheets, FromThePressOneZeroPerKeyForEveryInkedUnit) {
  const JsonValue press =
      ParseJson(R"({"front":[{"unit":1,"name":"Black","zonesettingsx":[5,5,5]},)"
                R"({"unit":2,"name":"empty","zonesettingsx":[5,5,5]},{"unit":3,"name":"Cyan"}],)"
                R"("back":[{"unit":4,"name":"Orange","zonesettingsx":[1,2]}]})");
  EXPECT_EQ(PrintJson(OKSheetFromPress(press)),
            R"({"_id":"oksheet","density":{"1":[0,0,0],"4":[0,0]},)"
            R"("density_names":{"front":{"Black":[0,0,0]},"back":{"Orange":[0,0]}},)"
            R"("missing_spots":[]})");
  EXPECT_EQ(PrintJson(OKSheetFromPress(JsonValue::object())),
            R"({"_id":"oksheet","density":{},"density_names":{"front":{},"back":{}},)"
            R"("missing_spots":[]})");
}

TEST(MissingSpotsToKeep, OnlyWhenTheReportNamesAnInkTheSideLacks) {
  const JsonValue okSheet = ParseJson(
      R"({"density_names":{"front":{"Black":[1],"Cyan":[1]},"back":{}},"missing_spots":["P"]})");
  const JsonValue known = ParseJson(R"({"Inks":[{"InkName":"BLACK"},{"InkName":"Cyan"}]})");
  const JsonValue unknown = ParseJson(R"({"Inks":[{"InkName":"Black"},{"InkName":"P"}]})");
  EXPECT_FALSE(MissingSpotsToKeep(okSheet, known, "front"));
  ASSERT_TRUE(MissingSpotsToKeep(okSheet, unknown, "front"));
  EXPECT_EQ(PrintJson(*MissingSpotsToKeep(okSheet, unknown, "front")), R"(["P"])");
  // A side without targets keeps nothing; a sheet without the member keeps an empty list.
  EXPECT_FALSE(MissingSpotsToKeep(okSheet, unknown, "back"));
  EXPECT_EQ(PrintJson(*MissingSpotsToKeep(ParseJson(R"({"density_names":{"front":{"B":[1]}}})"),
                                          unknown, "front")),
            "[]");
}

JsonValue Patch(const char* ink, int key, int unit, double target, const char* type = "Solid",
                bool valid = true) {
  JsonValue patch = JsonValue::object();
  patch["PatchType"] = type;
  patch["InkName"] = ink;
  patch["Key"] = key;
  patch["UnitNumber"] = unit;
  patch["TargetDensity"] = target;
  patch["IsValid"] = valid;
  return patch;
}

TEST(FillTargets, PutsEachValidSolidOnItsKeyAndReplacesTheSide) {
  JsonValue okSheet =
      ParseJson(R"({"_id":"oksheet","density_names":{"front":{"Old":[1]},"back":{"Keep":[2]}}})");
  JsonValue patches = JsonValue::array();
  patches.push_back(Patch("Black", 1, 1, 1.8));
  patches.push_back(Patch("Black", 3, 1, 1.8));
  patches.push_back(Patch("P 485", 2, 5, 1.4, "Spot"));
  patches.push_back(Patch("Cyan", 2, 2, 1.4, "Tint"));          // not a solid
  patches.push_back(Patch("Cyan", 2, 2, 1.4, "Solid", false));  // not valid
  patches.push_back(Patch("Cyan", 0, 2, 1.4));                  // no key
  patches.push_back(Patch("N/A", 2, 2, 1.4));                   // no ink
  patches.push_back(Patch("Cyan", 2, 0, 1.4));                  // no unit
  patches.push_back(Patch("Yellow", 9, 4, 1.0));                // beyond the press's keys
  EXPECT_FALSE(FillTargets(okSheet, patches, 3, "front"));
  EXPECT_EQ(PrintJson(okSheet),
            R"({"_id":"oksheet","density_names":{"front":{"Black":[1.8,0,1.8],"P 485":[0,1.4,0],)"
            R"("Yellow":[0,0,0]},"back":{"Keep":[2]}},"side":"front"})");
}

TEST(FillTargets, KeyWiseWhenOneUnitsTargetsDiffer) {
  struct Case {
    const char* name;
    double first, second;
    int secondUnit;
    bool keywise;
  };
  const Case cases[] = {
      {"same target on two keys", 1.5, 1.5, 1, false},
      {"another target on the same unit", 1.5, 1.6, 1, true},
      {"another target on another unit", 1.5, 1.6, 2, false},
      {"a zero target does not count", 1.5, 0, 1, false},
  };
  for (const auto& c : cases) {
    JsonValue okSheet = JsonValue::object();
    JsonValue patches = JsonValue::array();
    patches.push_back(Patch("Black", 1, 1, c.first));
    patches.push_back(Patch("Black", 2, c.secondUnit, c.second));
    EXPECT_EQ(FillTargets(okSheet, patches, 0, "back"), c.keywise) << c.name;
    // Without the press's keys no array is made: nothing is filled.
    EXPECT_EQ(PrintJson(okSheet), R"({"density_names":{"back":{}},"side":"back"})") << c.name;
  }
}

}  // namespace
}  // namespace qx::job
