// `qxcockpit export --cgats` against the suite's database server: a measurement of the job on
// press, one of an archived job, a whole job (one file per measurement, by sheet), and the exit
// codes for an id that is none, a job or measurement that is not there, a folder that cannot be
// written and a server that cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_settings.h"
#include "database/documents.h"
#include "job_archives.h"
#include "report/cgats_files.h"
#include "report/export_command.h"
#include "temp_folder.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct TRun {
  int status;
  std::string out, err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

JsonValue SampleMeasurement() {
  return ParseJson(ReadFile(std::string(QX_TEST_DATA_DIR) + "/scans/expected/job_front.svf.json"));
}

// The sample as "measurement_<id>", sheet `number` of `side`.
JsonValue Measurement(int id, int number, const std::string& side) {
  JsonValue doc = SampleMeasurement();
  doc["_id"] = MeasurementId(id);
  doc.erase("_rev");
  doc["Number"] = number;
  doc["Side"] = side;
  return doc;
}

class ExportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
    couch_ = NewCouchDB();
    test::RemoveJobArchives(*couch_);
    EnsureJobsDatabase(*couch_);
    couch_->DeleteDatabase(kScansDatabase);
    couch_->CreateDatabase(kScansDatabase);
    couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"status","name":"J16-0815 Catalogue",)"
                                                   R"("last_instrument_used":"IntelliTrax2"})"));
    couch_->SaveDocument(kScansDatabase, Measurement(12, 12, "Front"));

    const auto started = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
    job_.id = ArchiveDatabaseName("halden", "Flyer", started);
    job_.database = job_.id;
    job_.press_id = "halden";
    job_.name = "Flyer";
    job_.started = UtcText(started);
    job_.ended = UtcText(started + std::chrono::hours(2));
    job_.state = kJobEnded;
    couch_->CreateDatabase(job_.database);
    couch_->SaveDocument(job_.database, ParseJson(R"({"_id":"status","name":"Flyer"})"));
    // Ids in the order the sheets came; sheet 2 after sheet 12 by the ids' text.
    couch_->SaveDocument(job_.database, Measurement(12, 12, "Front"));
    couch_->SaveDocument(job_.database, Measurement(2, 2, "Front"));
    couch_->SaveDocument(job_.database, Measurement(3, 2, "Back"));
    job_ = UpdateJobIndex(*couch_, job_, [](TJobIndexDoc&) {});
  }

  TRun Export(ICouchDB& couch, const std::string& id, const std::string& folder) {
    std::ostringstream out, err;
    const int status = RunExportCommand(couch, {id, folder}, out, err);
    return {status, out.str(), err.str()};
  }
  TRun Export(const std::string& id) { return Export(*couch_, id, out_.Path().string()); }

  std::shared_ptr<ICouchDB> couch_;
  TJobIndexDoc job_;
  test::TTempFolder out_{"qx-export"};
};

TEST_F(ExportCommand, AMeasurementOfTheJobOnPress) {
  for (const std::string id : {"measurement_12", "current/measurement_12"}) {
    const TRun run = Export(id);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, IsEmpty());
    const fs::path file = out_.Path() / "j16-0815-catalogue-measurement_12-front.txt";
    EXPECT_EQ(run.out, file.string() + "\n");
    const std::string text = ReadFile(file);
    EXPECT_TRUE(text.starts_with("CGATS.17\n")) << id;
    EXPECT_THAT(text, HasSubstr("JOB_ID\t\"current\"\n"));
    EXPECT_THAT(text, HasSubstr("INSTRUMENTATION\t\"IntelliTrax2\"\n"));
    EXPECT_THAT(text, HasSubstr("NUMBER_OF_SETS\t192\n"));
    EXPECT_TRUE(text.ends_with("END_DATA\n"));
  }
  EXPECT_FALSE(fs::exists(out_.Path() / "j16-0815-catalogue-measurement_12-front.txt.part"));
}

TEST_F(ExportCommand, AMeasurementAndTheWholeOfAnArchivedJob) {
  const TRun one = Export(job_.id + "/measurement_12");
  EXPECT_EQ(one.status, 0) << one.err;
  const fs::path file = out_.Path() / (job_.id + "-measurement_12-front.txt");
  EXPECT_EQ(one.out, file.string() + "\n");
  EXPECT_THAT(ReadFile(file), HasSubstr("JOB_ID\t\"" + job_.id + "\"\n"));
  EXPECT_THAT(ReadFile(file), HasSubstr("JOB_NAME\t\"J16-0815 Catalogue\"\n"));

  // By sheet, the front before the back; not by the ids' text.
  const TRun all = Export(job_.id);
  EXPECT_EQ(all.status, 0) << all.err;
  const std::string prefix = out_.Path().string() + "/" + job_.id;
  EXPECT_EQ(all.out, prefix + "-measurement_2-front.txt\n" + prefix + "-measurement_3-back.txt\n" +
                         prefix + "-measurement_12-front.txt\n");
  EXPECT_THAT(ReadFile(prefix + "-measurement_3-back.txt"), HasSubstr("SIDE\t\"Back\"\n"));

  const TRun current = Export("current");
  EXPECT_EQ(current.status, 0) << current.err;
  EXPECT_EQ(current.out,
            (out_.Path() / "j16-0815-catalogue-measurement_12-front.txt").string() + "\n");
}

