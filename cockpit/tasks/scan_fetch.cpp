#include "tasks/scan_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stop_token>
#include <thread>

#include "couchdb/couch_errors.h"
#include "runtime/platform_paths.h"
#include "tasks/durable_file.h"
#include "tasks/folder_events.h"
#include "text/dates.h"
#include "text/strings.h"
#include "text/text_files.h"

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

constexpr std::uintmax_t kMegabyte = 1024 * 1024;
constexpr std::uintmax_t kDefaultMaxScanMb = 64;

// Why a file operation failed, as far as what happens next goes.
enum class TFault {
  Passing,     // may be gone in a moment: tried again
  Disk,        // the disk written to refuses: the scan stays where it is until it does not
  Unreadable,  // the scan itself cannot be read: set aside
};

bool IsPassing(int error) {
  switch (error) {
    case ENOENT:  // gone meanwhile, or a link whose file is still to come
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
      return true;
    default:
      return false;
  }
}

// A condition of the whole device: no other file can be taken either.
bool IsDeviceWide(const std::error_code& code) {
  const int error = code.value();
  return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO;
}

TFault FaultOf(const fs::filesystem_error& e) {
  if (IsPassing(e.code().value())) return TFault::Passing;
  const auto* copy = dynamic_cast<const EFileCopy*>(&e);
  return copy && copy->Reading() ? TFault::Unreadable : TFault::Disk;
}

// What the operator reads about a folder that cannot be written to.
std::string CannotWriteText(const std::error_code& code, const fs::path& folder) {
  if (code.value() == ENOSPC || code.value() == EDQUOT)
    return "no space left on the device of " + folder.string();
  return "cannot write to " + folder.string() + " (" + code.message() + ")";
}

std::string TooLargeText(const std::string& file, std::uintmax_t size, std::uintmax_t limit) {
  return "scan file too large: " + file + " has " + std::to_string(size) + " bytes, the limit is " +
         std::to_string(limit / kMegabyte) + " MB (QXCOCKPIT_MAX_SCAN_MB)";
}

// Whether a file can be opened for reading (0, or the errno) and its size, without reading it.
struct TProbe {
  int error = 0;
  std::uintmax_t size = 0;
};

TProbe Probe(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, 0};
  TProbe probe;
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    probe.error = errno;
  else if (S_ISDIR(info.st_mode))
    probe.error = EISDIR;
  else
    probe.size = static_cast<std::uintmax_t>(info.st_size);
  ::close(fd);
  return probe;
}

}  // namespace

std::uintmax_t MaxScanBytes(const TConsoleLine& consoleLog) {
  const char* value = std::getenv("QXCOCKPIT_MAX_SCAN_MB");
  if (!value || !*value) return kDefaultMaxScanMb * kMegabyte;
  const char* end = value + std::strlen(value);
  std::uintmax_t megabytes = 0;
  const auto [rest, error] = std::from_chars(value, end, megabytes);
  if (error == std::errc() && rest == end && megabytes > 0 && megabytes <= UINTMAX_MAX / kMegabyte)
    return megabytes * kMegabyte;
  if (consoleLog)
    consoleLog(std::string("QXCOCKPIT_MAX_SCAN_MB is not a whole number of megabytes above 0: \"") +
               value + "\"; the limit is " + std::to_string(kDefaultMaxScanMb) + " MB");
  return kDefaultMaxScanMb * kMegabyte;
}

struct TParallelScanFetch::TCandidate {
  fs::path path;
  DateTime time{};
  std::int64_t size = 0;
};

TParallelScanFetch::TParallelScanFetch(TScanConverterFactory converterFactory,
                                       TConsoleLine consoleLog, const TCouchFactory& couchFactory,
                                       std::shared_ptr<TPendingScans> pending,
                                       TScanDelivery deliver, TNoticeSink notices)
    : TParallelBase(couchFactory),
      converterFactory_(std::move(converterFactory)),
      consoleLog_(std::move(consoleLog)),
      pending_(std::move(pending)),
      deliver_(std::move(deliver)),
      notices_(std::move(notices)) {}

