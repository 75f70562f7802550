#include "tasks/scan_fetch.h"

#include <algorithm>
#include <optional>
#include <stop_token>
#include <thread>

#include "couchdb/couch_errors.h"
#include "tasks/folder_events.h"
#include "tasks/platform_paths.h"
#include "text/helpers.h"

namespace qx {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// The files a watched folder is looked at for (trigger folders fire on .csv files too).
const std::vector<std::string> kScanExtensions{".svf", ".tvf", ".tdf", ".xml", ".log"};

DateTime ToDateTime(fs::file_time_type t) {
  return std::chrono::time_point_cast<DateTime::duration>(std::chrono::file_clock::to_sys(t));
}

// What a look at a file sees; a file that cannot be looked at counts as unchanged, so that the
// copy step reports it.
struct TLook {
  std::uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const TLook&) const = default;
};

TLook LookAt(const fs::path& path) {
  std::error_code ec;
  TLook look;
  look.size = fs::file_size(path, ec);
  if (ec) look.size = 0;
  look.time = fs::last_write_time(path, ec);
  if (ec) look.time = {};
  return look;
}

}  // namespace

struct TParallelScanFetch::TCandidate {
  fs::path path;
  DateTime time{};
  std::int64_t size = 0;
};

TParallelScanFetch::TParallelScanFetch(TScanConverterFactory converterFactory,
                                       TConsoleLine consoleLog, const TCouchFactory& couchFactory,
                                       std::shared_ptr<TPendingScans> pending,
                                       TScanDelivery deliver)
    : TParallelBase(couchFactory),
      converterFactory_(std::move(converterFactory)),
      consoleLog_(std::move(consoleLog)),
      pending_(std::move(pending)),
      deliver_(std::move(deliver)) {}

void TParallelScanFetch::Console(const std::string& line) const {
  if (consoleLog_) consoleLog_(line);
}

void TParallelScanFetch::Report(const std::string& status) {
  ClearError();
  SetStatus(status);
}

void TParallelScanFetch::Start() {
  TParallelBase::Start();
  try {
    FConvertor = converterFactory_ ? converterFactory_() : nullptr;
    FDelay = ParamInteger("Delay");
    FLogFolder = ParamText("LogFolder");
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }
  FSentTimestamp = NowText();
  FActiveTriggerSize = 100000000;
  lastNameExact.clear();
  WatchLoop();
  std::this_thread::sleep_for(milliseconds(51));
}

// Every FDelay ms a full pass: trigger folders, every configured folder (watched again when it
// is back), files lying there since before the start. In between, a file closed after writing
// or moved into a watched folder is taken at once, and each stored scan lets the next pending
// one go.
void TParallelScanFetch::WatchLoop() {
  auto events = std::make_shared<TFolderEvents>();
  std::stop_callback wakeOnStop(StopToken(), [events] { events->WakeUp(); });
  if (pending_) pending_->SetWakeUp([events] { events->WakeUp(); });
  const milliseconds pass{std::max<std::int64_t>(FDelay, 1)};
  auto nextPass = std::chrono::steady_clock::now();
  bool fileClosed = false;
  while (!Cancelled() && Attached()) {
    try {
      const auto now = std::chrono::steady_clock::now();
      if (now >= nextPass) {
        nextPass = now + pass;
        PollTriggerFolders();
        if (pending_) TakeCompleteFiles(*events);
      } else if (fileClosed && pending_) {
        TakeCompleteFiles(*events);
      }
      if (pending_ && !Cancelled()) HandleOldestPending();
    } catch (const std::exception& e) {
      if (!Cancelled()) SetError(e.what());
    }
    if (Cancelled() || !Attached()) break;
    auto wait =
        std::chrono::duration_cast<milliseconds>(nextPass - std::chrono::steady_clock::now());
    if (retryWait_ > milliseconds(0)) {
      // The database could not be reached: the scan waits, new files are still taken.
      if (!Sleep(std::min(retryWait_, std::max(wait, milliseconds(0))))) break;
      fileClosed = false;
      continue;
    }
    fileClosed = events->Wait(std::max(wait, milliseconds(0)));
  }
}

