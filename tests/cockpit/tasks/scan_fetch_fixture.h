#pragma once
// Folder watching as the application runs it, on a fresh folder of the test: the watched folder
// "in", the log folder "log", the cockpit folder below "data"; an echo converter stands in for
// the measurement import; reports, console lines and operator notices are kept for the checks.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_loop_pump.h"
#include "tasks/scan_fetch.h"
#include "temp_folder.h"
#include "text/helpers.h"

namespace qx::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stands in for the measurement import: the type is "SVF" for a text that starts like an X-Rite
// file; the document echoes text and type; a text containing "BROKEN" fails.
class TEchoConverter : public IScanConverter {
 public:
  std::string DetectScanType(std::string_view text) override {
    return text.starts_with("[Sheet Information]") ? "SVF" : "";
  }
  JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB&,
                            const TConsoleLine&) override {
    if (text.find("BROKEN") != std::string_view::npos) throw std::runtime_error("boom");
    JsonValue doc = NewObject();
    doc["text"] = std::string(text);
    doc["type"] = std::string(scanType);
    return doc;
  }
};

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScanFetch : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(root / "in");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("PROGRAMDATA", (root / "programdata").c_str(), 1);
  }
  void TearDown() override { fetch.reset(); }

  void Watch(const std::vector<TScanFetchEntry>& folders, const std::string& logFolder,
             std::int64_t delay = 300) {
    TScanFetch::TOptions options;
    options.converterFactory = [] { return std::make_unique<TEchoConverter>(); };
    options.consoleLog = [store = console](const std::string& line) {
      std::lock_guard lock(store->mutex);
      store->lines.push_back(line);
    };
    options.couchFactory = [] { return NewCouchDB(); };
    options.notices = [store = notices](const TOperatorNotice& notice) {
      std::lock_guard lock(store->mutex);
      store->given.push_back(notice);
    };
    if (converterFactory) options.converterFactory = converterFactory;
    fetch = std::make_unique<TScanFetch>(
        delay,
        [this](const JsonValue& report, const std::shared_ptr<TPendingClaim>& scan) {
          // Stands in for the application, which handles one report at a time: what arrives
          // while a scan is held waits for it.
          if (!held.empty()) {
            waiting.emplace_back(report, scan);
            return;
          }
          Handle(report, scan);
        },
        pump.Loop(), options);
    fetch->StartFolderWatch(folders, logFolder);
  }
  // A report handled as the application does: a superseded scan is let go unhandled, a scan is
  // stored at once unless the test holds the scans.
  void Handle(const JsonValue& report, const std::shared_ptr<TPendingClaim>& scan) {
    if (scan && scan->Superseded()) return;
    reports.push_back(report);
    times.push_back(Clock::now());
    if (scan && holdScans)
      held.push_back(scan);
    else if (scan)
      scan->Done();
  }
  // The held scans let go unfinished (they could not be stored); then what waited is handled.
  void LetGoHeld() {
    held.clear();
    auto queued = std::move(waiting);
    waiting.clear();
    for (auto& [report, scan] : queued)
      Handle(report, scan);
  }
  std::vector<fs::path> Pending() {
    std::vector<fs::path> out;
    if (fs::exists(TScanFetch::PendingFolder()))
      for (auto& e : fs::directory_iterator(TScanFetch::PendingFolder()))
        out.push_back(e.path());
    return out;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (auto& f : Files())
      out.push_back(GetText(f, "text"));
    return out;
  }
  std::vector<JsonValue> Files() {
    std::vector<JsonValue> out;
    for (auto& r : reports)
      if (HasMember(r, "text")) out.push_back(r);
    return out;
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (auto& r : reports)
      if (HasMember(r, "error")) out.push_back(GetText(r, "error"));
    return out;
  }
  int Detections() {
    return static_cast<int>(std::count_if(reports.begin(), reports.end(), [](auto& r) {
      return GetText(r, "_id") == "scan-detected";
    }));
  }
  bool ConsoleHas(const std::string& part) {
    std::lock_guard lock(console->mutex);
    return std::any_of(console->lines.begin(), console->lines.end(),
                       [&](auto& l) { return l.find(part) != std::string::npos; });
  }
  // The texts given for a notice key, in order ("" when the condition ended).
  std::vector<std::string> Notices(const std::string& key) {
    std::lock_guard lock(notices->mutex);
    std::vector<std::string> out;
    for (const auto& n : notices->given)
      if (n.key == key) out.push_back(n.text);
    return out;
  }
  std::vector<fs::path> LogCopies() {
    std::vector<fs::path> out;
    if (fs::exists(root / "log"))
      for (auto& e : fs::directory_iterator(root / "log"))
        out.push_back(e.path());
    return out;
  }

  TMainLoopPump pump;
  TTempFolder temp{"qx-scanfetch"};
  const fs::path root = temp.Path();
  std::unique_ptr<TScanFetch> fetch;
  std::vector<JsonValue> reports;
  std::vector<Clock::time_point> times;
  bool holdScans = false;
  std::vector<std::shared_ptr<TPendingClaim>> held;
  std::vector<std::pair<JsonValue, std::shared_ptr<TPendingClaim>>> waiting;
  TScanConverterFactory converterFactory;
  // Console lines come from the tasks' threads, which may outlive the test briefly.
  struct TConsole {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<TConsole> console = std::make_shared<TConsole>();
  struct TNotices {
    std::mutex mutex;
    std::vector<TOperatorNotice> given;
  };
  std::shared_ptr<TNotices> notices = std::make_shared<TNotices>();
};

}  // namespace qx::test
