// What the jobs index says of a job's colour, from the rows of its "trend" view: sheets per
// side, the latest sheet's inks, how often each ink stayed within its tolerance, the verdicts
// the operator page would show and the OK sheets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive/job_summary.h"

namespace qx {
namespace {

// Black 4, cyan/magenta/yellow 5, spot 2.5: 80 % of each (3.2, 4, 2) is exact in binary.
TConfigCockpit Tolerances() {
  return RecordFromJson<TConfigCockpit>(ParseJson(
      R"({"tolerance_delta_e_black":4,"tolerance_delta_e_cmy":5,"tolerance_delta_e_spot":2.5})"));
}

TJobStatusDoc Status(const char* json) {
  return RecordFromJson<TJobStatusDoc>(ParseJson(json));
}

struct TInk {
  const char* name;
  double deMean;
  double deMax;
};

// A row as the view emits it: key [side, sheet], value {n, ts, inks}; an ink entry is
// [ink, solids, mean density, keys with a target, mean deviation, mean ΔE00, largest ΔE00].
JsonValue Row(const char* side, int sheet, const char* ts, const std::vector<TInk>& inks) {
  JsonValue row = JsonValue::object();
  row["id"] = "measurement_" + std::to_string(sheet);
  row["key"] = JsonValue::array({side, sheet});
  JsonValue entries = JsonValue::array();
  for (const TInk& ink : inks)
    entries.push_back(JsonValue::array({ink.name, 8, 1.52, 0, nullptr, ink.deMean, ink.deMax}));
  row["value"] = {{"n", sheet}, {"ts", ts}, {"inks", entries}};
  return row;
}

// Two sides in the view's key order ("back" before "front"); a row of a side the press does not
// have at the end.
JsonValue SampleRows() {
  JsonValue rows = JsonValue::array();
  rows.push_back(
      Row("back", 1, "2024-03-01T08:02:00", {{"BLACK", 1.0, 4.5}, {"orange", 0.5, 2.6}}));
  rows.push_back(
      Row("back", 2, "2024-03-01T08:07:00", {{"BLACK", 1.5, 3.5}, {"orange", 1.0, 2.0}}));
  rows.push_back(Row("front", 1, "2024-03-01T08:00:00", {{"Black", 2.0, 4.5}, {"Cyan", 1.0, 2.0}}));
  rows.push_back(Row("front", 2, "2024-03-01T08:05:00",
                     {{"Black", 1.5, 3.9}, {"Cyan", 2.0, 5.5}, {"PANTONE 485 C", 0.5, 1.0}}));
  rows.push_back(Row("front", 3, "2024-03-01T08:10:00",
                     {{"Black", 1.25, 3.2}, {"Cyan", 2.25, 4.5}, {"PANTONE 485 C", 1.5, 2.6}}));
  rows.push_back(Row("left", 2, "2024-03-01T09:00:00", {{"Black", 9.0, 9.9}}));
  return rows;
}

TEST(DeltaETolerance, ByInkKindWhateverTheLetterCase) {
  const TConfigCockpit tolerances = Tolerances();
  const std::pair<const char*, double> cases[] = {
      {"Black", 4},  {"BLACK", 4},           {"black", 4},    {"Cyan", 5}, {"MAGENTA", 5},
      {"yellow", 5}, {"PANTONE 485 C", 2.5}, {"Orange", 2.5}, {"", 2.5},
  };
  for (const auto& [ink, tolerance] : cases)
    EXPECT_EQ(DeltaETolerance(ink, tolerances), tolerance) << ink;
}

TEST(SummarizeJob, CountsSheetsAndSummarizesTheLatestSheetOfEachSide) {
  const TJobFigures figures =
      SummarizeJob(SampleRows(), Status(R"({"ok_sheet_number_front":2})"), Tolerances());
  EXPECT_EQ(figures.sheets.front, 3);
  EXPECT_EQ(figures.sheets.back, 2);
  // Front: black within on sheets 2 and 3, cyan on 1 and 3, the spot (on sheets 2 and 3 only)
  // on sheet 2. Back: "BLACK" has black's tolerance (3.5 is close to 4, within 5, out of 2.5).
  EXPECT_EQ(PrintJson(RecordToJson(figures.summary)),
            R"({"front":[)"
            R"({"ink":"Black","de_max":3.2,"de_mean":1.25,"within_share":0.6667,"sheets":3},)"
            R"({"ink":"Cyan","de_max":4.5,"de_mean":2.25,"within_share":0.6667,"sheets":3},)"
            R"({"ink":"PANTONE 485 C","de_max":2.6,"de_mean":1.5,"within_share":0.5,"sheets":2}],)"
            R"("back":[)"
            R"({"ink":"BLACK","de_max":3.5,"de_mean":1.5,"within_share":0.5,"sheets":2},)"
            R"({"ink":"orange","de_max":2.0,"de_mean":1.0,"within_share":0.5,"sheets":2}]})");
  EXPECT_EQ(figures.verdict.front, "out");
  EXPECT_EQ(figures.verdict.back, "close");
  // Each side's latest sheet, its number and time: what a shop's overview shows of the press.
  EXPECT_EQ(PrintJson(RecordToJson(figures.latest)),
            R"({"front":{"number":3,"time":"2024-03-01T08:10:00"},)"
            R"("back":{"number":2,"time":"2024-03-01T08:07:00"}})");
}

TEST(SummarizeJob, ReadsRowsWithTheWorstKeyAtTheEndAsThoseWithout) {
  // The view's entries grew by the worst key's difference and number: the positions read stay.
  JsonValue longer = SampleRows();
  for (JsonValue& row : longer) {
    for (JsonValue& entry : row["value"]["inks"]) {
      entry.push_back(-0.2);
      entry.push_back(11);
    }
  }
  const TJobStatusDoc status = Status(R"({"ok_sheet_number_front":2})");
  const TJobFigures before = SummarizeJob(SampleRows(), status, Tolerances());
  const TJobFigures after = SummarizeJob(longer, status, Tolerances());
  EXPECT_EQ(PrintJson(RecordToJson(after.summary)), PrintJson(RecordToJson(before.summary)));
  EXPECT_EQ(PrintJson(RecordToJson(after.verdict)), PrintJson(RecordToJson(before.verdict)));
  EXPECT_EQ(after.sheets.front, before.sheets.front);
}

TEST(SummarizeJob, TakesTheOKSheetsFromTheStatusAndTheirTimesFromTheRows) {
  const JsonValue rows = SampleRows();
  const struct {
    const char* status;
    TJobOKSheet front, back;
  } cases[] = {
      {R"({"ok_sheet_number_front":2})", {2, "2024-03-01T08:05:00"}, {0, ""}},
      {R"({"ok_sheet_number_front":3,"ok_sheet_number_back":1})",
       {3, "2024-03-01T08:10:00"},
       {1, "2024-03-01T08:02:00"}},
      // An OK sheet the view has no row for keeps its number without a time.
      {R"({"ok_sheet_number_front":7,"ok_sheet_number_back":2})",
       {7, ""},
       {2, "2024-03-01T08:07:00"}},
      {R"({})", {0, ""}, {0, ""}},
  };
  for (const auto& c : cases) {
    const TJobFigures figures = SummarizeJob(rows, Status(c.status), Tolerances());
    EXPECT_EQ(PrintJson(RecordToJson(figures.ok_sheets)),
              PrintJson(RecordToJson(TJobOKSheets{c.front, c.back})))
        << c.status;
  }
}

TEST(SummarizeJob, TheSideVerdictIsTheWorstInkOfTheLatestSheet) {
  using TSheets = std::vector<std::vector<TInk>>;
  const struct {
    const char* what;
    TSheets sheets;
    const char* verdict;
  } cases[] = {
      {"black at 80 % of its tolerance", {{{"Black", 1, 3.2}}}, "within"},
      {"black above 80 %", {{{"Black", 1, 3.2001}}}, "close"},
      {"black at its tolerance", {{{"Black", 1, 4.0}}}, "close"},
      {"black above its tolerance", {{{"Black", 1, 4.0001}}}, "out"},
      {"cyan at 80 %", {{{"cyan", 1, 4.0}}}, "within"},
      {"cyan above 80 %", {{{"Cyan", 1, 4.0001}}}, "close"},
      {"spot at 80 %", {{{"Orange", 1, 2.0}}}, "within"},
      {"spot above its tolerance", {{{"Orange", 1, 2.5001}}}, "out"},
      {"the worst ink", {{{"Black", 1, 1.0}, {"Cyan", 1, 4.5}, {"Orange", 1, 0.1}}}, "close"},
      {"only the latest sheet", {{{"Black", 1, 9.0}}, {{"Black", 1, 1.0}}}, "within"},
      {"a latest sheet without solids", {{{"Black", 1, 9.0}}, {}}, "none"},
      {"no sheets", {}, "none"},
  };
  for (const auto& c : cases) {
    JsonValue rows = JsonValue::array();
    int sheet = 0;
    for (const std::vector<TInk>& inks : c.sheets)
      rows.push_back(Row("front", ++sheet, "t", inks));
    const TJobFigures figures = SummarizeJob(rows, Status("{}"), Tolerances());
    EXPECT_EQ(figures.verdict.front, c.verdict) << c.what;
    EXPECT_EQ(figures.verdict.back, "none") << c.what;
  }
}

TEST(SummarizeJob, NoRowsOrRowsOfAnotherShapeGiveNothing) {
  for (const char* rows : {"null", "[]", R"([{"key":["front"]},{"key":"front"},{"value":{}}])"}) {
    const TJobFigures figures = SummarizeJob(ParseJson(rows), Status("{}"), Tolerances());
    EXPECT_EQ(figures.sheets.front + figures.sheets.back, 0) << rows;
    EXPECT_TRUE(figures.summary.front.empty()) << rows;
    EXPECT_EQ(figures.verdict.front, "none") << rows;
  }
}

}  // namespace
}  // namespace qx
