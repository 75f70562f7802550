// The task base and its runner: one std::jthread per task, a timer table served by the thread,
// typed reports posted to the main loop, a locked queue from the owner.
#include "tasks/parallel_base.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "runtime/debug_output.h"

namespace qx {

// A repeating timer that sends messageId every interval; due is its next firing time on the steady
// clock.
struct TTaskTimer {
  std::chrono::milliseconds interval;
  int messageId;
  std::chrono::steady_clock::time_point due;
};

// Held by shared_ptr from the control, the worker and the thread's captures, so it outlives
// whichever lets go first. The mutex guards the queue, the timers and finished; attached is atomic
// because the main thread and the task both read it.
struct TTaskShared {
  std::shared_ptr<IMainLoop> loop;
  std::map<std::string, TTaskControl::TParam> params;  // fixed once the task runs
  TTaskControl::THandler handler;                      // main thread only
  std::atomic<bool> attached{true};
  std::stop_token token;  // set by the task's thread when it begins

  std::mutex mutex;
  std::condition_variable_any wake;
  std::deque<TTaskMessage> fromOwner;
  std::map<int, TTaskTimer> timers;
  bool finished = false;
};

namespace {

// Serves the task's timers until none is armed or the task is cancelled.
void ServeTimers(TParallelBase& worker, TTaskShared& shared, const std::stop_token& token) {
  while (true) {
    std::unique_lock lock(shared.mutex);
    // An empty timer table ends the task: after Start clears timer 1, a task that armed no timer
    // of its own lets its thread finish.
    if (token.stop_requested() || shared.timers.empty()) return;
    // With equal due times the lowest timer id comes first, since min_element keeps the first in
    // map order.
    auto next = std::min_element(shared.timers.begin(), shared.timers.end(),
                                 [](auto& a, auto& b) { return a.second.due < b.second.due; });
    if (std::chrono::steady_clock::now() < next->second.due) {
      auto due = next->second.due;
      // The predicate never holds, so the wait ends only at the due time or on cancellation; the
      // loop then looks for the soonest timer again.
      shared.wake.wait_until(lock, token, due, [] { return false; });
      continue;
    }
    // The next due time counts from the previous one, not from now: a 100 ms timer whose handler
    // ran 350 ms late fires three more times in a row, if those handlers are quick, before it is
    // back on schedule.
    next->second.due += next->second.interval;
    int messageId = next->second.messageId;
    // Unlocked before the handler so that it may call SetTimer, ClearTimer or TakeOwnerMessage,
    // which lock the same mutex.
    lock.unlock();
    worker.HandleTimerMessage(messageId);
  }
}

}  // namespace

// ---- TParallelBase ----

JsonValue TaskReportJson(const TTaskReport& report) {
  JsonValue json = JsonValue::object();
  json["status"] = report.status;
  json["error"] = report.error;
  // Data members are written after status and error, so a data key of the same name replaces them.
  if (report.data.is_object())
    for (const auto& [name, value] : report.data.items())
      json[name] = value;
  return json;
}

TParallelBase::TParallelBase(const TCouchFactory& couchFactory)
    : FCouch(NewCouchFrom(couchFactory)) {}

TParallelBase::~TParallelBase() = default;

bool TParallelBase::Initialize() {
  // Start therefore runs on the task's thread from ServeTimers, only after Initialize has returned
  // true.
  SetTimer(1, std::chrono::milliseconds(300), kTaskMsgStart);
  return true;
}

void TParallelBase::Start() {
  ClearTimer(1);
}

void TParallelBase::HandleTimerMessage(int messageId) {
  if (messageId == kTaskMsgStart) Start();
}

void TParallelBase::SetStatus(const std::string& statusId) {
  // Once an error is set, statuses are dropped until ClearError.
  if (!NoErrors()) return;
  report_.status = statusId;
  ReportStatus();
}

void TParallelBase::SetError(const std::string& errorId) {
  report_.error = true;
  report_.status = errorId;
  ReportStatus();
}

bool TParallelBase::NoErrors() const {
  return !report_.error;
}

void TParallelBase::ClearError() {
  report_.error = false;
}

void TParallelBase::SetData(const std::string& key, const JsonValue& data) {
  report_.data[key] = data;
}

void TParallelBase::RemoveData(const std::string& key) {
  RemoveMember(report_.data, key);
}

void TParallelBase::ReportStatus() {
  if (!Attached()) return;
  auto shared = shared_;
  // The report is copied now, so later changes reach the owner only with the next report. attached
  // is checked again when the main loop runs the call, so reports still queued at Terminate are
  // dropped.
  shared->loop->Post([shared, report = report_] {
    if (shared->attached && shared->handler) shared->handler(report);
  });
}

bool TParallelBase::Cancelled() const {
  // Until the thread stores its token this reads a default token, which never reports a stop.
  return shared_->token.stop_requested();
}

std::stop_token TParallelBase::StopToken() const {
  return shared_->token;
}

bool TParallelBase::Attached() const {
  return shared_ && shared_->attached;
}

bool TParallelBase::Sleep(std::chrono::milliseconds duration) {
  std::unique_lock lock(shared_->mutex);
  // Only cancellation or the end of the duration ends the sleep, since the predicate never holds.
  shared_->wake.wait_for(lock, shared_->token, duration, [] { return false; });
  return !shared_->token.stop_requested();
}

bool TParallelBase::HasParam(const std::string& name) const {
  return shared_->params.contains(name);
}

std::string TParallelBase::ParamText(const std::string& name) const {
  auto it = shared_->params.find(name);
  if (it == shared_->params.end()) return {};
  if (auto* text = std::get_if<std::string>(&it->second)) return *text;
  // Integer parameters come back as decimal text.
  return std::to_string(std::get<std::int64_t>(it->second));
}

std::int64_t TParallelBase::ParamInteger(const std::string& name) const {
  auto it = shared_->params.find(name);
  if (it == shared_->params.end()) throw std::invalid_argument("Parameter " + name + " missing");
  if (auto* value = std::get_if<std::int64_t>(&it->second)) return *value;
  const std::string& text = std::get<std::string>(it->second);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12x", "" and "+5" throw, while "-5" gives -5.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw std::invalid_argument("Parameter " + name + " is not an integer: " + text);
  return value;
}

std::optional<TTaskMessage> TParallelBase::TakeOwnerMessage() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->fromOwner.empty()) return std::nullopt;
  TTaskMessage message = std::move(shared_->fromOwner.front());
  shared_->fromOwner.pop_front();
  return message;
}

