// `qxcockpit jobs` against the suite's database server: the archived jobs listed newest first,
// one shown for a person or as its document, one removed, and the exit codes for a job that is
// not there (or still running) and for a server that cannot be reached.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "archive/jobs_command.h"
#include "archive/jobs_index.h"
#include "archive/retention.h"
#include "couchdb/couch_settings.h"
#include "job_archives.h"

namespace qx {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct TRun {
  int status;
  std::string out, err;
};

// Runs the command as the program would, with the action, the job id (empty for "list") and the
// JSON flag, but into string streams, so a test can check the exit status, standard output and
// standard error separately.
TRun Jobs(ICouchDB& couch, const std::string& action, const std::string& id = {},
          bool json = false) {
  std::ostringstream out, err;
  const int status = RunJobsCommand(couch, {action, id, json}, out, err);
  return {status, out.str(), err.str()};
}

// Builds a UTC time from a date and a whole hour. For example, Utc(2024, 3, 1, 8) is
// 2024-03-01T08:00:00Z, the text that "list" and "show" print for Catalogue's start.
std::chrono::system_clock::time_point Utc(int y, unsigned m, unsigned d, int hh) {
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
         std::chrono::hours{hh};
}

// Splits output into lines. getline drops each newline and makes no empty entry after the final
// one, so three printed jobs give exactly three lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class JobsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the suite's database server, whose address comes from this variable, so a
    // run outside ctest stops here instead of failing on the first request.
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
    couch_ = NewCouchDB();
    test::RemoveJobArchives(*couch_);
    EnsureJobsDatabase(*couch_);
  }

  // A job of press "halden" begun at `started`, with its archive database.
  TJobIndexDoc AddJob(const std::string& name, std::chrono::system_clock::time_point started,
                      const std::string& state) {
    TJobIndexDoc job;
    job.id = ArchiveDatabaseName("halden", name, started);
    job.database = job.id;
    job.press_id = "halden";
    job.name = name;
    job.started = UtcText(started);
    // Running jobs get no end time. Others end four hours after the start, so Flyer's 07:00 start
    // gives the 11:00 end that the list line checks.
    if (state != kJobRunning) job.ended = UtcText(started + std::chrono::hours(4));
    job.state = state;
    // Each job gets a real archive database holding a "status" document, so that "show" and
    // "remove" find it. Deleting this database is how the missing-archive tests are set up.
    couch_->CreateDatabase(job.database);
    couch_->SaveDocument(job.database, ParseJson(R"({"_id":"status","name":")" + name + "\"}"));
    // The mutator changes nothing, so the document is indexed as built. The returned copy carries
    // the stored revision, which later calls update from and which TheRunningJobIsNotRemoved
    // compares.
    return UpdateJobIndex(*couch_, job, [](TJobIndexDoc&) {});
  }

  // Three jobs: two ended, the newest running; the oldest with its figures.
  void AddThreeJobs() {
    catalogue_ = AddJob("Catalogue", Utc(2024, 3, 1, 8), kJobEnded);
    // A second update, made from the copy returned above, adds Catalogue's figures. Its 0.6667
    // share is what "show" prints as "67 %", and the sheets {3, 2} and verdicts give "front 3
    // (close), back 2 (close)".
    catalogue_ = UpdateJobIndex(*couch_, catalogue_, [](TJobIndexDoc& d) {
      d.sheets = {3, 2};
      d.ok_sheets.front = {2, "2024-03-01T08:05:00"};
      d.summary.front = {{"Black", 3.2, 1.25, 0.6667, 3}, {"Cyan", 4.5, 2.25, 0.6667, 3}};
      d.summary.back = {{"Black", 3.5, 1.5, 0.5, 2}};
      d.verdict = {"close", "close"};
      d.documents = 12;
      d.size_bytes = 40960;
    });
    // Start times one day apart fix the newest-first order: Poster, then Flyer, then Catalogue.
    flyer_ = AddJob("Flyer", Utc(2024, 3, 2, 7), kJobEnded);
    poster_ = AddJob("Poster", Utc(2024, 3, 3, 6), kJobRunning);
  }

  std::shared_ptr<ICouchDB> couch_;
  TJobIndexDoc catalogue_, flyer_, poster_;
};

