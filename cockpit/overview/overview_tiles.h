#pragma once
// The shop overview's tiles: one per press registered on the central server, built from what was
// read there (pure: the reader hands in the documents and the time). The one home of the
// overview's attention order and of when a press counts as stale.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/jobs_index.h"
#include "central/press_status.h"
#include "database/documents.h"
#include "records/record.h"

namespace qx {

// What was read of one press: its registry entry, the jobs of its index that run, its status
// document and its press's "config-cockpit" and press document.
struct TOverviewPressData {
  std::string press;  // the press part of the names (CentralPressPart)
  TShopPressDoc entry;
  std::vector<TJobIndexDoc> runningJobs;
  std::optional<TPublishStatusDoc> status;
  bool statusConflicts = false;  // the status document has "_conflicts": two cockpits publish
  // The press's tolerances; the settings' defaults until its "config-cockpit" is read.
  TConfigCockpit config = RecordFromJson<TConfigCockpit>(JsonValue::object());
  std::string pressName;  // the press document's name, if any
};

struct TOverviewInk {
  std::string ink;
  double de_max = 0;
  double de_mean = 0;
  std::string verdict = "none";
};
QX_RECORD(TOverviewInk, QX_FIELD(ink), QX_FIELD(de_max), QX_FIELD(de_mean),
          QX_FIELD_DEFAULT(verdict, "none"))

struct TOverviewSide {
  std::int64_t sheet = 0;  // the latest sheet measured, 0 when none
  std::string time;
  std::string verdict = "none";  // the worst of its inks
  std::vector<TOverviewInk> inks;
};
QX_RECORD(TOverviewSide, QX_FIELD(sheet), QX_FIELD(time), QX_FIELD_DEFAULT(verdict, "none"),
          QX_FIELD(inks))

struct TOverviewSides {
  TOverviewSide front;
  TOverviewSide back;
};
QX_RECORD(TOverviewSides, QX_FIELD(front), QX_FIELD(back))

// The running job; no id: none (null on the page).
struct TOverviewJob {
  std::string id;
  std::string name;
  std::string state;
};
QX_RECORD(TOverviewJob, QX_FIELD(id), QX_FIELD(name), QX_FIELD(state))

// Why a press is stale; no reason: it is not (null on the page).
struct TOverviewStale {
  std::int64_t seconds = 0;  // since its newest data (0 when it has none)
  std::string reason;        // "no data", "replication" or "duplicate"
  std::string text;          // the replication's reason or the duplicate notice
};
QX_RECORD(TOverviewStale, QX_FIELD(seconds), QX_FIELD(reason), QX_FIELD(text))

struct TOverviewTile {
  std::string press;
  std::string press_id;
  std::string press_name;
  TOverviewJob job;
  TOverviewSides sides;
  TPublishLoopStatus loop_status;
  std::string newest;  // UTC of its newest data, empty when none
  TOverviewStale stale;
  std::string attention = "ok";  // "out", "stale" or "ok"
};
QX_RECORD(TOverviewTile, QX_FIELD(press), QX_FIELD(press_id), QX_FIELD(press_name), QX_FIELD(job),
          QX_FIELD(sides), QX_FIELD(loop_status), QX_FIELD(newest), QX_FIELD(stale),
          QX_FIELD_DEFAULT(attention, "ok"))

struct TOverviewTiles {
  std::string now;
  std::int64_t stale_after_seconds = 0;
  std::string central;  // the central server's origin, without an account
  std::string error;    // why the central server cannot be read, or empty
  std::vector<TOverviewTile> presses;
};
QX_RECORD(TOverviewTiles, QX_FIELD(now), QX_FIELD(stale_after_seconds), QX_FIELD(central),
          QX_FIELD(error), QX_FIELD(presses))

struct TOverviewBuild {
  TOverviewTiles tiles;
  // When the next press that is not stale turns stale; none when none will.
  std::optional<std::chrono::system_clock::time_point> nextStale;
};

// The press's running job: the one its status document names, else the latest started of those
// its index says run; null when none runs.
const TJobIndexDoc* RunningJobOf(const TOverviewPressData& press);

// The tiles, by attention: a press with an ink "out" first, then the stale ones, then the rest;
// within each by press id. A press is stale when its newest data (its status document's time or
// its latest sheet's) is `staleAfter` old or older, when it has none, and whenever its status
// document is in conflict (another cockpit publishes as the same press).
TOverviewBuild BuildOverviewTiles(const std::vector<TOverviewPressData>& presses,
                                  std::chrono::system_clock::time_point now,
                                  std::chrono::seconds staleAfter);

// The page's "overview/SetTiles" payload: a tile's job and stale as null when it has none.
JsonValue OverviewTilesJson(const TOverviewTiles& tiles);

}  // namespace qx
