#pragma once
// Folder watching. TScanFetch (main thread) runs two tasks of class TParallelScanFetch: one for
// the folders the user configured (a complete file is taken into the pending folder, kept as a
// log copy, converted and reported; it leaves the pending folder once the application has stored
// it) and one for the three log folders of the X-Rite systems (only a trigger: a scan has started
// or finished). Reports reach the application's callback on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/documents.h"  // TScanFetchEntry
#include "records/record.h"
#include "runtime/debug_output.h"
#include "tasks/operator_notice.h"
#include "tasks/parallel_base.h"
#include "tasks/pending_scans.h"

namespace qx {

class TFolderEvents;

inline constexpr const char* kScanTypeTrigger = "ITX Scan Trigger";

// One watched folder; also the element of the configuration's "folders" array.
// A watcher task's reports: a trigger file seen ("scan-detected", also the "_id" of what the
// application then receives) and, from earlier watchers, a converted document (data "file").
inline constexpr const char* kScanStatusDetected = "scan-detected";
inline constexpr const char* kScanStatusFile = "file";

// The measurement import as the watcher uses it (one instance per task, used on its thread).
class IScanConverter {
 public:
  virtual ~IScanConverter() = default;
  virtual std::string DetectScanType(std::string_view text) = 0;
  virtual JsonValue ConvertScanText(std::string_view text, std::string_view scanType,
                                    ICouchDB& client, const TConsoleLine& consoleLog) = 0;
};
using TScanConverterFactory = std::function<std::unique_ptr<IScanConverter>()>;

// Delivers a converted scan to the application, together with its pending entry.
using TScanDelivery = std::function<void(JsonValue report, std::shared_ptr<TPendingClaim> scan)>;

class TParallelScanFetch final : public TParallelBase {
 public:
  // Start parameters: "Delay" (ms, integer), "LogFolder" (optional); the folders are set before
  // Run. Without `pending` the task only serves trigger folders.
  TParallelScanFetch(TScanConverterFactory converterFactory, TConsoleLine consoleLog,
                     const TCouchFactory& couchFactory = {},
                     std::shared_ptr<TPendingScans> pending = nullptr,
                     TScanDelivery deliver = nullptr, TNoticeSink notices = nullptr);
  // Before Run: the folders to watch.
  void SetFolders(std::vector<TScanFetchEntry> folders) { FFolders = std::move(folders); }
  void Start() override;

 private:
  struct TCandidate;
  void WatchLoop();
  void PollTriggerFolders();
  void TakeCompleteFiles(TFolderEvents& events);
  bool TakeFile(const std::filesystem::path& path, const TScanFetchEntry& folder,
                std::uintmax_t size);
  void SetAside(const std::filesystem::path& path, const std::string& kind,
                const std::string& reason);
  void SetAside(TPendingClaim& claim, const std::string& reason);
  // Converts and delivers the oldest pending scan not handed out yet; false when there was none
  // to take now.
  bool HandleOldestPending();
  void HandleTrigger(const TCandidate& file, bool logsSeen);
  bool Attempt(const std::function<void()>& step);
  void Report(const std::string& status);
  void Console(const std::string& line) const;
  bool Notify(const std::string& key, const std::string& text);

  std::int64_t FDelay = 3000;
  std::vector<TScanFetchEntry> FFolders;
  std::string FLogFolder;
  std::unique_ptr<IScanConverter> FConvertor;
  std::string FSentTimestamp;
  std::int64_t FActiveTriggerSize = 100000000;
  std::string lastNameExact;
  TScanConverterFactory converterFactory_;
  TConsoleLine consoleLog_;
  std::shared_ptr<TPendingScans> pending_;
  TScanDelivery deliver_;
  std::map<std::string, std::string> sourceOf_;  // pending entry name -> path it was taken from
  std::set<std::filesystem::path> emptySeen_;    // empty files already said to be left alone
  std::set<std::filesystem::path> retrying_;     // not taken for a lasting reason, already said
  std::set<std::string> noLogCopy_;              // pending entries without a complete log copy
  std::chrono::milliseconds retryWait_{0};       // after the database could not be reached
  std::uintmax_t maxScanBytes_ = 0;
  TNoticeSink notices_;
  std::map<std::string, std::string> noticed_;  // per notice key, the text last given
};

// The largest scan file taken: QXCOCKPIT_MAX_SCAN_MB whole megabytes (MiB), 64 when unset. A
// value that is not a whole number above 0 gives the default, said on the console. Larger files
// are set aside unread.
std::uintmax_t MaxScanBytes(const TConsoleLine& consoleLog);

class IScanFetch {
 public:
  virtual ~IScanFetch() = default;
  // Replaces both tasks: the configured folders (files taken over, log copies in logFolder) and
  // the trigger folders.
  virtual void StartFolderWatch(const std::vector<TScanFetchEntry>& folders,
                                const std::string& logFolder) = 0;
};

class TScanFetch final : public IScanFetch {
 public:
  // `scan` is the taken file a converted document comes from (null for errors and triggers):
  // call Done() once its measurement is stored, or can never be; a scan whose claim ends without
  // Done() is offered again (after a failure, or at the next start when the program ends first).
  using TCallback =
      std::function<void(const JsonValue& report, std::shared_ptr<TPendingClaim> scan)>;
  struct TOptions {
    TScanConverterFactory converterFactory;  // required
    TConsoleLine consoleLog;
    TCouchFactory couchFactory;  // default: the configured server
    TNoticeSink notices;         // conditions the operator must see (any thread)
  };

  TScanFetch(std::int64_t delayMs, TCallback callback, std::shared_ptr<IMainLoop> loop,
             TOptions options);
  // Signals both tasks to stop (no wait).
  ~TScanFetch() override;
  TScanFetch(const TScanFetch&) = delete;
  TScanFetch& operator=(const TScanFetch&) = delete;

  void StartFolderWatch(const std::vector<TScanFetchEntry>& folders,
                        const std::string& logFolder) override;

  // The three X-Rite log folders under PROGRAMDATA, in order.
  static std::vector<TScanFetchEntry> TriggerFolders();
  // Where taken files wait until they are stored: "pending" in the cockpit's log folder.
  static std::string PendingFolder();

 private:
  std::unique_ptr<TTaskControl> StartTask(const std::vector<TScanFetchEntry>& folders,
                                          const std::string* logFolder);
  void HandleTaskMessage(const TTaskReport& report);

  struct TSink;
  TCallback FCallback;
  std::int64_t FDelay;
  std::shared_ptr<TPendingScans> pending_;
  std::shared_ptr<TSink> sink_;
  std::unique_ptr<TTaskControl> FTaskWatcher;
  std::unique_ptr<TTaskControl> FTaskScanDetect;
  std::shared_ptr<IMainLoop> loop_;
  TOptions options_;
};

// What the application's callback receives for one report of a watcher task: {"error": ...} for
// an error, the document in the data "file" for "file", {"_id":"scan-detected"} for a trigger,
// the whole report as JSON otherwise.
JsonValue ScanFetchReport(const TTaskReport& report, const TConsoleLine& consoleLog);

}  // namespace qx
