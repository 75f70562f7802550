#pragma once
// The bridge between the cockpit page and the native program, as the rest of the cockpit sees it.
//
// Native -> page: commits, broadcast events and dispatched actions become JSON messages posted
// into the page; console lines go to the page's console. Page -> native: the page calls
// kestro.callback(name, p1, p2); each call reaches the handler set with SetCallHandler on the
// main thread, one at a time and in arrival order (TBrowserBase::DeliverPageCall).
//
// Implementations: the desktop web view (GTK/WebKitGTK), the headless bridge (a local HTTP +
// WebSocket server) and a recording one for tests. All of them derive from TBrowserBase, which
// builds the messages, keeps the console queue, runs the page calls one at a time and writes the
// console log; they differ only in how a message text reaches the page.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/json.h"
#include "runtime/main_loop.h"
#include "runtime/serial_work.h"

namespace qx {

// A page call: the operation name and its two parameters (empty when the page left them out; a
// parameter that is not a text arrives as its JSON text).
using TPageCallHandler =
    std::function<void(const std::string& name, const std::string& p1, const std::string& p2)>;

class IBrowser {
 public:
  virtual ~IBrowser() = default;

  // {...payload members, "_commit": name} for an object; {"_commit", "_value": payload} for an
  // array; {"_commit", "_value": text} for a text; {"_commit"} alone.
  virtual void CommitState(const std::string& commitName, const JsonValue& payload) = 0;
  virtual void CommitState(const std::string& commitName, const std::string& payload) = 0;
  virtual void CommitState(const std::string& commitName) = 0;
  // A literal text is a text payload (not a JSON value).
  void CommitState(const std::string& commitName, const char* payload) {
    CommitState(commitName, std::string(payload));
  }
  // {"_event": name, "_value": payload}
  virtual void BroadcastEvent(const std::string& eventName, const std::string& payload) = 0;
  virtual void BroadcastEvent(const std::string& eventName, const JsonValue& payload) = 0;
  void BroadcastEvent(const std::string& eventName, const char* payload) {
    BroadcastEvent(eventName, std::string(payload));
  }
  // BroadcastEvent(messageId, "")
  virtual void Broadcast(const std::string& messageId) = 0;
  // Adds "_action": name to the caller's object itself, then posts it.
  virtual void DispatchAction(const std::string& actionName, JsonValue& payload) = 0;
  // Any thread: a line for the page's console; queued until the page can take it.
  virtual void ConsoleLog(const std::string& messageText) = 0;
  virtual void OpenURL(const std::string& url) = 0;
  virtual void ShowDevTools() = 0;
  // The cockpit folder (ending in "/"); turns the console-log writer on when the file
  // "console.log" exists there, off otherwise.
  virtual void SetBaseRoamingPath(const std::string& path) = 0;
  // Where page calls go (main thread).
  virtual void SetCallHandler(TPageCallHandler handler) = 0;
};

class TLogSaveTrhottler;

// Message building, the console queue, the page-call queue and the console log; implementations
// provide the transport.
class TBrowserBase : public IBrowser {
 public:
  ~TBrowserBase() override;
  using IBrowser::BroadcastEvent;
  using IBrowser::CommitState;
  void CommitState(const std::string& commitName, const JsonValue& payload) override;
  void CommitState(const std::string& commitName, const std::string& payload) override;
  void CommitState(const std::string& commitName) override;
  void BroadcastEvent(const std::string& eventName, const std::string& payload) override;
  void BroadcastEvent(const std::string& eventName, const JsonValue& payload) override;
  void Broadcast(const std::string& messageId) override;
  void DispatchAction(const std::string& actionName, JsonValue& payload) override;
  void ConsoleLog(const std::string& messageText) override;
  void SetCallHandler(TPageCallHandler handler) override { callHandler_ = std::move(handler); }
  void SetBaseRoamingPath(const std::string& path) final;
  // The cockpit folder last set (main thread).
  const std::string& BasePath() const { return basePath_; }
  // True while console-log entries are written (main thread).
  bool ConsoleLogOn() const { return logger_ != nullptr; }

 protected:
  // `loop`: the main thread's, which the page calls and the console log's writes run on.
  explicit TBrowserBase(std::shared_ptr<IMainLoop> loop);
  const std::shared_ptr<IMainLoop>& Loop() const { return loop_; }

  // Posts one message (its JSON text) into the page; dropped when no page can take it.
  virtual void PostMessageText(const std::string& jsonText) = 0;
  // True when console lines can reach the page now.
  virtual bool ConsoleReady() const = 0;
  // Writes one line into the page's console. Called with no lock held, from whichever thread
  // called ConsoleLog: implementations hand it to the main thread when they must.
  virtual void WriteConsoleLine(const std::string& text) = 0;
  // Sends the queued console lines, in order, once ConsoleReady() became true.
  void FlushConsoleQueue();
  // Main thread: hands a page call to the handler, one at a time in arrival order. A call that
  // arrives while one runs (the handler let the main loop run) waits until that one has returned
  // and then runs from the main loop. A failing call is reported on stderr.
  void DeliverPageCall(const std::string& name, const std::string& p1, const std::string& p2);
  // Drops the page calls that wait.
  void DropWaitingPageCalls() { pageCalls_.Clear(); }
  // Main thread: `text` as one entry of the console log while it is on.
  void LogConsoleEntry(const std::string& text);

 private:
  std::shared_ptr<IMainLoop> loop_;
  TPageCallHandler callHandler_;
  TSerialWork pageCalls_;
  std::string basePath_;
  std::unique_ptr<TLogSaveTrhottler> logger_;
  std::mutex consoleMutex_;
  std::vector<std::string> consoleQueue_;
};

}  // namespace qx