TEST_F(ExportCommand, ErrorsSayWhatIsWrong) {
  const std::string nowhere = (out_.Path() / "missing").string();
  std::ofstream(out_.Path() / "a-file") << "x";
  const struct {
    std::string id, folder;
    int status;
    std::string message;
  } cases[] = {
      {"measurement_x", "", 1, "measurement_x is no measurement"},
      {"../etc/passwd", "", 1, "../etc/passwd is no measurement"},
      {"ostrel-job-x/../measurement_1", "", 1, "is no measurement"},
      {"ostrel-job-halden-19990101-000000-none-0000", "", 2,
       "no job ostrel-job-halden-19990101-000000-none-0000"},
      {"ostrel-job-halden-19990101-000000-none-0000/measurement_12", "", 2, "no job"},
      {"measurement_99", "", 2, "no measurement measurement_99 in the job current"},
      {job_.id + "/measurement_99", "", 2, "no measurement measurement_99 in the job " + job_.id},
      {"measurement_12", nowhere, 4, "cannot write into " + nowhere + ": is not a folder"},
      {"measurement_12", (out_.Path() / "a-file").string(), 4, "is not a folder"},
  };
  for (const auto& c : cases) {
    const TRun run = Export(*couch_, c.id, c.folder.empty() ? out_.Path().string() : c.folder);
    EXPECT_EQ(run.status, c.status) << c.id;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.id;
    EXPECT_THAT(run.out, IsEmpty()) << c.id;
  }

  // An archive deleted by other means, and a job without measurements.
  couch_->DeleteDatabase(job_.database);
  EXPECT_THAT(Export(job_.id).err, HasSubstr("the archive of the job " + job_.id + " is missing"));
  EXPECT_EQ(Export(job_.id + "/measurement_12").status, 2);
  couch_->DeleteDatabase(kScansDatabase);
  couch_->CreateDatabase(kScansDatabase);
  const TRun empty = Export("current");
  EXPECT_EQ(empty.status, 2);
  EXPECT_THAT(empty.err, HasSubstr("the job current has no measurements"));
  couch_->DeleteDatabase(kScansDatabase);
  const TRun none = Export("measurement_12");
  EXPECT_EQ(none.status, 2);
  EXPECT_THAT(none.err, HasSubstr("there is no job on press (no database ostrel-cockpit-scans)"));

  TCouchDBIndy unreachable("http://127.0.0.1:1/", CouchSettingsFromEnvironment());
  const TRun away = Export(unreachable, "measurement_12", out_.Path().string());
  EXPECT_EQ(away.status, 3);
  EXPECT_THAT(away.err, HasSubstr("the database server failed"));
}

TEST(CgatsIds, FormsOfTheId) {
  const struct {
    const char* id;
    bool valid;
    const char* job;
    const char* measurement;
  } cases[] = {
      {"measurement_12", true, "current", "measurement_12"},
      {"current", true, "current", ""},
      {"current/measurement_1", true, "current", "measurement_1"},
      {"ostrel-job-a-b", true, "ostrel-job-a-b", ""},
      {"ostrel-job-a-b/measurement_7", true, "ostrel-job-a-b", "measurement_7"},
      {"", false, "", ""},
      {"measurement_", false, "", ""},
      {"measurement_1234567890", false, "", ""},
      {"measurement_12/", false, "", ""},
      {"ostrel-job-a/b/measurement_1", false, "", ""},
      {"ostrel-job-A", false, "", ""},
      {"ostrel-cockpit-scans", false, "", ""},
      {"ostrel-job-a/oksheet", false, "", ""},
      {"/measurement_1", false, "", ""},
  };
  for (const auto& c : cases) {
    const auto target = ParseCgatsId(c.id);
    ASSERT_EQ(target.has_value(), c.valid) << c.id;
    if (!target) continue;
    EXPECT_EQ(target->jobId, c.job) << c.id;
    EXPECT_EQ(target->measurementId, c.measurement) << c.id;
  }
}

}  // namespace
}  // namespace qx
