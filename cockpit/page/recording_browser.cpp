#include "page/recording_browser.h"

namespace qx {

TRecordingBrowser::TRecordingBrowser(std::shared_ptr<IMainLoop> loop)
    : TBrowserBase(std::move(loop)) {}

std::vector<JsonValue> TRecordingBrowser::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<std::string> TRecordingBrowser::ConsoleLines() const {
  std::lock_guard lock(mutex_);
  return consoleLines_;
}

std::vector<std::string> TRecordingBrowser::OpenedURLs() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

void TRecordingBrowser::ClearRecords() {
  std::lock_guard lock(mutex_);
  messages_.clear();
  consoleLines_.clear();
  urls_.clear();
}

void TRecordingBrowser::SetConsoleReady(bool ready) {
  {
    std::lock_guard lock(mutex_);
    consoleReady_ = ready;
  }
  if (ready) FlushConsoleQueue();
}

void TRecordingBrowser::CallFromPage(const std::string& name, const std::string& p1,
                                     const std::string& p2) {
  DeliverPageCall(name, p1, p2);
}

void TRecordingBrowser::OpenURL(const std::string& url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(url);
}

void TRecordingBrowser::PostMessageText(const std::string& jsonText) {
  std::lock_guard lock(mutex_);
  messages_.push_back(ParseJson(jsonText));
}

bool TRecordingBrowser::ConsoleReady() const {
  std::lock_guard lock(mutex_);
  return consoleReady_;
}

void TRecordingBrowser::WriteConsoleLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  consoleLines_.push_back(text);
}

}  // namespace qx
