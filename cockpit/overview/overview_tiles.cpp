/*
 * Turns the press data read from the central server into sorted overview tiles and their page
 * JSON. For each press, BuildOverviewTiles picks the running job and builds both sides' ink
 * verdicts. It takes the newest readable time among the status document and the latest sheets, and
 * from that time derives staleness and attention. It also records the earliest moment a
 * still-fresh press turns stale, for the caller's timer. The sort puts presses with an ink out
 * first, then stale ones, then the rest, each group by press id and then press part.
 */
#include "overview/overview_tiles.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "archive/archive_names.h"
#include "archive/job_summary.h"
#include "text/dates.h"

namespace qx {

namespace {
using TimePoint = std::chrono::system_clock::time_point;

std::optional<TimePoint> TimeOf(const std::string& text) {
  // An empty or unreadable time counts as no data, never as an error.
  if (text.empty()) return std::nullopt;
  try {
    return ReadXmlTime(text);
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // a time nobody can read is no sign of life
  }
}

TOverviewSide SideOf(const TJobOKSheet& latest, const std::vector<TJobInkSummary>& inks,
                     const TConfigCockpit& config) {
  TOverviewSide side;
  side.sheet = latest.number;
  side.time = latest.time;
  for (const TJobInkSummary& summary : inks) {
    TOverviewInk ink;
    ink.ink = summary.ink;
    ink.de_max = summary.de_max;
    ink.de_mean = summary.de_mean;
    // Each ink's largest delta E is judged against the tolerance the press's config gives that
    // ink; the side keeps the worst verdict.
    ink.verdict = DeltaEVerdict(summary.de_max, DeltaETolerance(summary.ink, config));
    side.verdict = WorseVerdict(side.verdict, ink.verdict);
    side.inks.push_back(std::move(ink));
  }
  return side;
}

TOverviewStale StaleOf(const TOverviewPressData& press, const TOverviewTile& tile,
                       std::optional<TimePoint> newest, TimePoint now,
                       std::chrono::seconds staleAfter) {
  TOverviewStale stale;
  // A newest time at or after now leaves seconds at 0 rather than negative.
  if (newest && *newest < now)
    stale.seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *newest).count();
  // A conflicted status document makes the press stale even when its data is fresh, so this is
  // checked before the age.
  if (press.statusConflicts) {
    stale.reason = "duplicate";
    stale.text = DuplicatePressNotice(tile.press_id);
    return stale;
  }
  // Example: with staleAfter 300 s and newest data 299 s old, the result is empty (not stale). At
  // 300 s old, the press is stale with reason no data.
  if (newest && now - *newest < staleAfter) return {};
  stale.reason = "no data";
  if (press.status) {
    for (const TPublishReplication& replication : press.status->replications) {
      // The first failing replication gives the text (its reason, or its state when the reason is
      // empty). Without one, the status document's publishing text is used.
      if (!IsFailingReplication(replication.state)) continue;
      stale.reason = "replication";
      stale.text = replication.reason.empty() ? replication.state : replication.reason;
      break;
    }
    if (stale.text.empty()) stale.text = press.status->publishing;
  }
  return stale;
}

int AttentionRank(const std::string& attention) {
  // Lower ranks sort first: out 0, stale 1, anything else 2.
  return attention == "out" ? 0 : attention == "stale" ? 1 : 2;
}
}  // namespace

const TJobIndexDoc* RunningJobOf(const TOverviewPressData& press) {
  const TJobIndexDoc* found = nullptr;
  for (const TJobIndexDoc& job : press.runningJobs) {
    // A job the status document names wins at once.
    if (press.status && !press.status->job.empty() && job.id == press.status->job) return &job;
    // Otherwise the latest started job is chosen, and equal starts are broken by the larger id.
    if (!found || std::tie(job.started, job.id) > std::tie(found->started, found->id)) found = &job;
  }
  return found;
}

TOverviewBuild BuildOverviewTiles(const std::vector<TOverviewPressData>& presses, TimePoint now,
                                  std::chrono::seconds staleAfter) {
  TOverviewBuild build;
  build.tiles.now = UtcText(now);
  build.tiles.stale_after_seconds = staleAfter.count();
  for (const TOverviewPressData& press : presses) {
    TOverviewTile tile;
    tile.press = press.press;
    // press_id falls back to the press part when the registry entry has none.
    tile.press_id = press.entry.press_id.empty() ? press.press : press.entry.press_id;
    tile.press_name = press.pressName;
    std::optional<TimePoint> newest;
    const auto later = [&](const std::string& text) {
      if (const auto time = TimeOf(text); time && (!newest || *time > *newest)) newest = time;
    };
    if (press.status) {
      tile.loop_status = press.status->loop_status;
      later(press.status->time);
    }
    if (const TJobIndexDoc* job = RunningJobOf(press)) {
      tile.job = {job->id, job->name, job->state};
      tile.sides.front = SideOf(job->latest.front, job->summary.front, press.config);
      tile.sides.back = SideOf(job->latest.back, job->summary.back, press.config);
      later(job->latest.front.time);
      later(job->latest.back.time);
    }
    if (newest) tile.newest = UtcText(*newest);
    tile.stale = StaleOf(press, tile, newest, now, staleAfter);
    const bool out = tile.sides.front.verdict == "out" || tile.sides.back.verdict == "out";
    tile.attention = out ? "out" : !tile.stale.reason.empty() ? "stale" : "ok";
    // Only a fresh press with a newest time can turn stale later. Example: newest at t with
    // staleAfter 300 s turns stale at t + 300 s, and the earliest such moment of all presses is
    // kept.
    if (tile.stale.reason.empty() && newest) {
      const TimePoint turns = *newest + staleAfter;
      if (!build.nextStale || turns < *build.nextStale) build.nextStale = turns;
    }
    build.tiles.presses.push_back(std::move(tile));
  }
  std::sort(build.tiles.presses.begin(), build.tiles.presses.end(),
            [](const TOverviewTile& a, const TOverviewTile& b) {
              return std::make_tuple(AttentionRank(a.attention), a.press_id, a.press) <
                     std::make_tuple(AttentionRank(b.attention), b.press_id, b.press);
            });
  return build;
}

JsonValue OverviewTilesJson(const TOverviewTiles& tiles) {
  JsonValue json = RecordToJson(tiles);
  JsonValue& presses = json["presses"];
  for (std::size_t i = 0; i < tiles.presses.size(); ++i) {
    // RecordToJson writes the empty structs as objects, so a tile with no job or no staleness gets
    // null instead.
    if (tiles.presses[i].job.id.empty()) presses[i]["job"] = nullptr;
    if (tiles.presses[i].stale.reason.empty()) presses[i]["stale"] = nullptr;
  }
  return json;
}

}  // namespace qx
