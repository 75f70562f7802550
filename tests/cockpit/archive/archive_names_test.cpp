// The names of job archives without a server: what CouchDB takes as a database name, the archive
// name of any job name a press operator may type, that a press's archives sort by their start, and
// the UTC texts the jobs index keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "archive/retention.h"

namespace qx {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

system_clock::time_point Utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
         std::chrono::hours{hh} + std::chrono::minutes{mm} + std::chrono::seconds{ss};
}

// The process's local time zone for one test: names and texts must not depend on it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    had_ = std::getenv("TZ") != nullptr;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string old_;
  bool had_ = false;
};

// Central European time with its summer time, written out so that no zone database is needed.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct TNameCase {
  std::string name;
  bool valid;
};

TEST(DatabaseNames, FollowTheServerRules) {
  const TNameCase cases[] = {
      {"a", true},
      {"ostrel-jobs", true},
      {"a0_$()+-/z", true},
      {std::string(238, 'a'), true},
      {std::string(239, 'a'), false},
      {"", false},
      {"0job", false},
      {"_users", false},
      {"-job", false},
      {"Job", false},
      {"job One", false},
      {"job.one", false},
      {"job,one", false},
      {"pr\xC3\xBC"
       "fdruck",
       false},
      {"job\n", false},
  };
  for (const TNameCase& c : cases)
    EXPECT_EQ(IsValidDatabaseName(c.name), c.valid) << '"' << c.name << '"';
}

TEST(DatabaseNames, ArchiveNamesAreValidNamesUnderTheArchivePrefix) {
  const TNameCase cases[] = {
      {"ostrel-job-x", true},
      {"ostrel-job-halden-20240105-010203-catalogue-1a2b", true},
      {"ostrel-job-", false},                          // the prefix alone
      {"ostrel-jobs", false},                          // the index
      {"ostrel-scans", false},                         // the live job
      {"xostrel-job-a", false},                        // the prefix elsewhere
      {"ostrel-job-Halden", false},                    // not a valid name
      {"ostrel-job-" + std::string(228, 'a'), false},  // 239 characters
      {"ostrel-job-" + std::string(227, 'a'), true},
  };
  for (const TNameCase& c : cases)
    EXPECT_EQ(IsArchiveName(c.name), c.valid) << '"' << c.name << '"';
}

struct TJobNameCase {
  const char* what;
  std::string jobName;
  std::string slug;  // what the name shows of the job name
};

TEST(ArchiveDatabaseName, AnyJobNameGivesAValidArchiveName) {
  const TJobNameCase cases[] = {
      {"plain", "Catalogue 2024", "catalogue-2024"},
      {"spaces around and between", "  Summer   Flyer  ", "summer-flyer"},
      {"umlaut",
       "Pr\xC3\xBC"
       "fdruck",
       "pr-fdruck"},
      {"umlaut first", "\xC3\x84rger", "rger"},
      {"slashes", "J16/0815/A", "j16-0815-a"},
      {"quotes", "\"Best\" 'Of'", "best-of"},
      {"emoji", "Cover \xF0\x9F\x8E\xA8", "cover"},
      {"only odd characters", "\xF0\x9F\x8E\xA8 !?", "job"},
      {"empty", "", "job"},
      {"500 characters", std::string(500, 'x'), std::string(80, 'x')},
      {"cut where a dash would end it", std::string(79, 'x') + " " + std::string(420, 'y'),
       std::string(79, 'x')},
  };
  const auto started = Utc(2024, 1, 5, 1, 2, 3);
  for (const TJobNameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = ArchiveDatabaseName("halden", c.jobName, started);
    EXPECT_TRUE(IsArchiveName(name)) << name;
    EXPECT_TRUE(std::regex_match(
        name, std::regex("ostrel-job-halden-20240105-010203-" + c.slug + "-[0-9a-f]{4}")))
        << name;
  }
  // The longest press id and job name together stay within the server's bound.
  EXPECT_TRUE(IsArchiveName(
      ArchiveDatabaseName(std::string(500, 'P'), std::string(500, 'J'), started, 99)));
}

TEST(ArchiveDatabaseName, NamesSpelledAlikeStillDiffer) {
  const auto started = Utc(2024, 1, 5, 1, 2, 3);
  const std::vector<std::string> jobNames = {"Job 2", "job-2", "job 2", "JOB_2", "Job  2", "job/2"};
  std::set<std::string> names;
  for (const std::string& jobName : jobNames) {
    const std::string name = ArchiveDatabaseName("halden", jobName, started);
    EXPECT_THAT(name, ::testing::StartsWith("ostrel-job-halden-20240105-010203-job-2-"));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), jobNames.size());
  // The same job gives the same name again.
  EXPECT_EQ(ArchiveDatabaseName("halden", "Job 2", started),
            ArchiveDatabaseName("halden", "Job 2", started));
}

