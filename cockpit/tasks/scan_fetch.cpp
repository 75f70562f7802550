#include "tasks/scan_fetch.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "tasks/platform_paths.h"
#include "text/helpers.h"

namespace qx {
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

DateTime ToDateTime(fs::file_time_type t) {
  return std::chrono::time_point_cast<DateTime::duration>(std::chrono::file_clock::to_sys(t));
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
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
                                       TConsoleLine consoleLog, const TCouchFactory& couchFactory)
    : TParallelBase(couchFactory),
      converterFactory_(std::move(converterFactory)),
      consoleLog_(std::move(consoleLog)) {}

void TParallelScanFetch::Console(const std::string& line) const {
  if (consoleLog_) consoleLog_(line);
}

void TParallelScanFetch::Start() {
  TParallelBase::Start();
  try {
    FConvertor = converterFactory_ ? converterFactory_() : nullptr;
    FDelay = ParamInteger("Delay");
    FFolders = ParseJson(ParamText("Folders"));
    FLogFolder = ParamText("LogFolder");
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }
  FSentTimestamp = NowText();
  FActiveTriggerSize = 100000000;
  lastNameExact.clear();
  // Files already lying in a configured folder are taken over by the first passes (one per
  // pass), so a scan written while the cockpit was closed is not lost.
  while (!Cancelled()) {
    if (!Sleep(milliseconds(std::max<std::int64_t>(FDelay, 1)))) break;
    if (!Attached()) break;
    try {
      PollFolders();
    } catch (const std::exception& e) {
      if (!Cancelled()) SetError(e.what());
    }
  }
  std::this_thread::sleep_for(milliseconds(51));
}

void TParallelScanFetch::PollFolders() {
  if (!FFolders.is_array()) return;
  for (const JsonValue& folderJson : FFolders) {
    TScanFetchEntry folder;
    RecordFromJson(folderJson, folder);
    fs::path dir(folder.FolderPath);
    std::error_code ec;
    if (folder.FolderPath.empty() || !fs::is_directory(dir, ec)) continue;
    DebugOutput(NowText() + ": checking folder" + folder.FolderPath);

    bool trigger = folder.ScanType == kScanTypeTrigger;
    std::vector<std::string> extensions{".svf", ".tvf", ".tdf", ".xml", ".log"};
    if (trigger) extensions.push_back(".csv");
    std::string scanType = folder.ScanType;

    bool found = false, logsSeen = false;
    TCandidate file;
    std::optional<DateTime> newestLogTime;
    std::string newestLogName;
    try {
      for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        std::error_code entryError;
        if (entry.is_directory(entryError)) continue;
        std::string ext = LowerAscii(entry.path().extension().string());
        if (!IsOneOf(ext, extensions)) continue;
        file.path = entry.path();
        found = true;
        TLook look = LookAt(entry.path());
        file.time = ToDateTime(look.time);
        file.size = static_cast<std::int64_t>(look.size);
        if (ext == ".tvf") scanType = "TVF";
        if (ext == ".tdf") scanType = "TDF";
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
    if (trigger)
      HandleTrigger(file, logsSeen);
    else
      ProcessFile(file, scanType);
    return;
  }
}

void TParallelScanFetch::HandleTrigger(const TCandidate& file, bool logsSeen) {
  try {
    auto fileSecond = std::chrono::floor<std::chrono::seconds>(file.time);
    if (!logsSeen && !(fileSecond > ReadXmlTime(FSentTimestamp))) return;
    FSentTimestamp = DateTimeText(file.time);
    if (logsSeen || file.size < FActiveTriggerSize) {
      SetStatus("scan-detected");
      Console(NowText() + ": scan detected: " + file.path.string());
    }
    FActiveTriggerSize = file.size;
  } catch (const std::exception& e) {
    Console(std::string("Exception handling scan-trigger: ") + e.what());
  }
}

// Files written over a network share or by a slow instrument grow for a while: a file is taken
// only when two looks at least 500 ms apart see the same size and modification time.
bool TParallelScanFetch::StillBeingWritten(const fs::path& path) {
  TLook first = LookAt(path);
  if (!Sleep(milliseconds(500))) return true;
  return !(LookAt(path) == first);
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

void TParallelScanFetch::ProcessFile(const TCandidate& file, std::string scanType) {
  const std::string path = file.path.string();
  if (StillBeingWritten(file.path)) {
    DebugOutput(NowText() + ": still being written: " + path);
    return;
  }
  Console(NowText() + ": working with detected file: " + path);

  const fs::path working = TScanFetch::WorkingFile();
  std::string text;
  bool copied = Attempt([&] {
    fs::create_directories(working.parent_path());
    fs::remove(working);
    fs::copy_file(file.path, working, fs::copy_options::overwrite_existing);
  });
  bool read = copied && Attempt([&] { text = ReadTextFile(working.string()); });
  if (Cancelled()) return;  // stopped during the waits: the next task takes the file
  if (!read) {
    Console(NowText() + ": error accessing file on disk: " + path);
    SetError("Error reading file " + path);
    return;  // the source stays; the next pass tries again
  }

  try {
    std::error_code ignored;
    fs::remove(working, ignored);
    std::string logName =
        LogFileName(FLogFolder, file.path.stem().string(), file.path.extension().string());
    if (!FLogFolder.empty()) {
      fs::create_directories(FLogFolder);
      WriteTextFile(logName, text);
    }
    // Only now, with the text kept in the log copy, is the source removed.
    fs::remove(file.path);
    Console(NowText() + ": source file deleted, saved to log: " + logName);

    if (scanType == "TDF")
      SetStatus("scan-detected");
    else
      scanType = FConvertor ? FConvertor->DetectScanType(text) : "";
    JsonValue result = NewObject();
    try {
      if (FConvertor) result = FConvertor->ConvertScanText(text, scanType, *FCouch, consoleLog_);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("Error processing into measurement: ") + e.what());
    }
    Console(NowText() + ": done processing file");
    SetData("file", result);
    currentStatus["error"] = false;
    SetStatus("file");
  } catch (const std::exception& e) {
    SetError("Error processing file " + path + ": " + e.what());
  }
}

// ---- TScanFetch ----

TScanFetch::TScanFetch(std::int64_t delayMs, TCallback callback, std::shared_ptr<IMainLoop> loop,
                       TOptions options)
    : FCallback(std::move(callback)),
      FDelay(delayMs),
      loop_(std::move(loop)),
      options_(std::move(options)) {}

TScanFetch::~TScanFetch() {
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

std::string TScanFetch::WorkingFile() {
  return CockpitLogFolder() + "/working.temp";
}

std::unique_ptr<TTaskControl> TScanFetch::StartTask(const std::vector<TScanFetchEntry>& folders,
                                                    const std::string* logFolder) {
  auto worker = std::make_shared<TParallelScanFetch>(options_.converterFactory, options_.consoleLog,
                                                     options_.couchFactory);
  auto control = std::make_unique<TTaskControl>(worker, loop_);
  JsonValue list = NewArray();
  for (const auto& f : folders)
    list.push_back(RecordToJson(f));
  control->SetParameter("Folders", PrintJson(list));
  control->SetParameter("Delay", FDelay);
  if (logFolder) control->SetParameter("LogFolder", *logFolder);
  control->OnMessage([this](const TTaskMessage& m) { HandleTaskMessage(m); });
  control->Run();
  return control;
}

void TScanFetch::StartFolderWatch(const std::vector<TScanFetchEntry>& folders,
                                  const std::string& logFolder) {
  // A replaced task ends at its next check; nothing of it arrives any more.
  if (FTaskWatcher) FTaskWatcher->CancelToken();
  FTaskWatcher = StartTask(folders, &logFolder);
  if (FTaskScanDetect) FTaskScanDetect->CancelToken();
  FTaskScanDetect = StartTask(TriggerFolders(), nullptr);
}

void TScanFetch::HandleTaskMessage(const TTaskMessage& message) {
  if (FCallback) FCallback(ScanFetchReport(message.data, options_.consoleLog));
}

JsonValue ScanFetchReport(const std::string& statusText, const TConsoleLine& consoleLog) {
  auto console = [&](const std::string& line) {
    if (consoleLog) consoleLog(line);
  };
  try {
    JsonValue status = ParseJson(statusText);
    if (GetBool(status, "error")) {
      JsonValue report = NewObject();
      report["error"] = GetText(status, "status");
      return report;
    }
    std::string kind = GetText(status, "status");
    if (kind == "file") {
      console("File detected");
      const JsonValue* file = FindMember(status, "file");
      return file ? *file : NewObject();
    }
    if (kind == "scan-detected") {
      console("Scan-detected");
      return ParseJson(R"({"_id":"scan-detected"})");
    }
    console("Else detected " + statusText);
    return status;
  } catch (const std::exception& e) {
    JsonValue report = NewObject();
    report["error"] = e.what();
    return report;
  }
}

}  // namespace qx
