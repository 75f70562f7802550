// A job's colour report read from the suite's database server: the job on press from the live
// database, an archived job from its archive with the tolerances it was printed with, the
// "report" view's figures against the measurements' own patches, a sheet measured again, and
// `qxcockpit report` with its exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "archive/archive_names.h"
#include "archive/job_archive.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"
#include "couchdb/couch_settings.h"
#include "job_archives.h"
#include "program_output.h"
#include "report/report_command.h"

namespace qx {
namespace {

using ::testing::HasSubstr;

JsonValue SampleMeasurement() {
  std::ifstream in(QX_TEST_DATA_DIR "/scans/expected/job_front.svf.json");
  std::stringstream text;
  text << in.rdbuf();
  return ParseJson(text.str());
}

// The sample scan as sheet `sheet` of `side`, its L* moved by `shift` on every patch.
JsonValue Measurement(int number, int sheet, const char* side, double shift) {
  JsonValue doc = SampleMeasurement();
  doc.erase("_rev");
  doc["_id"] = MeasurementId(number);
  doc["Number"] = number;
  doc["RealNumber"] = sheet;
  doc["Side"] = side;
  doc["Timestamp"] =
      "2026-03-02T08:" + std::string(sheet < 10 ? "0" : "") + std::to_string(sheet) + ":00";
  for (JsonValue& patch : doc["Patches"])
    patch["LAB"]["L"] = patch["LAB"]["L"].get<double>() + shift;
  return doc;
}

// The mean L* of an ink's valid solids as the report's rule takes them (the later patch of a key
// wins), worked out from the document itself.
double MeanSolidL(const JsonValue& doc, const std::string& ink) {
  std::map<int, double> byKey;
  for (const JsonValue& p : doc["Patches"]) {
    const std::string type = p["PatchType"].get<std::string>();
    if ((type != "Solid" && type != "Spot") || !p["IsValid"].get<bool>()) continue;
    if (p["Key"].get<int>() < 1 || p["InkName"].get<std::string>() != ink) continue;
    byKey[p["Key"].get<int>()] = p["LAB"]["L"].get<double>();
  }
  double sum = 0;
  for (const auto& entry : byKey)
    sum += entry.second;
  return sum / static_cast<double>(byKey.size());
}

// Two decimals with a decimal comma, as the German PDF writes them.
std::string German(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string s = text;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

std::string PdfText(const std::string& pdf) {
  return test::ProgramOutput({"pdftotext", "-layout", pdf, "-"});
}

struct TRun {
  int status;
  std::string out, err;
};

class ReportSource : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
    couch_ = NewCouchDB();
    test::RemoveJobArchives(*couch_);
    EnsureJobsDatabase(*couch_);
    for (const char* db : {kScansDatabase, kCentralDatabase}) {
      try {
        couch_->DeleteDatabase(db);
      } catch (const ECouchError_NotFound&) {
      }
      couch_->CreateDatabase(db);
    }
  }

  TRun Report(const std::string& job, bool json, const std::string& pdf = {}) {
    std::ostringstream out, err;
    const int status = RunReportCommand(*couch_, {job, pdf, json, {QX_LANG_DIR}}, out, err);
    return {status, out.str(), err.str()};
  }

  // Sheets 1–4 of the front (OK sheet 2), sheet 1 of the back; sheet 3 measured twice, the
  // second time 1 L* lighter.
  void FillJob(const std::string& database) {
    couch_->SaveDocument(database, ParseJson(R"({"_id":"status","name":"J23-4711 Folder",)"
                                             R"("ok_sheet_number_front":2})"));
    couch_->SaveDocument(database, ParseJson(R"({"_id":"oksheet","saved_by":"anna"})"));
    couch_->SaveDocument(database, Measurement(1, 1, "Front", -3));
    couch_->SaveDocument(database, Measurement(2, 2, "Front", 0));
    couch_->SaveDocument(database, Measurement(3, 3, "Front", 5));
    couch_->SaveDocument(database, Measurement(4, 4, "Front", 0.5));
    couch_->SaveDocument(database, Measurement(5, 3, "Front", 1));
    couch_->SaveDocument(database, Measurement(6, 1, "Back", 0));
  }