void TParallelBase::SetTimer(int timerId, std::chrono::milliseconds interval, int messageId) {
  std::lock_guard lock(shared_->mutex);
  shared_->timers[timerId] = {interval, messageId, std::chrono::steady_clock::now() + interval};
  shared_->wake.notify_all();
}

void TParallelBase::ClearTimer(int timerId) {
  std::lock_guard lock(shared_->mutex);
  shared_->timers.erase(timerId);
}

// ---- TTaskControl ----

TTaskControl::TTaskControl(std::shared_ptr<TParallelBase> worker, std::shared_ptr<IMainLoop> loop)
    : worker_(std::move(worker)), shared_(std::make_shared<TTaskShared>()) {
  shared_->loop = std::move(loop);
  // The worker reaches the shared state only through this assignment, so its runner facilities
  // need a control to exist for it.
  worker_->shared_ = shared_;
}

TTaskControl::~TTaskControl() {
  Terminate(std::chrono::milliseconds(0));
}

void TTaskControl::SetParameter(const std::string& name, std::string value) {
  shared_->params[name] = std::move(value);
}

void TTaskControl::SetParameter(const std::string& name, std::int64_t value) {
  shared_->params[name] = value;
}

void TTaskControl::OnMessage(THandler handler) {
  shared_->handler = std::move(handler);
}

void TTaskControl::Run() {
  // A later call does nothing, even after the thread finished, since the thread stays joinable
  // until Terminate joins it.
  if (thread_.joinable()) return;
  // The thread keeps the worker and the shared state alive: a task let go by Terminate ends on
  // its own.
  thread_ = std::jthread([worker = worker_, shared = shared_](const std::stop_token& token) {
    // Stored before Initialize, so Cancelled, StopToken and Sleep see this thread's stop state.
    shared->token = token;
    try {
      if (worker->Initialize()) ServeTimers(*worker, *shared, token);
    } catch (const std::exception& e) {
      DebugOutput(std::string("Task ended by an error: ") + e.what());
    }
    // Set whether the task returned or threw; Terminate waits on exactly this flag.
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->wake.notify_all();
  });
}

void TTaskControl::CancelToken() {
  thread_.request_stop();
}

bool TTaskControl::Terminate(std::chrono::milliseconds maxWait) {
  // Cleared first, so no report reaches the owner from now on, even if the thread keeps running.
  shared_->attached = false;
  if (!thread_.joinable()) return true;
  thread_.request_stop();
  bool ended;
  {
    std::unique_lock lock(shared_->mutex);
    // With the destructor's zero wait this only checks finished, without blocking.
    ended = shared_->wake.wait_for(lock, maxWait, [this] { return shared_->finished; });
  }
  if (ended)
    thread_.join();
  else
    thread_.detach();
  return ended;
}

void TTaskControl::PostToTask(int messageId, std::string data) {
  std::lock_guard lock(shared_->mutex);
  shared_->fromOwner.push_back({messageId, std::move(data)});
  shared_->wake.notify_all();
}

bool TTaskControl::Finished() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->finished;
}

}  // namespace qx
