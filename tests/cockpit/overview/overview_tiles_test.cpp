// The tiles from what was read of each press, as a table: the running job, the ink verdicts
// against the press's tolerances, the newest data, when a press is stale and why, and the order
// by attention.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_names.h"
#include "overview/overview_tiles.h"
#include "text/dates.h"

namespace qx {
namespace {

using namespace std::chrono_literals;

const auto kNow = ReadXmlTime("2026-12-14T08:00:00Z");
constexpr std::chrono::seconds kStaleAfter{300};

std::string Ago(std::chrono::seconds age) {
  return UtcText(kNow - age);
}

TJobIndexDoc RunningJob(const std::string& id, const std::string& started,
                        std::vector<TJobInkSummary> front, const std::string& latestTime) {
  TJobIndexDoc job;
  job.id = id;
  job.name = "Job " + id;
  job.started = started;
  job.summary.front = std::move(front);
  job.latest.front = {12, latestTime};
  return job;
}

TPublishStatusDoc Status(const std::string& time, const std::string& job = {}) {
  TPublishStatusDoc status;
  status.id = "qxcockpit-status";
  status.time = time;
  status.job = job;
  status.loop_status = {"Keys updated", "", time};
  return status;
}

TOverviewPressData Press(const std::string& press) {
  TOverviewPressData data;
  data.press = press;
  data.entry.press_id = press;
  // Black 5.0, the process colours 3.0, spot colours 4.0 (the settings' defaults may change).
  data.config.tolerance_delta_e_black = 5.0;
  data.config.tolerance_delta_e_cmy = 3.0;
  data.config.tolerance_delta_e_spot = 4.0;
  return data;
}

const TOverviewTile& TileOf(const TOverviewTiles& tiles, const std::string& press) {
  for (const TOverviewTile& tile : tiles.presses)
    if (tile.press == press) return tile;
  throw std::runtime_error("no tile " + press);
}

TEST(OverviewTiles, VerdictsStalenessAndOrderAsATable) {
  struct TCase {
    std::string what;
    TOverviewPressData press;
    std::string job;        // the running job's id on the tile, "" none
    std::string verdict;    // the front's
    std::string attention;  // "out", "stale", "ok"
    std::string stale;      // the reason, "" none
    std::string text;       // the stale text
    std::int64_t seconds = 0;
  };
  std::vector<TCase> cases;
  {
    TOverviewPressData p = Press("alba");  // fresh and within: Black 4.9 < 5 but > 4 -> close
    p.status = Status(Ago(10s));
    p.runningJobs = {RunningJob("ostrel-job-alba-1", "2026-12-14T07:00:00Z",
                                {{"Black", 3.9, 2.0, 1, 5}, {"Cyan", 2.0, 1.0, 1, 5}}, Ago(20s))};
    cases.push_back({"within", p, "ostrel-job-alba-1", "within", "ok", "", "", 0});
  }
  {
    TOverviewPressData p = Press("borg");  // the process tolerance: Cyan 3.1 > 3.0 -> out
    p.status = Status(Ago(5s));
    p.runningJobs = {RunningJob("ostrel-job-borg-1", "2026-12-14T07:00:00Z",
                                {{"Black", 4.5, 2.0, 1, 5}, {"Cyan", 3.1, 1.0, 1, 5}}, Ago(5s))};
    cases.push_back({"an ink out", p, "ostrel-job-borg-1", "out", "out", "", "", 0});
  }
  {
    TOverviewPressData p = Press("cera");  // Black 4.5 > 80 % of 5.0 -> close; the status names
    p.status = Status(Ago(400s), "ostrel-job-cera-1");  // the older of two running jobs
    p.runningJobs = {RunningJob("ostrel-job-cera-1", "2026-12-14T06:00:00Z",
                                {{"Black", 4.5, 2.0, 1, 5}}, Ago(301s)),
                     RunningJob("ostrel-job-cera-2", "2026-12-14T07:00:00Z",
                                {{"Black", 9.0, 2.0, 1, 5}}, Ago(400s))};
    cases.push_back({"stale: its newest data 301 s old", p, "ostrel-job-cera-1", "close", "stale",
                     "no data", "", 301});
  }
  {
    TOverviewPressData p = Press("dyna");  // exactly at the limit counts as stale
    p.status = Status(Ago(300s));
    p.status->replications = {{"qxcockpit-dyna-jobs", "jobs", "crashing", "unauthorized"}};
    cases.push_back(
        {"replication failing", p, "", "none", "stale", "replication", "unauthorized", 300});
  }
  {
    TOverviewPressData p = Press("eris");  // fresh, but two cockpits publish as "eris"
    p.status = Status(Ago(1s));
    p.statusConflicts = true;
    cases.push_back({"duplicate", p, "", "none", "stale", "duplicate",
                     "Press id \"eris\" is published to the central server by another cockpit "
                     "already: give each press its own \"press_id\" in \"config-cockpit\".",
                     1});
  }
  {
    TOverviewPressData p = Press("fjord");  // registered, nothing replicated yet
    cases.push_back({"no data at all", p, "", "none", "stale", "no data", "", 0});
  }
  {
    TOverviewPressData p = Press("gala");  // stale and out: out first
    p.runningJobs = {RunningJob("ostrel-job-gala-1", "2026-12-14T07:00:00Z",
                                {{"PANTONE 485 C", 4.2, 2.0, 1, 5}}, Ago(900s))};
    cases.push_back(
        {"out wins over stale", p, "ostrel-job-gala-1", "out", "out", "no data", "", 900});
  }

  {
    TOverviewPressData p;  // its "config-cockpit" not read (yet): the settings' tolerances
    p.press = "hamar";
    p.status = Status(Ago(1s));
    p.runningJobs = {RunningJob("ostrel-job-hamar-1", "2026-12-14T07:00:00Z",
                                {{"Cyan", 2.7, 1.0, 1, 5}}, Ago(1s))};
    cases.push_back({"default tolerances", p, "ostrel-job-hamar-1", "within", "ok", "", "", 0});
  }

  std::vector<TOverviewPressData> presses;
  for (const TCase& c : cases)
    presses.push_back(c.press);
  const TOverviewBuild build = BuildOverviewTiles(presses, kNow, kStaleAfter);
  EXPECT_EQ(build.tiles.now, "2026-12-14T08:00:00Z");
  EXPECT_EQ(build.tiles.stale_after_seconds, 300);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TOverviewTile& tile = TileOf(build.tiles, c.press.press);
    EXPECT_EQ(tile.job.id, c.job);
    EXPECT_EQ(tile.sides.front.verdict, c.verdict);
    EXPECT_EQ(tile.attention, c.attention);
    EXPECT_EQ(tile.stale.reason, c.stale);
    EXPECT_EQ(tile.stale.text, c.text);
    EXPECT_EQ(tile.stale.seconds, c.seconds);
  }
  // Out first, then stale, then the rest; each by press id.
  std::vector<std::string> order;
  for (const TOverviewTile& tile : build.tiles.presses)
    order.push_back(tile.press);
  EXPECT_EQ(order, (std::vector<std::string>{"borg", "gala", "cera", "dyna", "eris", "fjord",
                                             "alba", "hamar"}));
  // The next to turn stale: alba, whose newest data (its status, 10 s old) ends at 290 s.
  ASSERT_TRUE(build.nextStale.has_value());
  EXPECT_EQ(*build.nextStale, kNow + 290s);
}

TEST(OverviewTiles, TheTileAsThePageGetsIt) {
  TOverviewPressData p = Press("halden");
  p.entry.press_id = "Halden";
  p.pressName = "Speedmaster XL 106";
  p.status = Status(Ago(30s));
  p.runningJobs = {RunningJob("ostrel-job-halden-1", "2026-12-14T07:00:00Z",
                              {{"Black", 1.23, 0.8, 1, 5}}, "2026-12-14T07:59:45Z")};
  p.runningJobs[0].latest.back = {0, ""};
  TOverviewPressData none = Press("idle");
  const JsonValue json = OverviewTilesJson(BuildOverviewTiles({p, none}, kNow, kStaleAfter).tiles);
  const JsonValue& tile = json["presses"][1];
  EXPECT_EQ(PrintJson(tile), PrintJson(ParseJson(R"({"press":"halden","press_id":"Halden",
      "press_name":"Speedmaster XL 106",
      "job":{"id":"ostrel-job-halden-1","name":"Job ostrel-job-halden-1","state":"running"},
      "sides":{"front":{"sheet":12,"time":"2026-12-14T07:59:45Z","verdict":"within",
                        "inks":[{"ink":"Black","de_max":1.23,"de_mean":0.8,"verdict":"within"}]},
               "back":{"sheet":0,"time":"","verdict":"none","inks":[]}},
      "loop_status":{"front":"Keys updated","back":"","time":"2026-12-14T07:59:30Z"},
      "newest":"2026-12-14T07:59:45Z","stale":null,"attention":"ok"})")));
  EXPECT_TRUE(json["presses"][0]["job"].is_null());
  EXPECT_EQ(json["presses"][0]["stale"]["reason"], "no data");
}

}  // namespace
}  // namespace qx
