#pragma once
// The publisher: a thread of the cockpit that keeps this press published to the shop's central
// server. It runs a round (publish_round.h) when the cockpit tells it something new (the start,
// a new job's archive, changed settings) and at every heartbeat, which also shows the central
// server that the press is alive; a changed closed-loop status only rewrites "qxcockpit-status".
// The copying itself is the database server's replicator's: nothing here moves documents.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "central/publish_round.h"

namespace qx {

// QXCOCKPIT_CENTRAL_HEARTBEAT: seconds between rounds, 1 to 3600 (default 60).
std::chrono::seconds PublishHeartbeatFromEnvironment();

class TPublisher {
 public:
  using TLocalConnect = std::function<std::shared_ptr<ICouchDB>()>;
  // Called on the publisher's thread with the round's notice whenever it changes ("" when all
  // is well again).
  using TNoticeSink = std::function<void(const std::string& notice)>;

  TPublisher(TPublishAccounts accounts, TLocalConnect local, TCentralConnect central,
             std::chrono::milliseconds heartbeat, TNoticeSink notice);
  // Stops the thread; a request under way is abandoned.
  ~TPublisher();
  TPublisher(const TPublisher&) = delete;
  TPublisher& operator=(const TPublisher&) = delete;

  // Any thread. The publisher works to the latest request.
  void Update(const TPublishRequest& request);
  // Rounds run so far (tests wait for one).
  int Rounds() const;

 private:
  void Run(const std::stop_token& stop);

  TPublishAccounts accounts_;
  TLocalConnect local_;
  TCentralConnect central_;
  std::chrono::milliseconds heartbeat_;
  TNoticeSink notice_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  TPublishRequest wanted_;
  bool changed_ = false;
  int rounds_ = 0;
  std::jthread thread_;  // last: it starts once the members above are there
};

}  // namespace qx