void TParallelScanFetch::PollTriggerFolders() {
  for (const TScanFetchEntry& folder : FFolders) {
    if (folder.ScanType != kScanTypeTrigger) continue;
    fs::path dir(folder.FolderPath);
    std::error_code ec;
    if (folder.FolderPath.empty() || !fs::is_directory(dir, ec)) continue;
    DebugOutput(NowText() + ": checking folder" + folder.FolderPath);

    bool found = false, logsSeen = false;
    TCandidate file;
    std::optional<DateTime> newestLogTime;
    std::string newestLogName;
    try {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::error_code entryError;
        if (entry.is_directory(entryError)) continue;
        std::string ext = LowerAscii(entry.path().extension().string());
        if (!IsOneOf(ext, kScanExtensions) && ext != ".csv") continue;
        file.path = entry.path();
        found = true;
        TLook look = LookAt(entry.path());
        file.time = ToDateTime(look.time);
        file.size = static_cast<std::int64_t>(look.size);
        if (ext != ".log") break;
        logsSeen = true;
        found = false;
        if (!newestLogTime || file.time > *newestLogTime) {
          newestLogTime = file.time;
          newestLogName = entry.path().filename().string();
        }
      }
    } catch (const std::exception& e) {
      SetError(std::string("Error finding file: ") + e.what());
    }
    if (logsSeen && newestLogTime && newestLogName != lastNameExact) {
      found = true;
      lastNameExact = newestLogName;
    }
    if (!found) continue;
    HandleTrigger(file, logsSeen);
    return;
  }
}

void TParallelScanFetch::HandleTrigger(const TCandidate& file, bool logsSeen) {
  try {
    auto fileSecond = std::chrono::floor<std::chrono::seconds>(file.time);
    if (!logsSeen && !(fileSecond > ReadXmlTime(FSentTimestamp))) return;
    FSentTimestamp = DateTimeText(file.time);
    if (logsSeen || file.size < FActiveTriggerSize) {
      Report(kScanStatusDetected);
      Console(NowText() + ": scan detected: " + file.path.string());
    }
    FActiveTriggerSize = file.size;
  } catch (const std::exception& e) {
    Console(std::string("Exception handling scan-trigger: ") + e.what());
  }
}

// A file is taken when it is complete: no program holds it open (as far as the kernel tells),
// it has content, and two looks 500 ms apart see the same size and modification time (files
// written over a network share, or by a slow instrument, grow for a while). An empty file is
// left where it is until it has content.
void TParallelScanFetch::TakeCompleteFiles(TFolderEvents& events) {
  struct TSeen {
    fs::path path;
    TLook look;
    const TScanFetchEntry* folder;
  };
  events.Drain();
  std::vector<TSeen> seen;
  for (const TScanFetchEntry& folder : FFolders) {
    if (folder.ScanType == kScanTypeTrigger || folder.FolderPath.empty()) continue;
    const fs::path dir(folder.FolderPath);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) continue;
    events.Watch(dir);
    try {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::error_code entryError;
        if (entry.is_directory(entryError)) continue;
        if (!IsOneOf(LowerAscii(entry.path().extension().string()), kScanExtensions)) continue;
        if (events.HeldOpen(entry.path())) continue;
        seen.push_back({entry.path(), LookAt(entry.path()), &folder});
      }
    } catch (const std::exception& e) {
      SetError(std::string("Error finding file: ") + e.what());
    }
  }
  if (seen.empty()) return;
  if (!Sleep(milliseconds(500))) return;
  events.Drain();
  // Taken in the order they were written.
  std::stable_sort(seen.begin(), seen.end(), [](const TSeen& a, const TSeen& b) {
    return a.look.time != b.look.time ? a.look.time < b.look.time : a.path < b.path;
  });
  for (const TSeen& file : seen) {
    if (Cancelled()) return;
    if (events.HeldOpen(file.path) || !(LookAt(file.path) == file.look)) {
      DebugOutput(NowText() + ": still being written: " + file.path.string());
      continue;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file.path, ec))) continue;  // gone meanwhile
    if (file.look.size == 0 && fs::exists(file.path, ec)) {
      if (emptySeen_.insert(file.path).second)
        Console(NowText() +
                ": empty file left in the folder until it has content: " + file.path.string());
      continue;
    }
    emptySeen_.erase(file.path);
    TakeFile(file.path, *file.folder);
  }
}

