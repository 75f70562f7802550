#pragma once
// The cockpit's one application object. Construction is the start-up (database client, scans
// database, configuration, sheet counter, command handler, command senders, folder watching);
// page calls arrive through HandleJSCallback; the tasks' reports, the command handler's changes
// and the timers arrive on the main thread. Everything here runs on the main thread.

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/notice_board.h"
#include "app/scan_report.h"
#include "app/scan_round.h"
#include "archive/job_archive.h"
#include "archive/jobs_index.h"
#include "archive/retention.h"
#include "central/publisher.h"
#include "commands/commands_qxloop.h"
#include "database/documents.h"
#include "report/report_texts.h"
#include "tasks/command_handler.h"
#include "tasks/scan_fetch.h"
#include "tasks/sheet_counter.h"

namespace qx {

// Intervals of the cockpit's own timers and tasks. The product uses the defaults; tests shorten
// them.
struct TAppTimings {
  std::chrono::milliseconds scanPoll{3000};            // folder watching
  std::chrono::milliseconds loopWait{8000};            // wait for the closed-loop program per side
  std::chrono::milliseconds handlerRestartPause{100};  // RestartCommandHandler
  std::chrono::milliseconds handlerRestart{180000};    // the command handler replaces its watcher
  int handlerPollTimeoutMs = 60000;                    // one long-poll of the commands feed
};

// A storing round ends with this many scans, this long after its first, or this long after its
// last when no further scan is in hand.
inline constexpr std::size_t kRoundScans = 25;
inline constexpr std::chrono::milliseconds kRoundTime{1500};
inline constexpr std::chrono::milliseconds kRoundWait{250};

struct TAppOptions {
  std::shared_ptr<IWindowHost> windowHost;  // null: no window (headless)
  TAppTimings timings;
  // The import behind the folder watcher; default: the real measurement import.
  TScanConverterFactory scanConverterFactory;
  // Called when a scan's report has been handled, before its pending entry is let go (a test
  // ends the program there, as a kill at that moment would).
  std::function<void()> scanHandled;
};

// A scan cannot be stored now for a reason outside the scan (a server error, a conflict, the
// disk): it stays pending and is handled again.
class EScanWaits : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A side of the sheet, as the application holds its state: an index into TAppQXCockpit's
// per-side state.
enum class TSide : std::size_t { Front = 0, Back = 1 };
inline constexpr std::array<TSide, 2> kSides = {TSide::Front, TSide::Back};
// "Front", "Back": as the page's messages and the measurement name the side.
const char* SideName(TSide side);
// The page's status commit of a side ("cockpit/SetStatusFront", "…Back"); a measurement naming
// another side gives "cockpit/SetStatus" + that name, which the page ignores.
std::string SideStatusCommit(const std::string& sideName);

// What the application holds per side (before them, one member per side: ICountRedFront,
// FPendingFront, FTransferParam1, FTimeoutLoopProcessingFront and their Back twins).
struct TSideState {
  int countRed = 0;                         // loop time-outs in a row without an answer
  bool pending = false;                     // new targets wait for the closed-loop program
  bool transfer = false;                    // the side's part of a transfer of both sides together
  std::unique_ptr<IMainTimer> loopTimeout;  // waits for the closed-loop program's answer
};

// The key of the notice that the database server fails the scans.
inline constexpr const char* kDatabaseNotice = "database";

class TAppQXCockpit final : public TApp {
 public:
  // Raises std::runtime_error with a one-line message when the database server cannot be
  // reached.
  TAppQXCockpit(std::shared_ptr<IBrowser> browser, std::shared_ptr<IMainLoop> loop,
                TCockpitEnvironment environment, std::function<void()> requestClose,
                TAppOptions options = {});
  ~TAppQXCockpit() override;
  TAppQXCockpit(const TAppQXCockpit&) = delete;
  TAppQXCockpit& operator=(const TAppQXCockpit&) = delete;

  // A copy of the configuration (the main window lays itself out by it).
  TConfigCockpit GetConfig() const { return FConfigDoc; }
  // Docked orientation ("vertical", "horizontal") or floating (empty); true when it changed and
  // was saved.
  bool ChangeOrientation(const std::string& newOrientation);
  // The sheet counter's reading.
  void CallbackSheetCounter(std::int32_t currentCounter, std::int32_t secondCounter, bool isIdle);
  // The folder watcher's report; `scan` is its taken file, let go once the report is handled
  // (kept pending, and offered again, while the database cannot be reached).
  void HandleScanFetchCallback(const JsonValue& newScan,
                               std::shared_ptr<TPendingClaim> scan = nullptr);
  // A change row of the command handler, completed with "doc".
  void CommandCallback(const JsonValue& change);