TEST_F(JobsCommand, ListsTheJobsNewestFirst) {
  const TRun none = Jobs(*couch_, "list");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "No archived jobs.\n");
  // A missing jobs database must read like an empty index: the same text, and "[]" in JSON.
  couch_->DeleteDatabase(kJobsDatabase);
  EXPECT_EQ(Jobs(*couch_, "list").out, "No archived jobs.\n");  // no index yet
  EXPECT_EQ(Jobs(*couch_, "list", "", true).out, "[]\n");

  EnsureJobsDatabase(*couch_);
  AddThreeJobs();
  const TRun human = Jobs(*couch_, "list");
  EXPECT_EQ(human.status, 0);
  EXPECT_THAT(human.err, IsEmpty());
  const std::vector<std::string> lines = Lines(human.out);
  ASSERT_EQ(lines.size(), 3U) << human.out;
  // Columns are separated by two spaces, and a running job shows "-" where the end time would be.
  EXPECT_THAT(lines[0], HasSubstr(poster_.id + "  2024-03-03T06:00:00Z  -  running"));
  EXPECT_THAT(lines[0], ::testing::EndsWith("Poster"));
  EXPECT_THAT(lines[1], HasSubstr(flyer_.id + "  2024-03-02T07:00:00Z  2024-03-02T11:00:00Z"));
  EXPECT_THAT(lines[2], HasSubstr(catalogue_.id));
  EXPECT_THAT(lines[2], HasSubstr("ended  front 3 (close), back 2 (close)  Catalogue"));

  const TRun json = Jobs(*couch_, "list", "", true);
  EXPECT_EQ(json.status, 0);
  const JsonValue list = ParseJson(json.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 3U);
  // In JSON, each listed entry equals the stored index document exactly, in the same newest-first
  // order.
  EXPECT_EQ(list[0], couch_->GetDocument(kJobsDatabase, poster_.id));
  EXPECT_EQ(list[1], couch_->GetDocument(kJobsDatabase, flyer_.id));
  EXPECT_EQ(list[2], couch_->GetDocument(kJobsDatabase, catalogue_.id));
}

TEST_F(JobsCommand, ShowsOneJobForAPersonOrAsItsDocument) {
  AddThreeJobs();
  const TRun human = Jobs(*couch_, "show", catalogue_.id);
  EXPECT_EQ(human.status, 0);
  EXPECT_THAT(human.err, IsEmpty());
  for (const std::string& text :
       {std::string("Catalogue\n"), "  id: " + catalogue_.id + "\n",
        std::string("  state: ended\n"), std::string("  started: 2024-03-01T08:00:00Z\n"),
        std::string("  ended: 2024-03-01T12:00:00Z\n"),
        std::string("  front: 3 sheets, OK sheet 2 (2024-03-01T08:05:00), latest sheet close\n"),
        std::string(
            "    Black: largest dE00 3.20, mean 1.25, within tolerance on 67 % of 3 sheets\n"),
        std::string("  back: 2 sheets, OK sheet none, latest sheet close\n")})
    EXPECT_THAT(human.out, HasSubstr(text));

  const TRun json = Jobs(*couch_, "show", catalogue_.id, true);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(ParseJson(json.out), couch_->GetDocument(kJobsDatabase, catalogue_.id));
  EXPECT_EQ(ParseJson(Jobs(*couch_, "show", poster_.id, true).out)["state"], "running");
}

TEST_F(JobsCommand, AnArchiveDeletedByHandShowsAsMissing) {
  AddThreeJobs();
  // With only Flyer's database gone, Flyer reports "missing" in both forms. In the JSON list,
  // Flyer is entry 1 and Catalogue, whose database still exists, stays "ended".
  couch_->DeleteDatabase(flyer_.database);
  EXPECT_THAT(Jobs(*couch_, "show", flyer_.id).out, HasSubstr("  state: missing\n"));
  EXPECT_EQ(ParseJson(Jobs(*couch_, "show", flyer_.id, true).out)["state"], "missing");
  const JsonValue list = ParseJson(Jobs(*couch_, "list", "", true).out);
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[1]["state"], "missing");
  EXPECT_EQ(list[2]["state"], "ended");
}

