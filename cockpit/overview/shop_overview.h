#pragma once
// The shop overview's native side: reads the central server only, keeps the tiles on the main
// thread and answers the overview page's calls.
//
// The registry "ostrel-shop" is followed, and for each press in it its "ostrel-jobs-<press>" and
// "ostrel-press-<press>" (database_follower.h: one thread and connection each, long polls). Every
// change read sends the tiles anew ("overview/SetTiles"), and so does a one-shot timer when the
// next press turns stale. A server that cannot be read is said in the tiles' "error" until it is
// read again.
//
// The page calls (on the main thread): InitialLoad, and the jobs view's LoadJobs,
// LoadArchivedJob, LoadArchivedTrend and LoadJobReport (p2: the press), read against the central
// server with the press's "ostrel-jobs-<press>" as the jobs index. Everything else is refused:
// the overview only reads.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "overview/database_follower.h"
#include "overview/overview_tiles.h"
#include "page/browser.h"
#include "runtime/couch_factory.h"
#include "runtime/main_loop.h"

namespace qx {

struct TShopOverviewSettings {
  TCouchFactory central;      // a client of the central server with the overview's account
  std::string centralOrigin;  // shown on the page, without an account
  std::chrono::seconds staleAfter{300};
  // The texts for the operator's language ("setTexts" at InitialLoad); empty: none sent.
  std::function<JsonValue()> texts;
};

class TShopOverview {
 public:
  // Main thread. Starts following the registry at once.
  TShopOverview(std::shared_ptr<IMainLoop> loop, std::shared_ptr<IBrowser> browser,
                TShopOverviewSettings settings);
  // Main thread: every follower stopped (their long polls abandoned) before it returns.
  ~TShopOverview();
  TShopOverview(const TShopOverview&) = delete;
  TShopOverview& operator=(const TShopOverview&) = delete;

  // A page call (main thread).
  void HandlePageCall(const std::string& name, const std::string& p1, const std::string& p2);
  // The tiles as last sent.
  const TOverviewTiles& Tiles() const { return tiles_; }

 private:
  struct TPress;
  struct TState;

  void Registry(const TFollowedDocuments& news);
  void Jobs(const std::string& press, const TFollowedDocuments& news);
  void PressDocuments(const std::string& press, const TFollowedDocuments& news);
  void Problem(const std::string& key, TFollowProblem problem);
  // Builds and sends the tiles, and sets the timer for the next press that turns stale.
  void Send();
  ICouchDB& Reader();
  // The press `p2` names, "" when it names none registered.
  std::string PressOf(const std::string& p2) const;
  void LoadJobReport(const std::string& press, const std::string& id);

  std::shared_ptr<IMainLoop> loop_;
  std::shared_ptr<IBrowser> browser_;
  TShopOverviewSettings settings_;
  std::shared_ptr<TState> state_;  // what the followers' news reach through a weak pointer
  std::unique_ptr<IMainTimer> staleTimer_;
  std::shared_ptr<ICouchDB> reader_;  // the page calls' client, made at the first
  TOverviewTiles tiles_;
};

}  // namespace qx
