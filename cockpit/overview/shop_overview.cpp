/*
 * Keeps the shop overview's state on the main thread from the news of several database followers,
 * and answers the page's read-only calls. The constructor's registry follower feeds Registry.
 * Registry starts a pair of followers for each newly registered press (its jobs database into
 * Jobs, its press database into PressDocuments) and drops presses no longer registered. Every
 * follower callback runs on the follower's thread and only posts to the main loop. Each posted
 * task checks a weak pointer to the shared TState first. Each handler updates TState and calls
 * Send, which rebuilds the tiles, commits them to the browser and rearms the stale timer.
 */
#include "overview/shop_overview.h"

#include <algorithm>
#include <set>
#include <utility>

#include "archive/archived_job_views.h"
#include "central/central_names.h"
#include "page/page_protocol.h"
#include "report/report_command.h"

namespace qx {

namespace {
constexpr const char* kRegistryKey = "registry";
// Added to the timer's wait so it fires just after a press has turned stale, not a moment before.
constexpr auto kStaleMargin = std::chrono::milliseconds(5);

bool IsDeleted(const JsonValue& doc) {
  const JsonValue* deleted = FindMember(doc, "_deleted");
  return deleted && *deleted == true;
}

bool HasConflicts(const JsonValue& doc) {
  const JsonValue* conflicts = FindMember(doc, "_conflicts");
  // Only a non-empty _conflicts array counts.
  return conflicts && conflicts->is_array() && !conflicts->empty();
}
}  // namespace

struct TShopOverview::TPress {
  TOverviewPressData data;
  // The running jobs kept across feed changes; data.runningJobs is rebuilt from this map in id
  // order.
  std::map<std::string, TJobIndexDoc> running;  // by id
  // Destroying a TPress destroys its followers, which stop their threads.
  std::unique_ptr<TDatabaseFollower> jobs;
  std::unique_ptr<TDatabaseFollower> documents;
};

struct TShopOverview::TState {
  std::map<std::string, TPress> presses;  // by press part
  // Keyed by registry, jobs:<press> or press:<press>; an empty problem text removes the entry.
  std::map<std::string, TFollowProblem> problems;
  std::unique_ptr<TDatabaseFollower> registry;
};

TShopOverview::TShopOverview(std::shared_ptr<IMainLoop> loop, std::shared_ptr<IBrowser> browser,
                             TShopOverviewSettings settings)
    : loop_(std::move(loop)),
      browser_(std::move(browser)),
      settings_(std::move(settings)),
      state_(std::make_shared<TState>()) {
  tiles_.central = settings_.centralOrigin;
  tiles_.stale_after_seconds = settings_.staleAfter.count();
  // The callbacks capture this as a raw pointer. Each posted task first locks alive, which fails
  // once the destructor has reset state_, and then does nothing.
  std::weak_ptr<TState> alive = state_;
  // The registry is read whole on each change, so Registry sees every press each time and can drop
  // the ones that are gone.
  state_->registry = std::make_unique<TDatabaseFollower>(
      settings_.central,
      TDatabaseFollowing{kCentralShopDatabase, true,
                         [this, alive, loop = loop_](TFollowedDocuments news) {
                           loop->Post([this, alive, news = std::move(news)] {
                             if (alive.lock()) Registry(news);
                           });
                         },
                         [this, alive, loop = loop_](TFollowProblem problem) {
                           loop->Post([this, alive, problem = std::move(problem)]() mutable {
                             if (alive.lock()) Problem(kRegistryKey, std::move(problem));
                           });
                         }});
}

TShopOverview::~TShopOverview() {
  // The timer goes first so that no tick posts a Send during teardown.
  staleTimer_.reset();
  // The followers stop (their long polls abandoned) before anything they report to goes.
  state_->registry.reset();
  for (auto& [press, entry] : state_->presses) {
    entry.jobs.reset();
    entry.documents.reset();
  }
  // Resetting state_ expires the weak pointers, so tasks the followers already posted do nothing
  // when they run.
  state_.reset();
}

void TShopOverview::Registry(const TFollowedDocuments& news) {
  std::map<std::string, TShopPressDoc> registered;
  for (const JsonValue& doc : news.documents) {
    const std::string press = PressPartOfShopDocument(GetText(doc, "_id"));
    // A document without a type counts as a press. Deleted documents and ids without a press part
    // are skipped.
    if (press.empty() || IsDeleted(doc) || GetText(doc, "type", "press") != "press") continue;
    registered[press] = RecordFromJson<TShopPressDoc>(doc);
  }
  auto& presses = state_->presses;
  for (auto it = presses.begin(); it != presses.end();) {
    if (registered.contains(it->first)) {
      ++it;
      continue;
    }
    // The press's problems go with it, so a removed press leaves no error on the page.
    state_->problems.erase("jobs:" + it->first);
    state_->problems.erase("press:" + it->first);
    it = presses.erase(it);  // its followers stop
  }
  std::weak_ptr<TState> alive = state_;
  for (auto& [part, entry] : registered) {
    auto [found, added] = presses.try_emplace(part);
    TPress& tracked = found->second;
    tracked.data.press = part;
    // A known press only takes the new registry entry; its followers keep running.
    tracked.data.entry = std::move(entry);
    if (!added) continue;
    const std::string press = part;  // for the followers' callbacks
    const auto follow =
        [&](const std::string& database, const std::string& key, bool whole,
            void (TShopOverview::*handle)(const std::string&, const TFollowedDocuments&)) {
          return std::make_unique<TDatabaseFollower>(
              settings_.central,
              TDatabaseFollowing{
                  database, whole,
                  [this, alive, loop = loop_, press, handle](TFollowedDocuments docs) {
                    loop->Post([this, alive, press, handle, docs = std::move(docs)] {
                      if (alive.lock()) (this->*handle)(press, docs);
                    });
                  },
                  [this, alive, loop = loop_, key](TFollowProblem problem) {
                    loop->Post([this, alive, key, problem = std::move(problem)]() mutable {
                      if (alive.lock()) Problem(key, std::move(problem));
                    });
                  }});
        };
    // Jobs follow the changed documents alone. The press database is read whole on every change,
    // so PressDocuments can reset whatever it does not find.
    tracked.jobs = follow(CentralJobsDatabase(press), "jobs:" + press, false, &TShopOverview::Jobs);
    tracked.documents =
        follow(CentralPressDatabase(press), "press:" + press, true, &TShopOverview::PressDocuments);
  }
  Send();
}

void TShopOverview::Jobs(const std::string& press, const TFollowedDocuments& news) {
  const auto found = state_->presses.find(press);
  if (found == state_->presses.end()) return;
  TPress& entry = found->second;
  // A whole read replaces the running set; a list of changes updates it by id.
  if (news.whole) entry.running.clear();
  for (const JsonValue& doc : news.documents) {
    const std::string id = GetText(doc, "_id");
    // A job without a state counts as running. A deleted job, or one in any other state, is
    // removed.
    if (IsDeleted(doc) || GetText(doc, "state", kJobRunning) != kJobRunning)
      entry.running.erase(id);
    else
      entry.running[id] = RecordFromJson<TJobIndexDoc>(doc);
  }
  entry.data.runningJobs.clear();
  for (const auto& [id, job] : entry.running)
    entry.data.runningJobs.push_back(job);
  Send();
}

void TShopOverview::PressDocuments(const std::string& press, const TFollowedDocuments& news) {
  const auto found = state_->presses.find(press);
  if (found == state_->presses.end()) return;
  TOverviewPressData& data = found->second.data;
  data.status.reset();
  data.statusConflicts = false;
  // Back to the defaults a fresh TOverviewPressData carries, so a deleted config-cockpit document
  // returns the press to the default tolerances.
  data.config = TOverviewPressData{}.config;
  data.pressName.clear();
  for (const JsonValue& doc : news.documents) {
    const std::string id = GetText(doc, "_id");
    if (id == kPublishStatusId) {
      data.status = RecordFromJson<TPublishStatusDoc>(doc);
      data.statusConflicts = HasConflicts(doc);
    } else if (id == kConfigCockpitId) {
      data.config = RecordFromJson<TConfigCockpit>(doc);
    } else if (id == kPressHaldenId) {
      // The name comes from name, else from press_name, else is empty.
      data.pressName = GetText(doc, "name", GetText(doc, "press_name"));
    }
  }
  Send();
}

void TShopOverview::Problem(const std::string& key, TFollowProblem problem) {
  if (problem.text.empty())
    state_->problems.erase(key);
  else
    state_->problems[key] = std::move(problem);
  Send();
}

void TShopOverview::Send() {
  const auto now = std::chrono::system_clock::now();
  std::vector<TOverviewPressData> presses;
  for (const auto& [press, entry] : state_->presses)
    presses.push_back(entry.data);
  TOverviewBuild build = BuildOverviewTiles(presses, now, settings_.staleAfter);
  build.tiles.central = settings_.centralOrigin;
  // The registry's problem first: without it nothing else can be read. A press database not
  // there yet is no error: its tile says "no data".
  const auto& problems = state_->problems;
  if (const auto registry = problems.find(kRegistryKey); registry != problems.end()) {
    build.tiles.error = registry->second.text;
  } else {
    for (const auto& [key, problem] : problems) {
      if (problem.missing) continue;
      build.tiles.error = problem.text;
      break;
    }
  }
  tiles_ = std::move(build.tiles);
  browser_->CommitState(page::kCommitSetTiles, OverviewTilesJson(tiles_));

  // The previous timer is dropped on every send, so at most one is armed.
  staleTimer_.reset();
  if (!build.nextStale) return;
  // Example: a press turning stale 2 s from now gives a wait of 2005 ms. A moment already past
  // gives the 5 ms floor.
  const auto wait = std::max(
      std::chrono::duration_cast<std::chrono::milliseconds>(*build.nextStale - now) + kStaleMargin,
      kStaleMargin);
  std::weak_ptr<TState> alive = state_;
  staleTimer_ = loop_->NewTimer(wait, [this, alive] {
    // Stopped at once so the timer fires only once.
    staleTimer_->Stop();
    // Not from within the timer's own tick: Send replaces the timer.
    loop_->Post([this, alive] {
      if (alive.lock()) Send();
    });
  });
  staleTimer_->Start();
}

ICouchDB& TShopOverview::Reader() {
  // Made at the first page call and kept for every later one.
  if (!reader_) reader_ = NewCouchFrom(settings_.central);
  return *reader_;
}

std::string TShopOverview::PressOf(const std::string& p2) const {
  // Only a registered press part passes. Anything else becomes empty, and the call is answered
  // with the no-press error.
  return state_->presses.contains(p2) ? p2 : std::string();
}

void TShopOverview::HandlePageCall(const std::string& name, const std::string& p1,
                                   const std::string& p2) {
  if (name == page::kOpInitialLoad) {
    if (settings_.texts) {
      const JsonValue texts = settings_.texts();
      if (texts.is_object() && !texts.empty()) browser_->CommitState(page::kCommitSetTexts, texts);
    }
    Send();
    return;
  }
  const std::string press = PressOf(p2);
  const auto noPress = [&](JsonValue payload) {
    payload["error"] = "no press \"" + p2 + "\" on the central server";
    return payload;
  };
  // "current": the press's running job (its archive).
  std::string id = p1;
  // current is resolved from the followed data; with no running job, the id becomes empty.
  if (id == kCurrentJob && !press.empty()) {
    const TJobIndexDoc* running = RunningJobOf(state_->presses.at(press).data);
    id = running ? running->id : std::string();
  }
  const std::string jobs = press.empty() ? std::string() : CentralJobsDatabase(press);
  if (name == page::kOpLoadJobs) {
    JsonValue payload =
        press.empty() ? noPress(JsonValue::object()) : JobsListPayload(Reader(), jobs);
    // jobs, current and removed are always present in the LoadJobs payload, even when it carries
    // an error.
    if (!payload.contains("jobs")) payload["jobs"] = JsonValue::array();
    const TJobIndexDoc* running =
        press.empty() ? nullptr : RunningJobOf(state_->presses.at(press).data);
    payload["current"] = running ? running->id : std::string();
    payload["removed"] = JsonValue::array();
    browser_->CommitState(page::kCommitLoadJobs, payload);
  } else if (name == page::kOpLoadArchivedJob) {
    JsonValue payload = JsonValue::object();
    // This object is sent only for an unknown press; otherwise ArchivedJobPayload's answer is sent
    // instead.
    payload["id"] = p1;
    browser_->CommitState(
        page::kCommitLoadArchivedJob,
        press.empty() ? noPress(payload) : ArchivedJobPayload(Reader(), id, jobs));
  } else if (name == page::kOpLoadArchivedTrend) {
    JsonValue payload = JsonValue::object();
    payload["id"] = p1;
    payload["rows"] = JsonValue::array();
    browser_->CommitState(
        page::kCommitLoadArchivedTrend,
        press.empty() ? noPress(payload) : ArchivedTrendPayload(Reader(), id, jobs));
  } else if (name == page::kOpLoadJobReport) {
    JsonValue payload = JsonValue::object();
    payload["id"] = p1;
    if (press.empty()) {
      payload = noPress(payload);
    } else {
      try {
        // A report that fails to build is answered with its error text instead of escaping the
        // page call.
        payload["report"] =
            RecordToJson(MakeJobReport(Reader(), id, {jobs, CentralPressDatabase(press), true}));
      } catch (const std::exception& e) {
        payload["error"] = e.what();
      }
    }
    browser_->CommitState(page::kCommitLoadJobReport, payload);
  } else {
    // Every other call is refused with a message box, and nothing is written.
    browser_->BroadcastEvent(page::kEventMessageBox,
                             "The shop overview only reads: \"" + name + "\" is not done here.");
  }
}

}  // namespace qx
