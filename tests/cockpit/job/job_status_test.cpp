// The status rules without a database: what a stored scan and new targets change, and that
// members the rules do not touch keep their values and places.
#include <gtest/gtest.h>

#include "job/job_status.h"

namespace qx::job {
namespace {

struct TStoredScanCase {
  const char* name;
  const char* status;  // before
  TStoredScan scan;
  bool keywise;
  const char* expected;  // after, printed
};

TEST(ApplyStoredScan, SetsTheSideNumbersAsTheOperatorWorks) {
  const TStoredScanCase cases[] = {
      {"first production scan sets the production number",
       R"({"_id":"status"})",
       {"front", "production", 12, "J", "t1"},
       false,
       R"({"_id":"status","name":"J","most_recent_sheet":12,"last_measurement_time":"t1",)"
       R"("sheet_counter_front":12,"production_number_front":12,"timestamp":"now"})"},
      {"a makeready scan clears it",
       R"({"_id":"status","production_number_back":5,"ok_sheet_number_back":0})",
       {"back", "makeready", 7, "J", "t2"},
       false,
       R"({"_id":"status","production_number_back":0,"ok_sheet_number_back":0,"name":"J",)"
       R"("most_recent_sheet":7,"last_measurement_time":"t2","sheet_counter_back":7,)"
       R"("timestamp":"now"})"},
      {"key-wise targets take the OK sheet; members of others keep their place",
       R"({"x":[1],"_id":"status","name":"old"})",
       {"front", "production", 3, "J", "t"},
       true,
       R"({"x":[1],"_id":"status","name":"J","most_recent_sheet":3,"last_measurement_time":"t",)"
       R"("sheet_counter_front":3,"ok_sheet_number_front":3,"production_number_front":3,)"
       R"("timestamp":"now"})"},
      {"targets no longer key-wise clear the OK sheet; production is not touched",
       R"({"_id":"status","ok_sheet_number_front":3,"production_number_front":0})",
       {"front", "production", 9, "J", "t"},
       false,
       R"({"_id":"status","ok_sheet_number_front":0,"production_number_front":0,"name":"J",)"
       R"("most_recent_sheet":9,"last_measurement_time":"t","sheet_counter_front":9,)"
       R"("timestamp":"now"})"},
      {"a status without id gains it first",
       R"({"name":"J","ok_sheet_number_front":2})",
       {"front", "makeready", 4, "J", "t"},
       true,
       R"({"name":"J","ok_sheet_number_front":2,"_id":"status","most_recent_sheet":4,)"
       R"("last_measurement_time":"t","sheet_counter_front":4,"timestamp":"now"})"},
  };
  for (const auto& c : cases) {
    JsonValue status = ParseJson(c.status);
    ApplyStoredScan(status, c.scan, c.keywise, "now");
    EXPECT_EQ(PrintJson(status), c.expected) << c.name;
  }
}

TEST(NewJobStatus, IsNamedWithZeroSheetsAndNoRevision) {
  const JsonValue status = NewJobStatus("Job 2");
  EXPECT_EQ(GetText(status, "_id"), "status");
  EXPECT_EQ(GetText(status, "name"), "Job 2");
  EXPECT_FALSE(HasMember(status, "_rev"));
  for (const char* member : {"most_recent_sheet", "sheet_counter_front", "ok_sheet_number_front",
                             "sheet_counter_back", "ok_sheet_number_back"}) {
    ASSERT_TRUE(HasMember(status, member)) << member;
    EXPECT_EQ(GetInteger(status, member, -1), 0) << member;
  }
}

TEST(OKSheetNumberAfterTargets, FollowsTheInstrumentsMode) {
  struct Case {
    const char* mode;
    const char* sheetNumber;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"Target", "17", 17}, {"Target", "--", 40},   {"Target", "17a", 40},  {"Target", "", 40},
      {"Target", "-3", -3}, {"Retarget3", "17", 0}, {"Retarget", "17", {}}, {"", "17", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OKSheetNumberAfterTargets(c.mode, c.sheetNumber, 40), c.expected)
        << c.mode << " " << c.sheetNumber;
}

}  // namespace
}  // namespace qx::job