  // State for tests and the host.
  bool IsLoopMode() const { return FIsLoopMode; }
  bool ApplicationWillClose() const { return FApplicationWillClose; }
  std::string LastCommandSequence() const;
  const JsonValue& PressDoc() const { return FPressDoc; }
  const TJobStatusDoc& StatusDoc() const { return FStatusDoc; }
  const TOKSheetDoc& OKSheetDoc() const { return FOKSheetDoc; }
  bool LoopTimerRunningFront() const { return Side(TSide::Front).loopTimeout->Enabled(); }
  bool LoopTimerRunningBack() const { return Side(TSide::Back).loopTimeout->Enabled(); }

  // Page-callable operations of the cockpit.
  void InitialLoad() override;
  void AddNewFolder();
  void AddNewAppButton();
  void OpenOtherApp(const std::string& appObject);
  void OpenLoop();
  void OpenSettings();
  void OpenKeyStatus();
  void OpenTargets();
  void CancelWindow();
  void ShowOSK();
  void SaveSettings(const std::string& newSettings);
  void SaveTargets(const std::string& unitsArray);
  void SaveKeyStatus(const std::string& newKeys);
  void TransferUpper();
  void TransferLower();
  void LoadJob();
  void SaveJob();
  void LinearizeJob();
  void OpenReportSheet(const std::string& payload);
  void OpenReportJob(const std::string& payload);
  void GenericTest();
  void OpenView(const std::string& route);
  void LoadTrend();
  void RunManualAliasTest(const std::string& input, const std::string& rawAliasDoc);
  void PackageForDebugging();
  // A support package for a download: run with the page calls, in turn; `done` gets the zip's
  // bytes, or "" and why not. Its working folder is gone when `done` is called.
  void SupportPackageForDownload(std::function<void(std::string zip, std::string error)> done);
  // "ExportCgats": the CGATS.17 file of a measurement, or a job's files zipped
  // (report/cgats_files.h names the ids), saved where the save dialog says.
  void ExportCgats(const std::string& id);
  // The files the page downloads through the headless bridge (its /download route), by `what`:
  // "" when the request is taken, then `done` is called once, run with the page calls in turn,
  // with the file's bytes, name and content type, or with why it could not be made; else why
  // the request is refused (a `what` not made here, an id that names nothing it could make).
  using TDownloadDone = std::function<void(std::string bytes, std::string fileName,
                                           std::string contentType, std::string error)>;
  std::string DownloadForPage(const std::string& what, const std::string& id, TDownloadDone done);
  void RefreshDisplay() {}
  void LoadJobs();
  void LoadArchivedJob(const std::string& id);
  void LoadArchivedTrend(const std::string& id);
  void UseAsTargets(const std::string& id, const std::string& confirm);
  // The report view: a job's colour report ("current" or an archived job's id); its PDF saved
  // where the operator chooses (desktop), or its bytes (the headless bridge's download).
  void LoadJobReport(const std::string& id);
  void SaveReportPdf(const std::string& id);
  // The PDF for the headless bridge's download: as DownloadForPage.
  std::string ReportPdfForPage(const std::string& id, TDownloadDone done);
  TReportTexts ReportTexts() const;
  // The live job's archive (tests, benchmarks); null before the start finished.
  TJobArchive* JobArchive() { return archive_.get(); }

 protected:
  void CloseApplication() override;
  void SettleBeforePageCall() override { SaveRound(); }

 private:
  void TransferSide(bool upper);
  // True when the program list allows exePath; otherwise the message box naming the list.
  bool StartsAsListed(const std::string& exePath);
  // The program list, read anew, to the settings view ("cockpit/LoadPrograms").
  void SendProgramList();
  // Start-up and configuration.
  void CreateTimers();
  void EnsureScansDatabase();
  void LoadConfiguration();
  void SaveConfiguration();
  void LoadLanguage(const std::string& language);
  void ListDisplays();
  void ReadPressAndStatus();
  void LoadMeasurements();
  void LoadMeasurements(const JsonValue& measurement);
  void LoadReportDoc();
  void KeepTrendCurrent();
  void RegisterOperations();
  void SendConfigurationToPage();

