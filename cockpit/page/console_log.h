#pragma once
// The console-log writer: entries go into one file, at most one entry per timer tick, so a burst
// of console lines never stalls the main thread on disk writes. Used while the file
// "console.log" exists in the cockpit folder (see TBrowserBase implementations'
// SetBaseRoamingPath).

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "runtime/main_loop.h"

namespace qx {

class TLogSaveTrhottler {
 public:
  // Main thread. Appends to `fileLocation` (UTF-8, created when missing) every
  // `customTimerInterval`.
  TLogSaveTrhottler(IMainLoop& loop, std::string fileLocation,
                    std::chrono::milliseconds customTimerInterval);
  TLogSaveTrhottler(const TLogSaveTrhottler&) = delete;
  TLogSaveTrhottler& operator=(const TLogSaveTrhottler&) = delete;

  // Main thread: queues the entry and enables the timer. Pending entries are lost when the
  // writer is destroyed.
  void WriteLogEntry(const std::string& messageText);

  const std::string& FileLocation() const { return fileLocation_; }
  std::size_t PendingCount() const { return currentItems_.size(); }

 private:
  // One tick: the first pending entry plus a carriage return (no line feed) is appended; a
  // failing write drops it. The timer stops when nothing remains.
  void Tick();

  std::string fileLocation_;
  std::deque<std::string> currentItems_;
  std::unique_ptr<IMainTimer> recursiveTimer_;
};

// A page console message as one log entry: local time "yyyy-mm-ddThh:nn:ss.zzz" + "Z: " + text.
std::string ConsoleLogEntry(
    const std::string& messageText,
    std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

}  // namespace qx
