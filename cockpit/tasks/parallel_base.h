#pragma once
// The base of the cockpit's background tasks and the runner that gives each task its thread.
//
// A task (a TParallelBase subclass) runs in a std::jthread of its own: Initialize, then, 300 ms
// later, Start (message 1724 of the task's timer 1). Everything the owner learns about the task
// arrives as typed reports (TTaskReport), posted to the main thread in the order sent. The owner
// talks to a running task only through its TTaskControl: start parameters before Run, the
// cancellation token, messages into the task's locked queue, and a bounded wait on termination.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "json/json.h"
#include "runtime/couch_factory.h"
#include "runtime/main_loop.h"

namespace qx {

inline constexpr int kTaskMsgStart = 1724;  // task to itself (timer 1): Start

// The status a task has before it reports anything.
inline constexpr const char* kTaskStatusCreated = "created";

// A message from the owner into the task's queue.
struct TTaskMessage {
  int id = 0;
  std::string data;
};

// What a task tells its owner: its status, or with `error` the error's text, and the data set
// with SetData, which rides along with every later report.
struct TTaskReport {
  std::string status = kTaskStatusCreated;
  bool error = false;
  JsonValue data = JsonValue::object();
};
// The report as one JSON object {"status", "error", data members...}, for logs.
JsonValue TaskReportJson(const TTaskReport& report);

struct TTaskShared;

class TParallelBase {
 public:
  // Create: the task's own database client and the status "created" without error.
  explicit TParallelBase(const TCouchFactory& couchFactory = {});
  virtual ~TParallelBase();
  TParallelBase(const TParallelBase&) = delete;
  TParallelBase& operator=(const TParallelBase&) = delete;

  // In the task's thread when it begins: arms timer 1 (300 ms, message 1724). True = may run.
  virtual bool Initialize();
  // Message 1724: the base stops timer 1, so Start comes once. Subclasses call it first.
  virtual void Start();
  // Timer messages of the task; 1724 goes to Start.
  virtual void HandleTimerMessage(int messageId);

 protected:
  // Sets "status" and reports, unless "error" is true (then nothing at all happens).
  void SetStatus(const std::string& statusId);
  // "error" true, "status" the message; reports.
  void SetError(const std::string& errorId);
  bool NoErrors() const;
  // Lets SetStatus report again (without reporting).
  void ClearError();
  // Stored under `key` without reporting; rides along with the next report.
  void SetData(const std::string& key, const JsonValue& data);
  void RemoveData(const std::string& key);
  // Posts the current report, while the task is attached to its owner.
  void ReportStatus();

  // Runner facilities for the task's thread.
  bool Cancelled() const;
  // The task's cancellation token, e.g. for a database client whose long poll must end with it.
  std::stop_token StopToken() const;
  bool Attached() const;
  // Sleeps, waking early on cancellation; false when cancelled.
  bool Sleep(std::chrono::milliseconds duration);
  bool HasParam(const std::string& name) const;
  std::string ParamText(const std::string& name) const;  // empty when missing
  // The integer parameter; std::invalid_argument when missing or not an integer.
  std::int64_t ParamInteger(const std::string& name) const;
  std::optional<TTaskMessage> TakeOwnerMessage();
  void SetTimer(int timerId, std::chrono::milliseconds interval, int messageId);
  void ClearTimer(int timerId);

  std::shared_ptr<ICouchDB> FCouch;

 private:
  TTaskReport report_;

  friend class TTaskControl;
  std::shared_ptr<TTaskShared> shared_;
};

// The owner's handle of one task (main thread).
class TTaskControl {
 public:
  using TParam = std::variant<std::string, std::int64_t>;
  using THandler = std::function<void(const TTaskReport&)>;

  TTaskControl(std::shared_ptr<TParallelBase> worker, std::shared_ptr<IMainLoop> loop);
  // Cancels and lets go without waiting (the task ends at its next check).
  ~TTaskControl();
  TTaskControl(const TTaskControl&) = delete;
  TTaskControl& operator=(const TTaskControl&) = delete;

  void SetParameter(const std::string& name, std::string value);
  void SetParameter(const std::string& name, std::int64_t value);
  // The handler runs on the main thread for every report, in the order sent, until the task is
  // terminated or the control released.
  void OnMessage(THandler handler);
  void Run();

  // Signals the task's cancellation token.
  void CancelToken();
  // Cancels, detaches the handler and waits at most `maxWait` for the thread to end. True when
  // it ended; otherwise the thread is let go and ends on its own.
  bool Terminate(std::chrono::milliseconds maxWait);
  // Owner-to-task message, taken by the task from its queue in order.
  void PostToTask(int messageId, std::string data);
  bool Finished() const;

 private:
  std::shared_ptr<TParallelBase> worker_;
  std::shared_ptr<TTaskShared> shared_;
  std::jthread thread_;
};

}  // namespace qx
