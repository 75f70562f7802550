#pragma once
// Folder watching. TScanFetch (main thread) runs two polling tasks of class TParallelScanFetch:
// one for the folders the user configured (files are taken over: copied, kept as a log copy,
// deleted, converted and reported) and one for the three log folders of the X-Rite systems
// (only a trigger: a scan has started or finished). Reports reach the application's callback on
// the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"
#include "tasks/debug_output.h"
#include "tasks/parallel_base.h"

namespace qx {

inline constexpr const char* kScanTypeTrigger = "ITX Scan Trigger";

// One watched folder; also the element of the configuration's "folders" array.
struct TScanFetchEntry {
  std::string FolderPath;
  std::string ScanType;   // "ITX Scan Trigger", "TDF", or anything else: the content decides
  bool ScanSubfolders{};  // kept and passed on; only the folder itself is watched
};
QX_RECORD(TScanFetchEntry, QX_FIELD(FolderPath), QX_FIELD(ScanType), QX_FIELD(ScanSubfolders))

// The measurement import as the watcher uses it (one instance per task, used on its thread).
class IScanConverter {
 public:
  virtual ~IScanConverter() = default;
  virtual std::string DetectScanType(std::string_view text) = 0;
  virtual JsonValue ConvertScanText(std::string_view text, std::string_view scanType,
                                    ICouchDB& client, const TConsoleLine& consoleLog) = 0;
};
using TScanConverterFactory = std::function<std::unique_ptr<IScanConverter>()>;

class TParallelScanFetch final : public TParallelBase {
 public:
  // Start parameters: "Delay" (ms, integer), "Folders" (JSON array of TScanFetchEntry),
  // "LogFolder" (optional).
  TParallelScanFetch(TScanConverterFactory converterFactory, TConsoleLine consoleLog,
                     const TCouchFactory& couchFactory = {});
  void Start() override;

 private:
  struct TCandidate;
  void PollFolders();
  void HandleTrigger(const TCandidate& file, bool logsSeen);
  void ProcessFile(const TCandidate& file, std::string scanType);
  bool StillBeingWritten(const std::filesystem::path& path);
  bool Attempt(const std::function<void()>& step);
  void Console(const std::string& line) const;

  std::int64_t FDelay = 3000;
  JsonValue FFolders;
  std::string FLogFolder;
  std::unique_ptr<IScanConverter> FConvertor;
  std::string FSentTimestamp;
  std::int64_t FActiveTriggerSize = 100000000;
  std::string lastNameExact;
  TScanConverterFactory converterFactory_;
  TConsoleLine consoleLog_;
};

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
  using TCallback = std::function<void(const JsonValue&)>;
  struct TOptions {
    TScanConverterFactory converterFactory;  // required
    TConsoleLine consoleLog;
    TCouchFactory couchFactory;  // default: the configured server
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
  // The working copy of a file being taken over, in the cockpit's log folder.
  static std::string WorkingFile();

 private:
  std::unique_ptr<TTaskControl> StartTask(const std::vector<TScanFetchEntry>& folders,
                                          const std::string* logFolder);
  void HandleTaskMessage(const TTaskMessage& message);

  TCallback FCallback;
  std::int64_t FDelay;
  std::unique_ptr<TTaskControl> FTaskWatcher;
  std::unique_ptr<TTaskControl> FTaskScanDetect;
  std::shared_ptr<IMainLoop> loop_;
  TOptions options_;
};

// What the application's callback receives for one status text of a watcher task: {"error": ...}
// for an error (or a text that cannot be read), the converted document for "file",
// {"_id":"scan-detected"} for a trigger, the whole status otherwise.
JsonValue ScanFetchReport(const std::string& statusText, const TConsoleLine& consoleLog);

}  // namespace qx
