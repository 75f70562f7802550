#include "central/publisher.h"

#include <optional>
#include <utility>

#include "couchdb/couch_settings.h"
#include "text/strings.h"

namespace qx {

namespace {
constexpr std::chrono::seconds kDefaultHeartbeat{60};
// Status writes for a closed-loop status that changes quickly: at most one per this time.
constexpr std::chrono::seconds kStatusSpacing{2};

// Everything but the closed-loop status: what a whole round depends on.
bool SameRound(const TPublishRequest& a, const TPublishRequest& b) {
  return a.centralURL == b.centralURL && a.pressId == b.pressId &&
         a.runningArchive == b.runningArchive;
}
}  // namespace

std::chrono::seconds PublishHeartbeatFromEnvironment() {
  return SecondsFromEnvironment("QXCOCKPIT_CENTRAL_HEARTBEAT", kDefaultHeartbeat);
}

TPublisher::TPublisher(TPublishAccounts accounts, TLocalConnect local, TCentralConnect central,
                       std::chrono::milliseconds heartbeat, TNoticeSink notice)
    : accounts_(std::move(accounts)),
      local_(std::move(local)),
      central_(std::move(central)),
      heartbeat_(heartbeat),
      notice_(std::move(notice)),
      thread_([this](const std::stop_token& stop) { Run(stop); }) {}

TPublisher::~TPublisher() {
  thread_.request_stop();
  wake_.notify_all();
}

void TPublisher::Update(const TPublishRequest& request) {
  {
    std::lock_guard lock(mutex_);
    wanted_ = request;
    changed_ = true;
  }
  wake_.notify_all();
}

int TPublisher::Rounds() const {
  std::lock_guard lock(mutex_);
  return rounds_;
}

void TPublisher::Run(const std::stop_token& stop) {
  std::shared_ptr<ICouchDB> local;
  std::optional<TPublishRequest> done;  // what the last whole round worked to
  TPublishOutcome last;
  TPublishMemory memory;
  std::string lastNotice;
  auto nextRound = std::chrono::steady_clock::now();
  auto nextStatus = nextRound;
  while (!stop.stop_requested()) {
    TPublishRequest request;
    {
      std::unique_lock lock(mutex_);
      // Idle until told something, or the heartbeat while there is something to publish.
      const bool publishing = done && !done->centralURL.empty();
      if (publishing)
        wake_.wait_until(lock, stop, nextRound, [this] { return changed_; });
      else
        wake_.wait(lock, stop, [this] { return changed_; });
      if (stop.stop_requested()) return;
      request = wanted_;
      changed_ = false;
    }
    const auto wholeRound = [&] {
      return !done || !SameRound(request, *done) || std::chrono::steady_clock::now() >= nextRound;
    };
    bool whole = wholeRound();
    if (!whole && request.loop == done->loop) continue;
    if (!whole && std::chrono::steady_clock::now() < nextStatus) {
      // A burst of status changes: the last one is written once the spacing has passed. What
      // was asked for meanwhile may want a whole round (new settings, a new job).
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, stop, nextStatus, [] { return false; });
      if (stop.stop_requested()) return;
      request = wanted_;
      changed_ = false;
      lock.unlock();
      whole = wholeRound();
    }
    std::string notice;
    try {
      if (!local) {
        local = local_();
        local->SetStopToken(stop);
      }
      if (whole) {
        last = PublishRound(*local, central_, accounts_, request, memory);
        nextRound = std::chrono::steady_clock::now() + heartbeat_;
      } else {
        WriteStatusOnly(*local, request, last);
      }
      notice = last.notice;
    } catch (const std::exception& e) {
      if (stop.stop_requested()) return;
      notice = "Publishing to the central server waits: this press's database server failed (" +
               FirstLine(e.what()) + ").";
      nextRound = std::chrono::steady_clock::now() + heartbeat_;
    }
    nextStatus = std::chrono::steady_clock::now() + kStatusSpacing;
    done = request;
    {
      std::lock_guard lock(mutex_);
      ++rounds_;
    }
    if (notice != lastNotice) {
      lastNotice = notice;
      notice_(notice);
    }
  }
}

}  // namespace qx
