// The retention rules against the suite's database server: archives of this press that ended
// longer ago than the days go, then the oldest while the ended ones together are above the size
// bound; the live job's archive, running jobs and other presses' archives stay; an archive whose
// database is gone is marked missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "archive/retention.h"
#include "couchdb/couch_settings.h"
#include "job_archives.h"

namespace qx {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kMb = 1024 * 1024;

class Retention : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
    couch_ = NewCouchDB();
    test::RemoveJobArchives(*couch_);
    EnsureJobsDatabase(*couch_);
  }

  // A job of `press` that ended `endedDaysAgo` days before now (negative: still running), its
  // archive `sizeMb` large by its document.
  std::string AddJob(const std::string& press, const std::string& name, int endedDaysAgo,
                     std::int64_t sizeMb = 1, bool withDatabase = true) {
    const auto started = now_ - std::chrono::days(std::max(endedDaysAgo, 0)) - 4h;
    TJobIndexDoc job;
    job.id = ArchiveDatabaseName(press, name, started);
    job.database = job.id;
    job.press_id = press;
    job.name = name;
    job.started = UtcText(started);
    job.state = endedDaysAgo < 0 ? kJobRunning : kJobEnded;
    if (endedDaysAgo >= 0) job.ended = UtcText(started + 4h);
    job.size_bytes = sizeMb * kMb;
    if (withDatabase) couch_->CreateDatabase(job.database);
    UpdateJobIndex(*couch_, job, [](TJobIndexDoc&) {});
    return job.id;
  }

  std::map<std::string, std::string> States() {
    std::map<std::string, std::string> states;
    for (const TJobIndexDoc& job : ListJobIndex(*couch_))
      states[job.name] = job.state;
    return states;
  }

  std::shared_ptr<ICouchDB> couch_;
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
};

TEST_F(Retention, OldArchivesGoThenTheOldestAboveTheSizeBound) {
  const std::string old = AddJob("halden", "Old", 400);
  AddJob("halden", "A", 30, 6);
  AddJob("halden", "B", 20, 6);
  AddJob("halden", "C", 10, 6);
  const std::string current = AddJob("halden", "Live", -1, 6);
  AddJob("halden", "Other cockpit", -1, 6);  // running: another cockpit of the press
  AddJob("varde", "Other press", 500, 100);  // not this press's

  const auto removed = ApplyRetention(*couch_, "halden", current, {365, 10}, now_);
  ASSERT_EQ(removed.size(), 3U);
  EXPECT_EQ(removed[0].name, "Old");
  EXPECT_EQ(removed[0].reason, "older than 365 days");
  EXPECT_EQ(removed[1].name, "A");
  EXPECT_EQ(removed[1].reason, "archives above 10 MB");
  EXPECT_EQ(removed[2].name, "B");
  EXPECT_EQ(States(), (std::map<std::string, std::string>{{"Old", kJobRemoved},
                                                          {"A", kJobRemoved},
                                                          {"B", kJobRemoved},
                                                          {"C", kJobEnded},
                                                          {"Live", kJobRunning},
                                                          {"Other cockpit", kJobRunning},
                                                          {"Other press", kJobEnded}}));
  EXPECT_FALSE(couch_->IsDatabaseAvailable(old));
  const auto job = ReadJobIndex(*couch_, old);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->removed.reason, "older than 365 days");
  EXPECT_EQ(job->removed.at, UtcText(now_));

  // A second pass with nothing above the limits removes nothing.
  EXPECT_TRUE(ApplyRetention(*couch_, "halden", current, {365, 10}, now_).empty());
}

TEST_F(Retention, TheLiveJobStaysWhateverItsAgeAndAnArchiveDeletedByHandIsMarkedMissing) {
  const std::string current = AddJob("halden", "Live", 900, 50);
  const std::string gone = AddJob("halden", "Gone", 2, 1, false);
  EXPECT_TRUE(ApplyRetention(*couch_, "halden", current, {365, 10}, now_).empty());
  EXPECT_EQ(States(),
            (std::map<std::string, std::string>{{"Live", kJobEnded}, {"Gone", kJobMissing}}));
  EXPECT_TRUE(couch_->IsDatabaseAvailable(current));
}

}  // namespace
}  // namespace qx