// Up to three attempts, with waits of 1, 2 and 3 s after the failures.
bool TParallelScanFetch::Attempt(const std::function<void()>& step) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    try {
      step();
      return true;
    } catch (const std::exception& e) {
      DebugOutput(std::string("Attempt failed: ") + e.what());
      if (!Sleep(milliseconds(1000 * attempt))) return false;
    }
  }
  return false;
}

// The file moves into the pending folder first; only then is anything else done with it.
void TParallelScanFetch::TakeFile(const fs::path& path, const TScanFetchEntry& folder) {
  const std::string source = path.string();
  Console(NowText() + ": working with detected file: " + source);
  std::string ext = LowerAscii(path.extension().string());
  const bool targets = folder.ScanType == "TDF" || ext == ".tdf";
  fs::path entry;
  if (!Attempt([&] { entry = pending_->Take(path, targets ? "tdf" : "scan"); })) {
    if (Cancelled()) return;  // stopped during the waits: the next task takes the file
    Console(NowText() + ": error accessing file on disk: " + source);
    SetError("Error reading file " + source);
    return;  // the source stays; the next pass tries again
  }
  sourceOf_[entry.filename().string()] = source;
  const std::string logName =
      LogFileName(FLogFolder, path.stem().string(), path.extension().string());
  try {
    if (!FLogFolder.empty()) {
      fs::create_directories(FLogFolder);
      fs::copy_file(entry, logName, fs::copy_options::overwrite_existing);
    }
    Console(NowText() + ": source file deleted, saved to log: " + logName);
  } catch (const std::exception& e) {
    // The scan is safe in the pending folder: it is still converted and stored.
    SetError("Error processing file " + source + ": " + e.what());
  }
}

// The oldest pending scan, converted and handed to the application; the next one goes when the
// application is done with it. While the database cannot be reached, the scan waits.
void TParallelScanFetch::HandleOldestPending() {
  std::shared_ptr<TPendingClaim> claim = pending_->ClaimOldest();
  if (!claim) return;
  const std::string name = claim->Entry().filename().string();
  auto known = sourceOf_.find(name);
  const std::string source = known != sourceOf_.end() ? known->second : claim->Entry().string();
  std::string text;
  try {
    text = ReadTextFile(claim->Entry().string());
  } catch (const std::exception& e) {
    SetError("Error reading file " + source);
    return;
  }
  try {
    std::string scanType;
    if (claim->Kind() == "tdf") {
      scanType = "TDF";
      Report(kScanStatusDetected);
    } else {
      scanType = FConvertor ? FConvertor->DetectScanType(text) : "";
    }
    JsonValue result = NewObject();
    try {
      if (FConvertor) result = FConvertor->ConvertScanText(text, scanType, *FCouch, consoleLog_);
    } catch (const ECouchError_ServerOff&) {
      throw;
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("Error processing into measurement: ") + e.what());
    }
    retryWait_ = milliseconds(0);
    Console(NowText() + ": done processing file");
    sourceOf_.erase(name);
    if (deliver_) deliver_(std::move(result), std::move(claim));
  } catch (const ECouchError_ServerOff& e) {
    if (retryWait_ == milliseconds(0))
      Console(NowText() + ": the database cannot be reached; the scan waits in " +
              pending_->Folder().string() + ": " + claim->OriginalName());
    retryWait_ = std::clamp(retryWait_ * 2, milliseconds(1000), milliseconds(8000));
  } catch (const std::exception& e) {
    SetError("Error processing file " + source + ": " + e.what());
    sourceOf_.erase(name);
    claim->Done();  // its text is in the log copy; it cannot become a measurement
  }
}

// ---- TScanFetch ----