void TParallelScanFetch::Console(const std::string& line) const {
  if (consoleLog_) consoleLog_(line);
}

// Tells the operator when a condition begins, changes or ends (empty text); true when it did.
bool TParallelScanFetch::Notify(const std::string& key, const std::string& text) {
  auto known = noticed_.find(key);
  const std::string& before = known != noticed_.end() ? known->second : std::string();
  if (before == text) return false;
  noticed_[key] = text;
  if (notices_) notices_({key, text});
  return true;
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
    if (pending_) maxScanBytes_ = MaxScanBytes(consoleLog_);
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
      // The next pending scan is converted while the application stores the one before.
      while (pending_ && !Cancelled() && HandleOldestPending()) {
      }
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
    if (!TakeFile(file.path, *file.folder, file.look.size)) return;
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

// The file moves into the pending folder first; only then is anything else done with it. False
// when the pending folder's device takes no file now: the other files wait for the next pass too.
bool TParallelScanFetch::TakeFile(const fs::path& path, const TScanFetchEntry& folder,
                                  std::uintmax_t size) {
  const std::string source = path.string();
  std::string ext = LowerAscii(path.extension().string());
  const bool targets = folder.ScanType == "TDF" || ext == ".tdf";
  const std::string kind = targets ? "tdf" : "scan";
  if (size > maxScanBytes_) {
    SetAside(path, kind, TooLargeText(source, size, maxScanBytes_));
    return true;
  }
  if (!retrying_.contains(path)) Console(NowText() + ": working with detected file: " + source);
  fs::path entry;
  std::optional<TFault> lasting;
  std::error_code lastingCode;
  const bool tried = Attempt([&] {
    try {
      entry = pending_->Take(path, kind);
    } catch (const fs::filesystem_error& e) {
      const TFault fault = FaultOf(e);
      if (fault == TFault::Passing) throw;
      lasting = fault;  // the disk or the file will not change within seconds: no waits
      lastingCode = e.code();
    }
  });
  if (!tried) {
    if (Cancelled()) return true;  // stopped during the waits: the next task takes the file
    Console(NowText() + ": error accessing file on disk: " + source);
    SetError("Error reading file " + source);
    return true;  // the source stays; the next pass tries again
  }
  if (lasting == TFault::Unreadable) {
    if (!retrying_.contains(path)) SetError("Error reading file " + source);
    SetAside(path, kind, "cannot read " + source + ": " + lastingCode.message());
    return true;
  }
  if (lasting) {
    // The source stays where it is and is taken again at the next pass.
    retrying_.insert(path);
    const bool room = lastingCode.value() == ENOSPC || lastingCode.value() == EDQUOT;
    const std::string text = CannotWriteText(lastingCode, pending_->Folder()) +
                             ": the scan stays in " + path.parent_path().string() +
                             (room ? " until there is room: " : ": ") + source;
    if (Notify("scan-disk", text)) {
      Console(NowText() + ": error accessing file on disk: " + source);
      SetError(text);
    }
    return !IsDeviceWide(lastingCode);
  }
  retrying_.erase(path);
  const std::string name = entry.filename().string();
  sourceOf_[name] = source;
  std::string logProblem;
  const std::string logName =
      LogFileName(FLogFolder, path.stem().string(), path.extension().string());
  try {
    if (!FLogFolder.empty()) {
      fs::create_directories(FLogFolder);
      CopyFileDurably(entry, logName);
    } else {
      noLogCopy_.insert(name);
    }
    Console(NowText() + ": source file deleted, saved to log: " + logName);
  } catch (const std::exception& e) {
    // The scan is safe in the pending folder: it is still converted and stored. Only a scan
    // that then cannot be converted needs its text kept elsewhere (HandleOldestPending).
    noLogCopy_.insert(name);
    const auto* failure = dynamic_cast<const fs::filesystem_error*>(&e);
    const auto* copy = dynamic_cast<const EFileCopy*>(&e);
    if (!copy || !copy->Reading()) {  // else the scan cannot be read: set aside in its turn
      SetError("Error processing file " + source + ": " + e.what());
      logProblem = (failure ? CannotWriteText(failure->code(), FLogFolder)
                            : "cannot write to " + FLogFolder + " (" + e.what() + ")") +
                   ": no log copy of " + source + " (the scan is still stored)";
    }
  }
  Notify("scan-disk", logProblem);
  return true;
}

// A file in a watched folder that can never be stored: into the failed folder, with its reason.
// Where that folder is on another device, the file stays and is tried again quietly.
void TParallelScanFetch::SetAside(const fs::path& path, const std::string& kind,
                                  const std::string& reason) {
  const std::string key = "scan-failed:" + path.filename().string();
  try {
    const fs::path aside = pending_->SetAside(path, kind, reason);
    retrying_.erase(path);
    Notify(key, reason + ": moved to " + aside.parent_path().string());
  } catch (const fs::filesystem_error& e) {
    retrying_.insert(path);
    Notify(key, reason + ": it stays in " + path.parent_path().string() +
                    " (it cannot be moved to " + pending_->FailedFolder().string() + ": " +
                    e.code().message() + ")");
  }
}

// A pending entry that can never be stored: set aside, so that the later scans go on.
void TParallelScanFetch::SetAside(TPendingClaim& claim, const std::string& reason) {
  const std::string name = claim.Entry().filename().string();
  const std::string key = "scan-failed:" + claim.OriginalName();
  try {
    const fs::path aside = pending_->SetAside(claim, reason);
    sourceOf_.erase(name);
    noLogCopy_.erase(name);
    Notify(key, reason + ": moved to " + aside.parent_path().string());
  } catch (const fs::filesystem_error& e) {
    Notify(key, reason + ": it stays in " + pending_->Folder().string() + " (" +
                    e.code().message() + ")");
  }
}

// The oldest pending scan, converted and handed to the application; the next one goes when the
// application is done with it. While the database cannot be reached, the scan waits. A scan that
// cannot be read, or is too large, is set aside unread.
bool TParallelScanFetch::HandleOldestPending() {
  std::shared_ptr<TPendingClaim> claim = pending_->ClaimOldest();
  if (!claim) return false;
  const std::string name = claim->Entry().filename().string();
  auto known = sourceOf_.find(name);
  const std::string source = known != sourceOf_.end() ? known->second : claim->Entry().string();
  const TProbe probe = Probe(claim->Entry());
  if (probe.error != 0 && IsPassing(probe.error)) {
    SetError("Error reading file " + source);
    return false;  // offered again
  }
  if (probe.size > maxScanBytes_) {
    SetAside(*claim, TooLargeText(source, probe.size, maxScanBytes_));
    return true;
  }
  std::string text;
  try {
    if (probe.error != 0) throw std::system_error(probe.error, std::generic_category());
    text = ReadTextFile(claim->Entry().string());
  } catch (const std::exception& e) {
    SetError("Error reading file " + source);
    SetAside(*claim, "cannot read " + source + ": " + e.what());
    return true;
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
    noLogCopy_.erase(name);
    if (deliver_) deliver_(std::move(result), std::move(claim));
  } catch (const ECouchError_ServerOff& e) {
    if (retryWait_ == milliseconds(0))
      Console(NowText() + ": the database cannot be reached; the scan waits in " +
              pending_->Folder().string() + ": " + claim->OriginalName());
    retryWait_ = std::clamp(retryWait_ * 2, milliseconds(1000), milliseconds(8000));
    return false;
  } catch (const std::exception& e) {
    SetError("Error processing file " + source + ": " + e.what());
    sourceOf_.erase(name);
    if (noLogCopy_.contains(name))
      SetAside(*claim,  // its text would be nowhere else
               "cannot be converted, and there is no log copy: " + source + ": " + e.what());
    else
      claim->Done();  // its text is in the log copy; it cannot become a measurement
  }
  return true;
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
      logFolder ? pending_ : nullptr, std::move(deliver), logFolder ? options_.notices : nullptr);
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