TEST_F(JobsCommand, AJobThatIsNotThereIsExitTwo) {
  AddThreeJobs();
  // A well-formed id of a job that was never added. The other ids tried are a job's name, an
  // index-like name, a path-like id and an empty id; every one must give exit 2, nothing on
  // standard output and the id in the error.
  const std::string unknown = ArchiveDatabaseName("halden", "Never", Utc(2024, 1, 1, 0));
  for (const char* action : {"show", "remove"}) {
    for (const std::string& id : {unknown, std::string("Catalogue"), std::string("ostrel-jobs"),
                                  std::string("ostrel-job-../_users"), std::string("")}) {
      const TRun run = Jobs(*couch_, action, id);
      EXPECT_EQ(run.status, 2) << action << " " << id;
      EXPECT_THAT(run.out, IsEmpty());
      EXPECT_THAT(run.err, HasSubstr("no archived job " + id + " ")) << action << " " << id;
    }
  }
  // No failed "show" or "remove" may have touched the index.
  EXPECT_EQ(ListJobIndex(*couch_).size(), 3U);
}

TEST_F(JobsCommand, RemovesAnEndedJobAndKeepsItsDocumentMarked) {
  AddThreeJobs();
  // The lower bound is taken one second early, so a removal time written in whole seconds still
  // falls at or after it.
  const auto before = std::chrono::system_clock::now() - std::chrono::seconds(1);
  const TRun run = Jobs(*couch_, "remove", flyer_.id);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("Removed " + flyer_.id + " (Flyer)"));
  EXPECT_FALSE(couch_->IsDatabaseAvailable(flyer_.id));
  const auto doc = ReadJobIndex(*couch_, flyer_.id);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->state, kJobRemoved);
  EXPECT_THAT(doc->removed.reason, HasSubstr("qxcockpit jobs remove"));
  const auto at = ParseUtcText(doc->removed.at);
  ASSERT_TRUE(at) << doc->removed.at;
  EXPECT_GE(*at, before);
  EXPECT_LE(*at, std::chrono::system_clock::now());
  // The rest of the document and the other jobs stay.
  EXPECT_EQ(doc->ended, flyer_.ended);
  EXPECT_EQ(doc->name, "Flyer");
  EXPECT_TRUE(couch_->IsDatabaseAvailable(catalogue_.id));
  EXPECT_TRUE(couch_->IsDatabaseAvailable(poster_.id));
  EXPECT_EQ(ReadJobIndex(*couch_, catalogue_.id)->state, kJobEnded);

  // An archive whose database went by other means is marked all the same.
  couch_->DeleteDatabase(catalogue_.id);
  EXPECT_EQ(Jobs(*couch_, "remove", catalogue_.id).status, 0);
  EXPECT_EQ(ReadJobIndex(*couch_, catalogue_.id)->state, kJobRemoved);
}

TEST_F(JobsCommand, TheRunningJobIsNotRemoved) {
  AddThreeJobs();
  const TRun run = Jobs(*couch_, "remove", poster_.id);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err, HasSubstr(poster_.id));
  EXPECT_THAT(run.err, HasSubstr("running"));
  EXPECT_TRUE(couch_->IsDatabaseAvailable(poster_.id));
  const auto doc = ReadJobIndex(*couch_, poster_.id);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->state, kJobRunning);
  // An unchanged revision shows that the refused removal did not rewrite the running job's index
  // document.
  EXPECT_EQ(doc->rev, poster_.rev);
}

TEST_F(JobsCommand, AServerThatCannotBeReachedIsExitThree) {
  AddThreeJobs();
  // Port 1 on the loopback address is used as a server that cannot be reached. The credentials
  // come from the environment, so only the address differs from a working setup.
  TCouchDBIndy unreachable("http://127.0.0.1:1/", CouchSettingsFromEnvironment());
  const struct {
    const char* action;
    std::string id;
    bool json;
  } cases[] = {
      {"list", "", false},       {"list", "", true},           {"show", flyer_.id, false},
      {"show", flyer_.id, true}, {"remove", flyer_.id, false},
  };
  for (const auto& c : cases) {
    const TRun run = Jobs(unreachable, c.action, c.id, c.json);
    EXPECT_EQ(run.status, 3) << c.action;
    EXPECT_THAT(run.out, IsEmpty()) << c.action;
    // Each failure message begins with the program name and the action, and nothing is written to
    // standard output.
    EXPECT_THAT(run.err, HasSubstr(std::string("qxcockpit: jobs ") + c.action + ": "));
  }
  // The remove attempt through the unreachable server left Flyer's archive in place on the real
  // one.
  EXPECT_TRUE(couch_->IsDatabaseAvailable(flyer_.id));
}

}  // namespace
}  // namespace qx