// Converted scans reach the application through the watcher object, not through the task that
// converted them: a task replaced while it converts still delivers its scan.
struct TScanFetch::TSink {
  bool alive = true;  // main thread only
  TCallback callback;
  TConsoleLine consoleLog;
};

TScanFetch::TScanFetch(std::int64_t delayMs, TCallback callback, std::shared_ptr<IMainLoop> loop,
                       TOptions options)
    : FCallback(std::move(callback)),
      FDelay(delayMs),
      pending_(std::make_shared<TPendingScans>(PendingFolder())),
      sink_(std::make_shared<TSink>()),
      loop_(std::move(loop)),
      options_(std::move(options)) {
  sink_->callback = FCallback;
  sink_->consoleLog = options_.consoleLog;
}

TScanFetch::~TScanFetch() {
  sink_->alive = false;  // what is still on its way stays pending for the next start
  if (FTaskWatcher) FTaskWatcher->CancelToken();
  if (FTaskScanDetect) FTaskScanDetect->CancelToken();
}

std::vector<TScanFetchEntry> TScanFetch::TriggerFolders() {
  std::string base = ProgramDataFolder();
  return {
      {base + "/X-Rite/eXact InkKeyControl/LogFiles/", kScanTypeTrigger, false},
      {base + "/X-Rite/IntelliTrax/LogFiles/", kScanTypeTrigger, false},
      {base + "/X-Rite/IntelliTrax/LogFiles/LOGGING_OFF-CURRENT_JOB/", kScanTypeTrigger, false}};
}

std::string TScanFetch::PendingFolder() {
  return CockpitLogFolder() + "/pending";
}

std::unique_ptr<TTaskControl> TScanFetch::StartTask(const std::vector<TScanFetchEntry>& folders,
                                                    const std::string* logFolder) {
  TScanDelivery deliver;
  if (logFolder) {
    deliver = [loop = loop_, sink = sink_](JsonValue report, std::shared_ptr<TPendingClaim> scan) {
      loop->Post([sink, report = std::move(report), scan = std::move(scan)] {
        if (!sink->alive) return;
        if (sink->consoleLog) sink->consoleLog("File detected");
        if (sink->callback) sink->callback(report, scan);
      });
    };
  }
  auto worker = std::make_shared<TParallelScanFetch>(
      options_.converterFactory, options_.consoleLog, options_.couchFactory,
      logFolder ? pending_ : nullptr, std::move(deliver));
  worker->SetFolders(folders);
  auto control = std::make_unique<TTaskControl>(worker, loop_);
  control->SetParameter("Delay", FDelay);
  if (logFolder) control->SetParameter("LogFolder", *logFolder);
  control->OnMessage([this](const TTaskReport& r) { HandleTaskMessage(r); });
  control->Run();
  return control;
}

void TScanFetch::StartFolderWatch(const std::vector<TScanFetchEntry>& folders,
                                  const std::string& logFolder) {
  // A replaced task ends at its next check; a scan it is converting still arrives.
  if (FTaskWatcher) FTaskWatcher->CancelToken();
  FTaskWatcher = StartTask(folders, &logFolder);
  if (FTaskScanDetect) FTaskScanDetect->CancelToken();
  FTaskScanDetect = StartTask(TriggerFolders(), nullptr);
}

void TScanFetch::HandleTaskMessage(const TTaskReport& report) {
  if (FCallback) FCallback(ScanFetchReport(report, options_.consoleLog), nullptr);
}

JsonValue ScanFetchReport(const TTaskReport& report, const TConsoleLine& consoleLog) {
  auto console = [&](const std::string& line) {
    if (consoleLog) consoleLog(line);
  };
  JsonValue result = NewObject();
  if (report.error) {
    result["error"] = report.status;
    return result;
  }
  if (report.status == kScanStatusFile) {
    console("File detected");
    const JsonValue* file = FindMember(report.data, "file");
    return file ? *file : result;
  }
  if (report.status == kScanStatusDetected) {
    console("Scan-detected");
    result["_id"] = kScanStatusDetected;
    return result;
  }
  JsonValue whole = TaskReportJson(report);
  console("Else detected " + PrintJson(whole));
  return whole;
}

}  // namespace qx