  std::shared_ptr<ICouchDB> couch_;
};

TEST_F(ReportSource, TheJobOnPressFromTheLiveDatabase) {
  FillJob(kScansDatabase);
  couch_->SaveDocument(
      kCentralDatabase,
      ParseJson(R"({"_id":"config-cockpit","tolerance_variation_delta_e_cmy":0.7})"));
  couch_->SaveDocument(kCentralDatabase, ParseJson(R"({"_id":"press-halden","keys":28,)"
                                                   R"("print_condition":"PC1, premium coated"})"));
  const TJobReport report = MakeJobReport(*couch_, "current");
  EXPECT_EQ(report.job_id, "current");
  EXPECT_EQ(report.state, "running");
  EXPECT_EQ(report.name, "J23-4711 Folder");
  EXPECT_EQ(report.print_condition, "PC1, premium coated");
  EXPECT_EQ(report.tolerances.source, "config-cockpit");
  ASSERT_EQ(report.sides.size(), 2u);
  const TReportSide& front = report.sides[0];
  EXPECT_EQ(front.sheets, 4);
  EXPECT_EQ(front.production_sheets, 2);
  EXPECT_EQ(front.ok_sheet.saved_by, "anna");
  EXPECT_EQ(front.first_time, "2026-03-02T08:01:00");
  const JsonValue ok = Measurement(2, 2, "Front", 0);
  ASSERT_EQ(front.ok_inks.size(), 5u);
  for (const TReportOKInk& ink : front.ok_inks) {
    SCOPED_TRACE(ink.ink);
    EXPECT_NEAR(ink.measured_lab.L, MeanSolidL(ok, ink.ink), 1e-4);
    EXPECT_TRUE(ink.has_target_lab);
    EXPECT_GT(ink.solids, 0);
  }
  // Sheet 3 counts once, as measured the second time (+1 L*); sheet 4 is +0.5 L*: with the cyan
  // tolerance at 0.7, sheet 3 is outside, sheet 4 within.
  ASSERT_EQ(front.trend.size(), 4u);
  const TReportVariationInk* cyan = nullptr;
  for (const TReportVariationInk& ink : front.variation)
    if (ink.ink == "cyan") cyan = &ink;
  ASSERT_NE(cyan, nullptr);
  EXPECT_EQ(cyan->sheets, 2);
  EXPECT_DOUBLE_EQ(cyan->tolerance, 0.7);
  ASSERT_EQ(cyan->outside.size(), 1u);
  EXPECT_EQ(cyan->outside[0].sheet, 3);
  EXPECT_GT(cyan->outside[0].delta_e00, 0.7);
  EXPECT_LT(cyan->outside[0].delta_e00, 1.0);
  // The sample holds tint patches: the OK sheet's tone value increase is there.
  EXPECT_EQ(front.print.sheet, 2);
  EXPECT_FALSE(front.print.tvi.empty());
  // The back has no OK sheet.
  EXPECT_EQ(report.verdict, "does_not_conform");
  EXPECT_EQ(report.reasons.back().code, "no_ok_sheet");
}

TEST_F(ReportSource, AnArchivedJobWithTheTolerancesItWasPrintedWith) {
  const std::string archive =
      ArchiveDatabaseName("halden", "Folder", std::chrono::system_clock::now());
  TJobIndexDoc job;
  job.id = archive;
  job.database = archive;
  job.press_id = "halden";
  job.name = "J23-4711 Folder";
  job.state = kJobEnded;
  couch_->CreateDatabase(archive);
  UpdateJobIndex(*couch_, job, [](TJobIndexDoc&) {});
  FillJob(archive);
  couch_->SaveDocument(archive,
                       ParseJson(R"({"_id":"job-config","tolerance_variation_delta_e_cmy":9,)"
                                 R"("variation_required_share":50})"));
  couch_->SaveDocument(
      kCentralDatabase,
      ParseJson(R"({"_id":"config-cockpit","tolerance_variation_delta_e_cmy":0.7})"));
  const TJobReport report = MakeJobReport(*couch_, archive);
  EXPECT_EQ(report.state, "ended");
  EXPECT_EQ(report.press_id, "halden");
  EXPECT_EQ(report.tolerances.source, "job-config");
  EXPECT_DOUBLE_EQ(report.tolerances.variation_required_share, 0.5);
  for (const TReportVariationInk& ink : report.sides[0].variation)
    if (ink.ink == "cyan") {
      EXPECT_TRUE(ink.outside.empty());
    }

  // The command: JSON with every figure, the summary in words.
  const TRun json = Report(archive, true);
  ASSERT_EQ(json.status, 0) << json.err;
  const JsonValue parsed = ParseJson(json.out);
  EXPECT_EQ(GetText(parsed, "type"), "job-report");
  EXPECT_EQ(parsed["sides"][0]["sheets"].get<int>(), 4);
  const TRun summary = Report(archive, false);
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_THAT(summary.out, HasSubstr("no OK sheet on the back"));
  EXPECT_THAT(summary.out, HasSubstr("front: 4 sheets, OK sheet 2"));

  // The PDF in the configured language carries the same figures as the JSON.
  couch_->SaveDocument(kCentralDatabase, [&] {
    JsonValue config = couch_->GetDocument(kCentralDatabase, kConfigCockpitId);
    config["language"] = "de";
    return config;
  }());
  const std::string pdf = ::testing::TempDir() + "report-source-test.pdf";
  const TRun drawn = Report(archive, false, pdf);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "");
  const std::string text = PdfText(pdf);
  EXPECT_THAT(text, HasSubstr("J23-4711 Folder"));
  EXPECT_THAT(text, HasSubstr("✘ Nicht konform"));
  EXPECT_THAT(text, HasSubstr("Widerdruck, kein OK-Bogen"));
  for (const TReportOKInk& ink : report.sides[0].ok_inks) {
    SCOPED_TRACE(ink.ink);
    EXPECT_THAT(text, HasSubstr(German(ink.delta_e00)));
    EXPECT_THAT(text, HasSubstr(German(ink.measured_lab.L)));
  }
  for (const TReportVariationInk& ink : report.sides[0].variation) {
    SCOPED_TRACE(ink.ink);
    EXPECT_THAT(text, HasSubstr(German(ink.delta_e00_p95)));
  }

  const TRun unwritable = Report(archive, false, "/nonexistent-folder/report.pdf");
  EXPECT_EQ(unwritable.status, 3);
  EXPECT_THAT(unwritable.err, HasSubstr("/nonexistent-folder/report.pdf"));
}

TEST_F(ReportSource, AJobThatIsNotThereIsNamed) {
  for (const std::string id : {"ostrel-job-halden-20200101-000000-gone-0000", "../etc", ""}) {
    const TRun run = Report(id, false);
    EXPECT_EQ(run.status, 2) << id;
    EXPECT_THAT(run.err, HasSubstr("no job " + id)) << id;
  }
}

TEST_F(ReportSource, AnEmptyLiveJobIsNotAssessed) {
  const TJobReport report = MakeJobReport(*couch_, "current");
  EXPECT_TRUE(report.sides.empty());
  EXPECT_EQ(report.verdict, "not_assessed");
  ASSERT_EQ(report.reasons.size(), 1u);
  EXPECT_EQ(report.reasons[0].code, "no_sheets");
}

}  // namespace
}  // namespace qx