  // Scan handling.
  void StartWatching();
  // False when the database could not be reached: the scan is to be handled again.
  bool HandleScanReport(const TScanReport& report);
  void HandleScanReportOnce(const TScanReport& report);
  // Runs scan work; false (the operator told) when it failed for a reason that the scan waits
  // out: the server is away, not answering, or failing.
  bool RunScanWork(const std::function<void()>& work);
  // A measurement that joins the storing round (an open round is saved before any other scan).
  bool JoinsRound(const TScanReport& report) const;
  bool IsRenamedJob(const std::string& measurementJobName) const;
  // Saves the storing round's OK sheet and status, announces its scans and lets their pending
  // entries go; on a failure the scans wait, offered again.
  void SaveRound();
  void SaveRoundDocuments(const TScanRound& round);
  void ProcessTargets(const JsonValue& report);
  void StartJobFromTargets(const std::string& jobName);
  void ProcessMeasurement();
  void ReadJobState();
  std::pair<std::optional<JsonValue>, std::optional<JsonValue>> ReadJobDocuments();
  void StoreMeasurement();
  void SaveMeasurementDocument();
  void UpdateRenamedJob(const TMeasurementDoc& measurement);
  // A new job: the old one archived, the live database made anew. `jobName`: the new job's name
  // when it is known (empty: the press document's current job).
  void ResetJob(const std::string& jobName = {});
  std::string PressId(const JsonValue& press) const;
  TJobStart JobStartNow(const std::string& jobName);
  void OpenJobArchive();
  void EndArchivedJob();
  void BeginArchivedJob(const std::string& jobName);
  void RunRetention();
  void ScheduleRetention();
  // Publishing to the shop's central server (app_publishing.cpp): the publisher started once
  // the job archive is open, told what is new (a job's archive, the settings, the closed-loop
  // status).
  void StartPublishing();
  void UpdatePublishing();
  TJobIndexDoc ArchivedJob(const std::string& id);
  void SaveOKSheet(const std::string& savedBy);
  void SaveStatus();
  template <class Doc>
  void UpdateJobDocument(Doc& doc, const char* id, const std::function<void()>& changeAndSave);
  void AnnounceMeasurement(const TRoundScan& scan);
  void NotifyProblemUnits(const JsonValue& okSheet);
  // A side's or activity's status text ("cockpit/SetStatusFront", …) to the page, kept so that a
  // page loaded later (a reload, another browser) is told it too.
  void SetLoopStatus(const std::string& commit, const std::string& text);
  // The OK sheet to the page; CommitOKSheetIfChanged only when its targets or screen colours
  // differ from what the page was last sent (a scan that sets the targets).
  void CommitOKSheet();
  void CommitOKSheetIfChanged();
  std::string NormalizeSide(const std::string& side) const;

  // Command processing and loop state.
  void ProcessCommand(const std::string& commandName, const JsonValue& commandDoc);
  void InitializeJobFromHalden();
  void ProcessLoopStatus(const std::string& commandName);
  // The closed-loop program's answers about scans and transfers (they change no job document).
  static bool IsLoopAnswer(const std::string& commandName);
  void ProcessSpotsAssigned(const JsonValue& commandDoc);
  void LoopTimeout(TSide side);
  void TransferTogetherElapsed();
  void RestartCommandHandler();
  void StartCommandHandler(const std::string& fromSequence);
  void RestartTimer(IMainTimer& timer);
  bool IsPerfectingJob() const;
  bool IsReversePerfecting() const;

  TSideState& Side(TSide side) { return sides_[static_cast<std::size_t>(side)]; }
  const TSideState& Side(TSide side) const { return sides_[static_cast<std::size_t>(side)]; }

  std::array<TSideState, 2> sides_;  // indexed by TSide
  TConfigCockpit FConfigDoc;
  JsonValue FPressDoc = JsonValue::object();
  TJobStatusDoc FStatusDoc = RecordFromJson<TJobStatusDoc>(JsonValue::object());
  JsonValue FAliasDoc = JsonValue::object();
  TMeasurementDoc FScanDoc;  // the measurement being stored
  TOKSheetDoc FOKSheetDoc = RecordFromJson<TOKSheetDoc>(JsonValue::object());
  bool FApplicationWillClose = false;
  JsonValue FConfigHalden = JsonValue::object();
  bool FInitialLoadDone = false;
  std::vector<TAvailableDisplay> FCurrentDisplays;
  std::shared_ptr<IQXCoomandLoop> qxLoopCommands_;
  std::shared_ptr<IQXCommandReport> qxReportCommands_;
  std::unique_ptr<TQXCommandHandler> FCommandsHandler;
  bool scanMayBeStored_ = false;              // the scan being handled was offered before
  std::shared_ptr<TPendingClaim> scanClaim_;  // the pending entry of the scan being handled
  TScanRound round_;                          // measurements stored, job documents not yet
  std::unique_ptr<IMainTimer> roundEnd_;      // saves a round no further scan joined
  std::unique_ptr<IMainTimer> FTimerTransferTogether;
  bool FIsLoopMode = false;
  std::unique_ptr<ISheetCounter> FSheetCounter;
  std::unique_ptr<IMainTimer> trendRefresh_;  // the trend index refreshed after a burst
  std::optional<std::chrono::steady_clock::time_point> trendStale_;  // first store not indexed
  std::unique_ptr<IScanFetch> FScanFetch;
  std::shared_ptr<TNoticeBoard> notices_;
  std::map<std::string, std::string> loopStatus_;  // status commit -> its last text
  std::string okSheetShown_;                       // the targets and colours the page has
  std::unique_ptr<TJobArchive> archive_;
  std::vector<TRemovedJob> lastRemoved_;  // by the latest retention pass
  std::unique_ptr<IMainTimer> retentionTimer_;
  std::unique_ptr<TPublisher> publisher_;
  std::string loopStatusTime_;  // UTC: when a side's closed-loop status changed last

  TAppTimings timings_;
  TScanConverterFactory scanConverterFactory_;
  std::function<void()> scanHandled_;
};

}  // namespace qx
