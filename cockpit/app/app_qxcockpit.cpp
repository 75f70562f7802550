// Construction, destruction and the table of page-callable operations.
#include "app/app_qxcockpit.h"

#include <stdexcept>

#include "couchdb/couch_settings.h"
#include "couchdb/plain_http.h"
#include "install/autostart.h"
#include "page/page_protocol.h"
#include "tasks/scan_converter_import.h"
#include "text/strings.h"

namespace qx {

const char* SideName(TSide side) {
  return side == TSide::Front ? "Front" : "Back";
}

std::string SideStatusCommit(const std::string& sideName) {
  if (sideName == SideName(TSide::Front)) return page::kCommitSetStatusFront;
  if (sideName == SideName(TSide::Back)) return page::kCommitSetStatusBack;
  return "cockpit/SetStatus" + sideName;
}

TAppQXCockpit::TAppQXCockpit(std::shared_ptr<IBrowser> browser, std::shared_ptr<IMainLoop> loop,
                             TCockpitEnvironment environment, std::function<void()> requestClose,
                             TAppOptions options)
    : TApp(std::move(browser), std::move(loop), std::move(environment), std::move(requestClose),
           std::move(options.windowHost)),
      timings_(options.timings),
      scanConverterFactory_(std::move(options.scanConverterFactory)),
      scanHandled_(std::move(options.scanHandled)) {
  FIsLoopMode = false;
  if (!scanConverterFactory_) scanConverterFactory_ = [] { return NewImportScanConverter(); };
  std::shared_ptr<IBrowser> bridge = FBrowser;
  notices_ = std::make_shared<TNoticeBoard>(FBrowser);
  // The setting that lets the database traffic cross the network unencrypted is said for as long
  // as the cockpit runs.
  notices_->Set({"database-plain-http", PlainHttpWarning(CouchSettingsFromEnvironment().rootURL)});
  TScanFetch::TOptions fetchOptions;
  fetchOptions.notices = notices_->Sink(FLoop);
  fetchOptions.converterFactory = scanConverterFactory_;
  fetchOptions.consoleLog = [bridge](const std::string& line) { bridge->ConsoleLog(line); };
  FScanFetch = std::make_unique<TScanFetch>(
      timings_.scanPoll.count(),
      [this](const JsonValue& report, std::shared_ptr<TPendingClaim> scan) {
        HandleScanFetchCallback(report, std::move(scan));
      },
      FLoop, std::move(fetchOptions));
  FScanDoc = TMeasurementDoc();
  FOKSheetDoc = RecordFromJson<TOKSheetDoc>(JsonValue::object());
  FInitialLoadDone = false;
  FApplicationWillClose = false;
  CreateTimers();
  try {
    EnsureScansDatabase();
    LoadConfiguration();
  } catch (const ECouchError_ServerOff& e) {
    throw std::runtime_error("The database server cannot be reached: " + FirstLine(e.what()));
  } catch (const std::exception& e) {
    throw std::runtime_error("The cockpit cannot start: " + FirstLine(e.what()));
  }
  if (FConfigDoc.sheet_counter_enabled) {
    FSheetCounter = std::make_unique<TSheetCounter>(
        [this](std::int32_t current, std::int32_t second, bool idle) {
          CallbackSheetCounter(current, second, idle);
        },
        FLoop);
  }
  OpenJobArchive();
  StartPublishing();
  StartCommandHandler({});
  qxLoopCommands_ = std::make_shared<TCommandsQXLoop>(true, FLoop);
  qxReportCommands_ = std::make_shared<TCommandsQXReport>(true, FLoop);
  ListDisplays();
  RegisterOperations();
  try {
    StartWatching();
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error initializing scan watcher: ") + e.what());
  }
  // Without a window no page may be open to ask for the initial load; a scan is handled the
  // same either way, so the press and status documents are read now.
  if (Environment().headless) ReadPressAndStatus();
}

TAppQXCockpit::~TAppQXCockpit() {
  if (FConfigDoc.style == "floating" && FWindowHost) {
    try {
      FConfigDoc.floating_left = FWindowHost->WindowLeft();
      FConfigDoc.floating_top = FWindowHost->WindowTop();
      SaveConfiguration();
    } catch (const std::exception&) {
      // The position is lost; nothing else is at stake while closing.
    }
  }
  FScanFetch.reset();
  publisher_.reset();
  retentionTimer_.reset();
  archive_.reset();
  FSheetCounter.reset();
  FCommandsHandler.reset();
  FTimerTransferTogether.reset();
  for (TSideState& side : sides_)
    side.loopTimeout.reset();
  qxLoopCommands_.reset();
  qxReportCommands_.reset();
}

void TAppQXCockpit::CreateTimers() {
  FTimerTransferTogether =
      FLoop->NewTimer(std::chrono::milliseconds(2500), [this] { TransferTogetherElapsed(); });
  for (TSide side : kSides)
    Side(side).loopTimeout =
        FLoop->NewTimer(timings_.loopWait, [this, side] { LoopTimeout(side); });
  roundEnd_ = FLoop->NewTimer(kRoundWait, [this] {
    roundEnd_->Stop();
    serialWork_.Run([this] { SaveRound(); });
  });
}

std::string TAppQXCockpit::LastCommandSequence() const {
  return FCommandsHandler ? FCommandsHandler->LastKnownSeq() : std::string();
}

void TAppQXCockpit::RegisterOperations() {
  using P = const std::string&;
  auto none = [this](void (TAppQXCockpit::*op)()) { return [this, op](P, P) { (this->*op)(); }; };
  auto one = [this](void (TAppQXCockpit::*op)(const std::string&)) {
    return [this, op](P p1, P) { (this->*op)(p1); };
  };
  RegisterOperation(page::kOpInitialLoad, none(&TAppQXCockpit::InitialLoad));
  RegisterOperation(page::kOpAddNewFolder, none(&TAppQXCockpit::AddNewFolder));
  RegisterOperation(page::kOpAddNewAppButton, none(&TAppQXCockpit::AddNewAppButton));
  RegisterOperation(page::kOpChangeOrientation, [this](P p1, P) {
    if (ChangeOrientation(p1) && FWindowHost) FWindowHost->ApplyLayout(RecordToJson(FConfigDoc));
  });
  RegisterOperation(page::kOpSaveSettings, one(&TAppQXCockpit::SaveSettings));
  RegisterOperation(page::kOpSaveTargets, one(&TAppQXCockpit::SaveTargets));
  RegisterOperation(page::kOpSaveKeyStatus, one(&TAppQXCockpit::SaveKeyStatus));
  RegisterOperation(page::kOpTransferUpper, none(&TAppQXCockpit::TransferUpper));
  RegisterOperation(page::kOpTransferLower, none(&TAppQXCockpit::TransferLower));
  RegisterOperation(page::kOpLoadJob, none(&TAppQXCockpit::LoadJob));
  RegisterOperation(page::kOpSaveJob, none(&TAppQXCockpit::SaveJob));
  RegisterOperation(page::kOpLinearizeJob, none(&TAppQXCockpit::LinearizeJob));
  RegisterOperation(page::kOpOpenKeyStatus, none(&TAppQXCockpit::OpenKeyStatus));
  RegisterOperation(page::kOpOpenSettings, none(&TAppQXCockpit::OpenSettings));
  RegisterOperation(page::kOpOpenTargets, none(&TAppQXCockpit::OpenTargets));
  RegisterOperation(page::kOpOpenOtherApp, one(&TAppQXCockpit::OpenOtherApp));
  RegisterOperation(page::kOpOpenLoop, none(&TAppQXCockpit::OpenLoop));
  RegisterOperation(page::kOpOpenReportSheet, one(&TAppQXCockpit::OpenReportSheet));
  RegisterOperation(page::kOpOpenReportJob, one(&TAppQXCockpit::OpenReportJob));
  RegisterOperation(page::kOpCancelWindow, none(&TAppQXCockpit::CancelWindow));
  RegisterOperation(page::kOpShowOSK, none(&TAppQXCockpit::ShowOSK));
  RegisterOperation(page::kOpRunManualAliasTest,
                    [this](P p1, P p2) { RunManualAliasTest(p1, p2); });
  RegisterOperation(page::kOpPackageForDebugging, none(&TAppQXCockpit::PackageForDebugging));
  RegisterOperation(page::kOpExportCgats, one(&TAppQXCockpit::ExportCgats));
  RegisterOperation(page::kOpGenericTest, none(&TAppQXCockpit::GenericTest));
  RegisterOperation(page::kOpRefreshDisplay, [](P, P) {});
  RegisterOperation(page::kOpOpenView, one(&TAppQXCockpit::OpenView));
  RegisterOperation(page::kOpLoadTrend, none(&TAppQXCockpit::LoadTrend));
  RegisterOperation(page::kOpLoadJobs, none(&TAppQXCockpit::LoadJobs));
  RegisterOperation(page::kOpLoadArchivedJob, one(&TAppQXCockpit::LoadArchivedJob));
  RegisterOperation(page::kOpLoadArchivedTrend, one(&TAppQXCockpit::LoadArchivedTrend));
  RegisterOperation(page::kOpUseAsTargets, [this](P id, P confirm) { UseAsTargets(id, confirm); });
  RegisterOperation(page::kOpLoadJobReport, one(&TAppQXCockpit::LoadJobReport));
  RegisterOperation(page::kOpSaveReportPdf, one(&TAppQXCockpit::SaveReportPdf));
  // The desktop bar's start at login belongs to this user on this machine, not to the shared
  // configuration: "on", "off" or "status", answered with the state.
  RegisterOperation(page::kOpAutostart, [this](P action, P) {
    if (action == "on" || action == "off") SetAutostart(action == "on");
    JsonValue state = JsonValue::object();
    state["enabled"] = IsAutostartOn();
    CommitToSecondaryOnly(page::kCommitLoadAutostart, state);
  });
}

void TAppQXCockpit::CloseApplication() {
  SaveRound();
  TApp::CloseApplication();
}

}  // namespace qx
