#pragma once
// The bridge between the cockpit page and the native program, as the rest of the cockpit sees it.
//
// Native -> page: commits, broadcast events and dispatched actions become JSON messages posted
// into the page; console lines go to the page's console. Page -> native: the page calls
// kestro.callback(name, p1, p2); every implementation hands each call to the main thread, one at
// a time and in arrival order, to the handler set with SetCallHandler.
//
// Implementations: the desktop web view (GTK/WebKitGTK), the headless bridge (a local HTTP +
// WebSocket server) and a recording one for tests. All of them derive from TBrowserBase, which
// builds the messages and keeps the console queue; they differ only in how a message text
// reaches the page.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json/json.h"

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

// Message building and the console queue; implementations provide the transport.
class TBrowserBase : public IBrowser {
 public:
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

 protected:
  // Posts one message (its JSON text) into the page; dropped when no page can take it.
  virtual void PostMessageText(const std::string& jsonText) = 0;
  // True when console lines can reach the page now.
  virtual bool ConsoleReady() const = 0;
  // Writes one line into the page's console. Called with no lock held, from whichever thread
  // called ConsoleLog: implementations hand it to the main thread when they must.
  virtual void WriteConsoleLine(const std::string& text) = 0;
  // Sends the queued console lines, in order, once ConsoleReady() became true.
  void FlushConsoleQueue();
  // Hands a page call to the handler; implementations call it on the main thread.
  void DeliverPageCall(const std::string& name, const std::string& p1, const std::string& p2);

 private:
  TPageCallHandler callHandler_;
  std::mutex consoleMutex_;
  std::vector<std::string> consoleQueue_;
};

}  // namespace qx
