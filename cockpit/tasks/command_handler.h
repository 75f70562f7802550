#pragma once
// Commands from the press-side programs: TParallelWatchChangesFeed long-polls the changes feed of
// "ostrel-commands" through the filter "commands/by_app" in a thread of its own and reports each
// new command document; TQXCommandHandler (main thread) owns the watcher, keeps the last
// sequence, replaces the watcher every 180 s from that sequence and hands every command to the
// application's callback.
//
// No command is lost or handled twice across a replacement: the sequence the handler keeps is
// the end of the last batch whose commands it has handled (a batch the old watcher fetched but
// the handler did not see is fetched again), and command ids already handled are not handled
// again. A command document that cannot be read is reported once and skipped, so it never holds
// up the commands after it.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/debug_output.h"
#include "tasks/operator_notice.h"
#include "tasks/parallel_base.h"

namespace qx {

// The feed task's reports: "seq" (data "seq": the sequence acknowledged so far) and "change"
// (data "doc": one change row with its command document).
inline constexpr const char* kFeedStatusSeq = "seq";
inline constexpr const char* kFeedStatusChange = "change";

// Where a watcher started, readable by its owner at any time (also before the watcher's first
// report has reached the main thread).
struct TWatchStart {
  std::mutex mutex;
  std::string seq;
};

// Command ids dealt with (handed to the application, or reported as unreadable and skipped),
// each remembered for a while; shared by the handler (main thread) and its watchers (their
// threads), so neither a handler nor a replaced watcher deals with an id twice.
class THandledIds {
 public:
  explicit THandledIds(std::chrono::steady_clock::duration memory) : memory_(memory) {}
  // True the first time `id` comes within the memory; forgets ids older than the memory.
  bool FirstTime(const std::string& id);

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> ids_;
  std::chrono::steady_clock::duration memory_;
};

class TParallelWatchChangesFeed final : public TParallelBase {
 public:
  // Start parameters: "App" (required), "Seq" (may be missing or empty: start at the database's
  // current update sequence). `pollTimeoutMs` is the read time-out of one long-poll. A command
  // document the client cannot read is skipped and reported on the console and to `notices`,
  // once per id in `handled` (a memory of its own when none is given).
  TParallelWatchChangesFeed(const TCouchFactory& couchFactory, TConsoleLine consoleLog,
                            int pollTimeoutMs = 60000, std::shared_ptr<TWatchStart> start = nullptr,
                            TNoticeSink notices = {},
                            std::shared_ptr<THandledIds> handled = nullptr);
  void Start() override;

  // Waits after failed polls: 1 s, doubling up to 30 s; none after a good answer.
  static std::chrono::milliseconds NextBackoff(std::chrono::milliseconds current);

 private:
  bool ReadStartSequence();
  void WatchLoop();
  void ParseChanges(const JsonValue& answer);
  void SkipUnreadable(const std::string& id, const std::string& reason);
  void Console(const std::string& line) const;

  std::string FSeq;
  std::string FApp;
  std::shared_ptr<ICouchDB> FCouchWatcher;  // the long-poll only: its time-out disturbs nothing
  int FTimeout;
  TCouchFactory couchFactory_;
  TConsoleLine consoleLog_;
  std::shared_ptr<TWatchStart> start_;
  TNoticeSink notices_;
  std::shared_ptr<THandledIds> handled_;
};

class TQXCommandHandler {
 public:
  using TCallback = std::function<void(const JsonValue&)>;

  struct TOptions {
    std::chrono::milliseconds restartInterval{180000};
    int pollTimeoutMs = 60000;
    std::chrono::milliseconds restartWait{2000};  // bounded wait for the old watcher
    TCouchFactory couchFactory;                   // default: the configured server
    TConsoleLine consoleLog;
    TNoticeSink notices;   // a command document that cannot be read (any thread)
    std::string startSeq;  // where the first watcher starts; empty: the current sequence
  };

  // Starts the first watcher at once, from options.startSeq (empty: the database's current
  // sequence). The callback gets
  // each change row ("seq", "id", "changes") completed with "doc", the command document.
  TQXCommandHandler(std::string appId, TCallback callback, std::shared_ptr<IMainLoop> loop,
                    TOptions options);
  TQXCommandHandler(std::string appId, TCallback callback, std::shared_ptr<IMainLoop> loop);
  ~TQXCommandHandler();
  TQXCommandHandler(const TQXCommandHandler&) = delete;
  TQXCommandHandler& operator=(const TQXCommandHandler&) = delete;

  const std::string& LastKnownSeq() const { return FLastKnownSeq; }
  // Replaces the watcher now, from the last sequence handled.
  void Restart();

  // How long a handled command id is remembered: a repeat can only come from a watcher started
  // before the id's batch was acknowledged, within seconds of it; an hour also covers a server
  // that replays its feed after an outage.
  static constexpr std::chrono::minutes kHandledIdMemory{60};

 private:
  void StartWatcher();
  void RestartTick();
  void HandleMessage(const TTaskReport& report);

  std::string FApp;
  std::shared_ptr<IMainLoop> loop_;
  TOptions options_;
  std::unique_ptr<IMainTimer> FRestartTimer;
  std::unique_ptr<TTaskControl> FTaskWatcher;
  TCallback FExternalCallback;
  std::string FLastKnownSeq;
  std::shared_ptr<TWatchStart> watchStart_;
  std::shared_ptr<THandledIds> handled_ = std::make_shared<THandledIds>(kHandledIdMemory);
};

}  // namespace qx
