#pragma once
// The sending side of the commands database: a command name and a JSON payload become a command
// document in "ostrel-commands" (version-8 closed loop) or a JMF text (older installations).
// Commands leave at most one per second, in order; "ScanReceived" and "DeltaDensities" bypass
// the throttle. Lives on the main thread: the throttle is a main-loop timer.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/command_document.h"
#include "couchdb/couchdb.h"
#include "json/json.h"
#include "runtime/couch_factory.h"
#include "runtime/debug_output.h"
#include "runtime/main_loop.h"

namespace qx {

class IQXCommand {
 public:
  virtual ~IQXCommand() = default;
  // Version 8: writes the command now or holds it back; the result is empty. Otherwise nothing
  // is written and the result is the command's JMF text.
  virtual std::string SendCommand(const std::string& sendToApp, const std::string& commandName,
                                  const std::optional<JsonValue>& payload) = 0;
};

class TCommandsMaster : public IQXCommand {
 public:
  using TClock = std::function<DateTime()>;

  TCommandsMaster(bool useThrottler, const std::shared_ptr<IMainLoop>& loop,
                  const TCouchFactory& couchFactory = {});
  ~TCommandsMaster() override;
  TCommandsMaster(const TCommandsMaster&) = delete;
  TCommandsMaster& operator=(const TCommandsMaster&) = delete;

  std::string SendCommand(const std::string& sendToApp, const std::string& commandName,
                          const std::optional<JsonValue>& payload) override;

  bool IsV8() const { return FIsV8; }
  // The stamp a command sent now gets (the clock's time).
  std::string NewStamp() const { return CommandStamp(clock_()); }
  const std::string& App() const { return FApp; }
  // The time source of the stamps (tests pin it); the system clock by default.
  void SetClock(TClock clock) { clock_ = std::move(clock); }
  // Where a failure of a held-back command goes when the throttle releases it (no caller is
  // left to raise it to); the debug output by default.
  void SetReleaseErrorSink(TConsoleLine sink) { releaseErrors_ = std::move(sink); }
  bool ThrottleRunning() const { return FThrottleTimer->Enabled(); }
  std::size_t HeldBack() const { return queue_.size(); }

 protected:
  // Writes one command document now; one retry with ".001" after the stamp on an id clash.
  void WriteCommand(const std::string& sendToApp, const std::string& commandName,
                    const std::optional<JsonValue>& payload);
  // Writes one command document under `stamp`, once: a document already under that id naming
  // the same "Document" is this command sent by an earlier run that ended before it could note
  // so; any other document there is another sender's within the same millisecond, and the next
  // of ".001", ".002", ... is tried.
  void WriteCommandOnce(const std::string& sendToApp, const std::string& commandName,
                        const JsonValue& payload, const std::string& stamp);
  std::string ScanReceivedJmf(const std::optional<JsonValue>& payload);

  bool FUseThrottler;
  std::unique_ptr<IMainTimer> FThrottleTimer;
  std::shared_ptr<ICouchDB> FCouch;
  std::string FApp;
  bool FIsV8 = true;

 private:
  struct THeldCommand {
    std::string name;
    std::string payloadText;
    std::string app;
  };
  void ReleaseOne();

  std::deque<THeldCommand> queue_;  // the held-back commands, oldest first
  TClock clock_;
  TConsoleLine releaseErrors_;
};

}  // namespace qx