TEST(ArchiveDatabaseName, LaterAttemptsInTheSameSecondAreNumbered) {
  const auto started = Utc(2024, 1, 5, 1, 2, 3);
  const std::string first = ArchiveDatabaseName("halden", "Flyer", started);
  EXPECT_EQ(ArchiveDatabaseName("halden", "Flyer", started, 1), first);
  EXPECT_EQ(ArchiveDatabaseName("halden", "Flyer", started, 2), first + "-2");
  EXPECT_EQ(ArchiveDatabaseName("halden", "Flyer", started, 3), first + "-3");
  EXPECT_TRUE(IsArchiveName(first + "-2"));
}

TEST(ArchiveDatabaseName, ThePressIdComesFirst) {
  const struct {
    std::string pressId;
    std::string shown;
  } cases[] = {
      {"halden", "halden"}, {"Halden 8", "halden-8"}, {"Varde/Halden", "varde-halden"},
      {"", "press"},        {"\xC3\x9C", "press"},    {std::string(100, 'h'), std::string(40, 'h')},
  };
  for (const auto& c : cases) {
    const std::string name = ArchiveDatabaseName(c.pressId, "Flyer", Utc(2024, 1, 5));
    EXPECT_THAT(name, ::testing::StartsWith("ostrel-job-" + c.shown + "-20240105-000000-flyer-"))
        << c.pressId;
  }
}

TEST(ArchiveDatabaseName, APressesArchivesSortByTheirStart) {
  // Under a zone with summer time the UTC stamp keeps the order through the night the clocks go
  // back (00:59Z is 02:59 summer time, 01:01Z is 02:01 winter time).
  const ScopedTimeZone zone(kCentralEurope);
  const system_clock::time_point starts[] = {
      Utc(2023, 12, 31, 23, 59, 59), Utc(2024, 1, 1, 0, 0, 0),      Utc(2024, 1, 1, 0, 0, 1),
      Utc(2024, 1, 1, 9, 59, 59),    Utc(2024, 1, 1, 10, 0, 0),     Utc(2024, 1, 31, 23, 0, 0),
      Utc(2024, 2, 1, 0, 0, 0),      Utc(2024, 2, 29, 12, 0, 0),    Utc(2024, 10, 27, 0, 59, 0),
      Utc(2024, 10, 27, 1, 1, 0),    Utc(2024, 12, 31, 23, 59, 59), Utc(2025, 1, 1, 0, 0, 0),
  };
  // Job names that would sort against the time.
  const char* jobNames[] = {"zz", "yy", "xx", "ww", "vv", "uu", "tt", "ss", "rr", "qq", "pp", "oo"};
  std::vector<std::string> byTime;
  for (std::size_t i = 0; i < std::size(starts); ++i)
    byTime.push_back(ArchiveDatabaseName("Halden 8", jobNames[i], starts[i]));
  std::vector<std::string> sorted = byTime;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, byTime);
  EXPECT_THAT(byTime[8], ::testing::StartsWith("ostrel-job-halden-8-20241027-005900-"));
}

TEST(UtcText, IsUtcToTheSecond) {
  const ScopedTimeZone zone(kCentralEurope);
  EXPECT_EQ(UtcText(Utc(1970, 1, 1)), "1970-01-01T00:00:00Z");
  EXPECT_EQ(UtcText(Utc(2024, 2, 29, 23, 5, 9) + 999ms), "2024-02-29T23:05:09Z");
  EXPECT_EQ(UtcText(Utc(2024, 7, 1, 22, 30, 0)), "2024-07-01T22:30:00Z");
  EXPECT_EQ(UtcText(Utc(2099, 12, 31, 23, 59, 59)), "2099-12-31T23:59:59Z");
}

TEST(ParseUtcText, ReadsWhatUtcTextWrites) {
  const ScopedTimeZone zone(kCentralEurope);
  for (const auto time : {Utc(1970, 1, 1), Utc(2024, 2, 29, 23, 5, 9), Utc(2024, 7, 1, 22, 30, 0),
                          Utc(2024, 10, 27, 1, 1, 0), Utc(2099, 12, 31, 23, 59, 59)}) {
    const auto parsed = ParseUtcText(UtcText(time));
    ASSERT_TRUE(parsed) << UtcText(time);
    EXPECT_EQ(*parsed, time) << UtcText(time);
  }
}

TEST(ParseUtcText, TakesNoOtherForm) {
  for (const char* text : {
           "",
           "yesterday",
           "2024-02-29",
           "2024-02-29T23:05:09",        // no zone
           "2024-02-29T23:05:09+01:00",  // another zone
           "2024-02-29 23:05:09Z",
           "2024-02-29T23:05:09.123Z",
           "2024-02-29T23:05:09Z and more",
           " 2024-02-29T23:05:09Z",
           "2024-2-9T3:5:9Z",
           "2024-13-01T00:00:00Z",  // no such month
           "2023-02-29T00:00:00Z",  // no such day
           "2024-02-29T24:00:00Z",
       })
    EXPECT_FALSE(ParseUtcText(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace qx
