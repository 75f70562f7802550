#include "page/browser.h"

#include <filesystem>
#include <iostream>

#include "page/console_log.h"

namespace qx {

namespace {
// At most one console-log entry is written per interval (TLogSaveTrhottler).
constexpr std::chrono::milliseconds kConsoleLogInterval{500};
}  // namespace

TBrowserBase::TBrowserBase(std::shared_ptr<IMainLoop> loop)
    : loop_(std::move(loop)), pageCalls_(loop_) {}

TBrowserBase::~TBrowserBase() = default;

void TBrowserBase::CommitState(const std::string& commitName, const JsonValue& payload) {
  JsonValue message = JsonValue::object();
  if (payload.is_object()) {
    message = payload;
    RemoveMember(message, "_commit");  // the commit name comes last
    message["_commit"] = commitName;
  } else {
    message["_commit"] = commitName;
    message["_value"] = payload;
  }
  PostMessageText(PrintJson(message));
}

void TBrowserBase::CommitState(const std::string& commitName, const std::string& payload) {
  JsonValue message = JsonValue::object();
  message["_commit"] = commitName;
  message["_value"] = payload;
  PostMessageText(PrintJson(message));
}

void TBrowserBase::CommitState(const std::string& commitName) {
  JsonValue message = JsonValue::object();
  message["_commit"] = commitName;
  PostMessageText(PrintJson(message));
}

void TBrowserBase::BroadcastEvent(const std::string& eventName, const std::string& payload) {
  JsonValue message = JsonValue::object();
  message["_event"] = eventName;
  message["_value"] = payload;
  PostMessageText(PrintJson(message));
}

void TBrowserBase::BroadcastEvent(const std::string& eventName, const JsonValue& payload) {
  JsonValue message = JsonValue::object();
  message["_event"] = eventName;
  message["_value"] = payload;
  PostMessageText(PrintJson(message));
}

void TBrowserBase::Broadcast(const std::string& messageId) {
  BroadcastEvent(messageId, "");
}

void TBrowserBase::DispatchAction(const std::string& actionName, JsonValue& payload) {
  if (!payload.is_object()) payload = JsonValue::object();
  RemoveMember(payload, "_action");
  payload["_action"] = actionName;
  PostMessageText(PrintJson(payload));
}

void TBrowserBase::ConsoleLog(const std::string& messageText) {
  {
    std::lock_guard lock(consoleMutex_);
    consoleQueue_.push_back(messageText);
  }
  if (ConsoleReady()) FlushConsoleQueue();
}

void TBrowserBase::FlushConsoleQueue() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(consoleMutex_);
    lines.swap(consoleQueue_);
  }
  for (const auto& line : lines)
    WriteConsoleLine(line);
}

void TBrowserBase::DeliverPageCall(const std::string& name, const std::string& p1,
                                   const std::string& p2) {
  pageCalls_.Run([this, name, p1, p2] {
    if (!callHandler_) return;
    try {
      callHandler_(name, p1, p2);
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: page call " << name << " failed: " << e.what() << std::endl;
    }
  });
}

void TBrowserBase::SetBaseRoamingPath(const std::string& path) {
  basePath_ = path;
  const std::string file = path + "console.log";
  logger_.reset();
  std::error_code error;
  if (std::filesystem::exists(file, error))
    logger_ = std::make_unique<TLogSaveTrhottler>(*loop_, file, kConsoleLogInterval);
}

void TBrowserBase::LogConsoleEntry(const std::string& text) {
  if (logger_) logger_->WriteLogEntry(ConsoleLogEntry(text));
}

}  // namespace qx
