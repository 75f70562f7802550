#include "page/console_log.h"

#include <cstdio>
#include <ctime>

namespace qx {

TLogSaveTrhottler::TLogSaveTrhottler(IMainLoop& loop, std::string fileLocation,
                                     std::chrono::milliseconds customTimerInterval)
    : fileLocation_(std::move(fileLocation)),
      recursiveTimer_(loop.NewTimer(customTimerInterval, [this] { Tick(); })) {}

void TLogSaveTrhottler::WriteLogEntry(const std::string& messageText) {
  currentItems_.push_back(messageText);
  // Enabling an enabled timer leaves its rhythm alone.
  if (!recursiveTimer_->Enabled()) recursiveTimer_->Start();
}

void TLogSaveTrhottler::Tick() {
  if (!currentItems_.empty()) {
    const std::string entry = std::move(currentItems_.front());
    currentItems_.pop_front();
    if (std::FILE* file = std::fopen(fileLocation_.c_str(), "ab")) {
      std::fwrite(entry.data(), 1, entry.size(), file);
      std::fputc('\r', file);
      std::fclose(file);  // a failed write or close loses this entry only
    }
  }
  if (currentItems_.empty()) recursiveTimer_->Stop();
}

std::string ConsoleLogEntry(const std::string& messageText,
                            std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(at);
  const auto millis = duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ: ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis < 0 ? millis + 1000 : millis));
  return stamp + messageText;
}

}  // namespace qx
