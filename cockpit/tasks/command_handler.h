#pragma once
// Commands from the press-side programs: TParallelWatchChangesFeed long-polls the changes feed of
// "ostrel-commands" through the filter "commands/by_app" in a thread of its own and reports each
// new command document; TQXCommandHandler (main thread) owns the watcher, keeps the last
// sequence, replaces the watcher every 180 s from that sequence and hands every command to the
// application's callback.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tasks/debug_output.h"
#include "tasks/parallel_base.h"

namespace qx {

class TParallelWatchChangesFeed final : public TParallelBase {
 public:
  // Start parameters: "App" (required), "Seq" (may be missing or empty: start at the database's
  // current update sequence). `pollTimeoutMs` is the read time-out of one long-poll.
  TParallelWatchChangesFeed(const TCouchFactory& couchFactory, TConsoleLine consoleLog,
                            int pollTimeoutMs = 60000);
  void Start() override;

  // Waits after failed polls: 1 s, doubling up to 30 s; none after a good answer.
  static std::chrono::milliseconds NextBackoff(std::chrono::milliseconds current);

 private:
  bool ReadStartSequence();
  void WatchLoop();
  void ParseChanges(const JsonValue& answer);
  void Console(const std::string& line) const;

  std::string FSeq;
  std::string FApp;
  std::shared_ptr<ICouchDB> FCouchWatcher;  // the long-poll only: its time-out disturbs nothing
  int FTimeout;
  TCouchFactory couchFactory_;
  TConsoleLine consoleLog_;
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

 private:
  void StartWatcher();
  void RestartTick();
  void HandleMessage(const TTaskMessage& message);

  std::string FApp;
  std::shared_ptr<IMainLoop> loop_;
  TOptions options_;
  std::unique_ptr<IMainTimer> FRestartTimer;
  std::unique_ptr<TTaskControl> FTaskWatcher;
  TCallback FExternalCallback;
  std::string FLastKnownSeq;
};

}  // namespace qx
