// Command processing: commands of the press-side programs, the waits for the closed-loop
// program's answers and the transfer buttons.
#include <filesystem>
#include <thread>

#include "app/app_qxcockpit.h"
#include "archive/archive_names.h"
#include "job/ok_sheet.h"
#include "page/page_protocol.h"
#include "text/helpers.h"

namespace qx {

namespace {
// The part of a command name before its first "_".
std::string Prefix(const std::string& command) {
  return command.substr(0, command.find('_'));
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}
}  // namespace

bool TAppQXCockpit::IsPerfectingJob() const {
  const JsonValue* front = FindMember(FPressDoc, "front");
  const JsonValue* back = FindMember(FPressDoc, "back");
  return front && back && front->is_array() && back->is_array() && !front->empty() &&
         !back->empty();
}

bool TAppQXCockpit::IsReversePerfecting() const {
  return GetBool(FPressDoc, "reverse_perfecting");
}

bool TAppQXCockpit::IsLoopAnswer(const std::string& c) {
  return IsOneOf(
      c, {"ValidScanData", "KeysUpdated", "KeysNotUpdated", "ValidScanData_Upper",
          "KeysUpdated_Upper", "KeysNotUpdated_Upper", "ValidScanData_Lower", "KeysUpdated_Lower",
          "KeysNotUpdated_Lower", "NeedsUserAction", "NoNeedsUserAction"});
}

void TAppQXCockpit::RestartTimer(IMainTimer& timer) {
  timer.Stop();
  timer.Start();
}

void TAppQXCockpit::CommandCallback(const JsonValue& change) {
  serialWork_.Run([this, change] {
    try {
      FBrowser->ConsoleLog("Internal callback doc " + PrintJson(change));
      const JsonValue* doc = FindMember(change, "doc");
      const JsonValue commandDoc = doc ? *doc : JsonValue::object();
      const std::vector<std::string> pieces = SplitAt(GetText(commandDoc, "_id"), '_');
      std::string name = pieces.size() >= 3 ? pieces[2] : std::string();
      if (pieces.size() > 3 && IsOneOf(pieces[3], {"Upper", "Lower", "OK", "NOTOK"}))
        name += "_" + pieces[3];
      // The loop's answers touch the page and its timers only; anything else may read or change
      // the job, which is saved first.
      if (!IsLoopAnswer(name)) SaveRound();
      if (!name.empty()) ProcessCommand(name, commandDoc);
    } catch (const std::exception& e) {
      ShowMessage(std::string("Error on command callback: ") + e.what());
    }
  });
}

void TAppQXCockpit::ProcessCommand(const std::string& c, const JsonValue& commandDoc) {
  FBrowser->ConsoleLog("Processing command: " + c);
  try {
    if (c == "LoadReport") LoadReportDoc();
    if (c == "ModeLoop") FIsLoopMode = true;
    if (c == "SentToPress") {
      InitializeJobFromHalden();
      for (const char* commit : {page::kCommitSetStatusFront, page::kCommitSetStatusBack,
                                 page::kCommitSetStatusArchive, page::kCommitSetStatusLinearize})
        SetLoopStatus(commit, "");
      for (TSideState& side : sides_)
        side.pending = false;
    }
    ProcessLoopStatus(c);
    if (IsOneOf(c, {"KeyStatusChanged", "PressModified"})) {
      ReadPressAndStatus();
      FBrowser->CommitState(page::kCommitLoadPress, FPressDoc);
      FBrowser->CommitState(page::kCommitLoadStatus, RecordToJson(FStatusDoc));
      CommitToSecondary(page::kCommitLoadPress, FPressDoc);
      for (TSideState& side : sides_)
        side.pending = false;
    }
    if (c == "SpotsAssigned") ProcessSpotsAssigned(commandDoc);
    if (c == "Close") {
      FApplicationWillClose = true;
      CloseApplication();
    }
    if (c == "NeedsUserAction") FBrowser->CommitState(page::kCommitSetLoopAttention);
    if (c == "NoNeedsUserAction") FBrowser->CommitState(page::kCommitClearLoopAttention);
  } catch (const std::exception& e) {
    ShowMessage("Error processing command " + c + ": " + e.what());
  }
}

// The loop's answers about scans, key transfers, archiving and linearisation: the side statuses
// (upper and lower swapped when reverse perfecting), the transfer events and the loop timers.
void TAppQXCockpit::ProcessLoopStatus(const std::string& c) {
  const bool rp = IsReversePerfecting();
  if (IsOneOf(c, {"ValidScanData", "KeysUpdated", "KeysNotUpdated", "ValidScanData_Upper",
                  "KeysUpdated_Upper", "KeysNotUpdated_Upper"})) {
    if (!rp)
      SetLoopStatus(page::kCommitSetStatusFront, c);
    else
      SetLoopStatus(page::kCommitSetStatusBack, Prefix(c));
  }
  if (IsOneOf(c, {"ValidScanData", "ValidScanData_Upper"}))
    Side(rp ? TSide::Back : TSide::Front).loopTimeout->Stop();
  if (IsOneOf(c, {"ValidScanData", "ValidScanData_Lower"}))
    Side(rp ? TSide::Front : TSide::Back).loopTimeout->Stop();
  if (IsOneOf(c, {"KeysUpdated", "KeysUpdated_Upper", "KeysUpdated_Lower"})) {
    SetLoopStatus(page::kCommitSetStatusArchive, "");
    SetLoopStatus(page::kCommitSetStatusLinearize, "");
  }
  if (IsOneOf(c, {"KeysUpdated", "KeysUpdated_Upper", "KeysNotUpdated_Upper"})) {
    for (TSideState& side : sides_)
      side.loopTimeout->Stop();
    if (!rp) {
      FBrowser->ConsoleLog("Transfer done on upper");
      FBrowser->BroadcastEvent(page::kEventTransferIsDone, "Upper");
    } else {
      FBrowser->BroadcastEvent(page::kEventTransferIsDone, "Lower");
    }
  }
  if (IsOneOf(c, {"KeysUpdated", "KeysUpdated_Lower", "KeysNotUpdated_Lower"})) {
    for (TSideState& side : sides_)
      side.loopTimeout->Stop();
    FBrowser->BroadcastEvent(page::kEventTransferIsDone, rp ? "Upper" : "Lower");
  }
  if (IsOneOf(c, {"ValidScanData", "KeysUpdated", "KeysNotUpdated", "ValidScanData_Lower",
                  "KeysUpdated_Lower", "KeysNotUpdated_Lower"})) {
    FBrowser->CommitState(page::kCommitClearLoopAttention);
    if (!rp)
      SetLoopStatus(page::kCommitSetStatusBack, c);
    else
      SetLoopStatus(page::kCommitSetStatusFront, Prefix(c));
  }
  if (IsOneOf(c, {"Archive_OK", "Archive_NOTOK"})) SetLoopStatus(page::kCommitSetStatusArchive, c);
  if (IsOneOf(c, {"Linearize_OK", "Linearize_NOTOK"}))
    SetLoopStatus(page::kCommitSetStatusLinearize, c);
}

void TAppQXCockpit::ProcessSpotsAssigned(const JsonValue& commandDoc) {
  const std::string lastScan = LogFolder() + "/last_scan.json";
  try {
    if (std::filesystem::is_regular_file(lastScan)) {
      HandleScanReport(ReadScanReport(ParseJson(ReadTextFile(lastScan))));
      SaveRound();
    }
  } catch (const std::exception&) {
    // the OK-sheet steps below run anyway
  }
  FOKSheetDoc = RecordFromJson<TOKSheetDoc>(FCouch->GetDocument(kScansDatabase, kOKSheetId));
  SetField(FOKSheetDoc, &TOKSheetDoc::missing_spots, JsonValue::array());
  SaveOKSheet("SpotsAssigned");
  NotifyProblemUnits(RecordToJson(FOKSheetDoc));
  qxLoopCommands_->TargetChanged(LowerAscii(GetText(commandDoc, "Side")));
  FBrowser->CommitState(page::kCommitLoadPress, FPressDoc);
  CommitOKSheet();
}

void TAppQXCockpit::InitializeJobFromHalden() {
  try {
    ResetJob();
    // The press document is read first: the new status takes the name and time of the job
    // just sent, not those of the copy held since the last read.
    ReadPressAndStatus();
    JsonValue empty = EmptyStatusJson();
    RemoveMember(empty, "_rev");
    auto status = RecordFromJson<TJobStatusDoc>(empty);
    SetField(status, &TJobStatusDoc::name, GetText(FPressDoc, "currentjob_name"));
    SetField(status, &TJobStatusDoc::created, GetText(FPressDoc, "timestamp"));
    FCouch->SaveDocument(kScansDatabase, RecordToJson(status));
    ReadPressAndStatus();

    FOKSheetDoc = job::OKSheetRecordFromPress(FPressDoc);
    SaveOKSheet("InitializeJobFromHalden");
    FBrowser->CommitState(page::kCommitLoadPress, FPressDoc);
    FBrowser->CommitState(page::kCommitLoadStatus, RecordToJson(FStatusDoc));
    CommitOKSheet();
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error reading from from QXH: ") + e.what());
  }
}

// The closed-loop program did not answer about the side in time: waited for twice more, then
// the side's keys count as not updated. A wait for the back restarts the command handler.
void TAppQXCockpit::LoopTimeout(TSide side) {
  TSideState& state = Side(side);
  const std::string name = SideName(side);
  state.loopTimeout->Stop();
  FBrowser->ConsoleLog("Loop processing timeout kicked in for " + name);
  if (state.countRed < 2) {
    ++state.countRed;
    // Inside a running command (a modal box's nested loop) the handler whose message is being
    // handled must not be replaced under it: the restart then waits for that command.
    if (side == TSide::Back) serialWork_.Run([this] { RestartCommandHandler(); });
    state.loopTimeout->Start();
  } else {
    SetLoopStatus(SideStatusCommit(name),
                  side == TSide::Front ? "KeysNotUpdated_Upper" : "KeysNotUpdated_Lower");
    state.countRed = 0;
  }
}

void TAppQXCockpit::StartCommandHandler(const std::string& fromSequence) {
  TQXCommandHandler::TOptions options;
  options.restartInterval = timings_.handlerRestart;
  options.pollTimeoutMs = timings_.handlerPollTimeoutMs;
  std::shared_ptr<IBrowser> bridge = FBrowser;
  options.consoleLog = [bridge](const std::string& line) { bridge->ConsoleLog(line); };
  options.notices = notices_->Sink(FLoop);
  options.startSeq = fromSequence;
  FCommandsHandler = std::make_unique<TQXCommandHandler>(
      "QXCockpit", [this](const JsonValue& change) { CommandCallback(change); }, FLoop,
      std::move(options));
}

void TAppQXCockpit::RestartCommandHandler() {
  // The handler's new watcher continues where the application's handling stopped, so commands
  // written or fetched while it restarts are still delivered, and none twice.
  if (!FCommandsHandler) {
    StartCommandHandler({});
    return;
  }
  std::this_thread::sleep_for(timings_.handlerRestartPause);
  FCommandsHandler->Restart();
}

void TAppQXCockpit::TransferUpper() {
  TransferSide(true);
}

void TAppQXCockpit::TransferLower() {
  TransferSide(false);
}

// A press of one transfer button. On a perfecting job a press of the other one within the
// transfer-together window makes it one transfer of both sides. A side without a scan in this
// job has no keys to send: the press is refused, and the side says so.
void TAppQXCockpit::TransferSide(bool upper) {
  const bool perfecting = IsPerfectingJob();
  const TSide pressed = (perfecting && IsReversePerfecting()) != upper ? TSide::Front : TSide::Back;
  const std::int64_t sheet =
      pressed == TSide::Front ? FStatusDoc.sheet_counter_front : FStatusDoc.sheet_counter_back;
  if (sheet <= 0) {
    FBrowser->ConsoleLog(std::string("Transfer refused: no scan of the ") + SideName(pressed) +
                         " side in this job");
    SetLoopStatus(SideStatusCommit(SideName(pressed)),
                  upper ? "NothingToTransfer_Upper" : "NothingToTransfer_Lower");
    return;
  }
  if (perfecting) {
    if (FTimerTransferTogether->Enabled()) {
      FTimerTransferTogether->Stop();
      qxLoopCommands_->Transfer(true, true);
      for (TSideState& side : sides_)
        RestartTimer(*side.loopTimeout);
    } else {
      const bool rp = IsReversePerfecting();
      Side(TSide::Front).transfer = upper != rp;
      Side(TSide::Back).transfer = upper == rp;
      FTimerTransferTogether->Start();
    }
    return;
  }
  qxLoopCommands_->Transfer(upper, !upper);
  Side(upper ? TSide::Back : TSide::Front).loopTimeout->Stop();
  RestartTimer(*Side(upper ? TSide::Front : TSide::Back).loopTimeout);
}

void TAppQXCockpit::TransferTogetherElapsed() {
  FBrowser->ConsoleLog("CallbackTimerTransferTogether");
  FTimerTransferTogether->Stop();
  try {
    qxLoopCommands_->Transfer(Side(TSide::Front).transfer, Side(TSide::Back).transfer);
  } catch (const std::exception& e) {
    FBrowser->ConsoleLog(std::string("Error sending transfer: ") + e.what());
  }
  for (TSide side : kSides) {
    if (!Side(side).transfer) continue;
    RestartTimer(*Side(side).loopTimeout);
    FBrowser->ConsoleLog(std::string("FTimeoutLoopProcessing") + SideName(side) +
                         " on CallbackTimerTransferTogether");
  }
}

void TAppQXCockpit::SetLoopStatus(const std::string& commit, const std::string& text) {
  std::string& kept = loopStatus_[commit];
  const bool side = commit == page::kCommitSetStatusFront || commit == page::kCommitSetStatusBack;
  if (side && kept != text) loopStatusTime_ = UtcText(std::chrono::system_clock::now());
  kept = text;
  FBrowser->CommitState(commit, text);
  if (side) UpdatePublishing();
}

namespace {
std::string OKSheetShown(const TOKSheetDoc& okSheet) {
  return PrintJson(okSheet.density_names) + PrintJson(okSheet.rgb);
}
}  // namespace

void TAppQXCockpit::CommitOKSheet() {
  okSheetShown_ = OKSheetShown(FOKSheetDoc);
  FBrowser->CommitState(page::kCommitLoadOKSheet, RecordToJson(FOKSheetDoc));
}

void TAppQXCockpit::CommitOKSheetIfChanged() {
  if (OKSheetShown(FOKSheetDoc) != okSheetShown_) CommitOKSheet();
}

}  // namespace qx
