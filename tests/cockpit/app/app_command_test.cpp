// Command processing and loop state: the command table, a new job sent to press, the waits for
// the closed-loop program, the transfer buttons, spot assignment, closing, and the handler's
// restart.
#include <algorithm>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "fake_window_host.h"

namespace qx::test {
namespace {

class CommandTest : public CockpitTest {
 protected:
  void StartWithPress(JsonValue press, const std::string& config = "{}",
                      std::shared_ptr<IWindowHost> window = nullptr) {
    PutCentral(std::move(press));
    PutConfig(config);
    Start(std::move(window));
    if (scanned_) PutScannedStatus();
    browser_->CallFromPage("InitialLoad");  // the press copy and the job status
    browser_->ClearRecords();
  }

  // A job status whose sides both have a scan: their keys can be transferred.
  void PutScannedStatus() {
    JsonValue status = ParseJson(R"({"sheet_counter_front":12,"sheet_counter_back":12})");
    status["_id"] = kStatusId;
    if (couch_->IsDocumentAvailable(kScansDatabase, kStatusId))
      status["_rev"] = couch_->GetDocumentRevision(kScansDatabase, kStatusId);
    couch_->SaveDocument(kScansDatabase, std::move(status));
  }

  bool scanned_ = true;

  // A change row as the command handler delivers it.
  void Deliver(const std::string& id, JsonValue doc = JsonValue::object()) {
    doc["_id"] = id;
    JsonValue change = JsonValue::object();
    change["seq"] = 1;
    change["id"] = id;
    change["doc"] = doc;
    app_->CommandCallback(change);
  }

  // Page messages as "name" or "name=value" (value of text payloads).
  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    for (const JsonValue& m : Messages()) {
      std::string name;
      for (const char* kind : {"_commit", "_event", "_action"})
        if (HasMember(m, kind)) name = GetText(m, kind);
      if (const JsonValue* value = FindMember(m, "_value"); value && value->is_string())
        name += "=" + AsText(*value);
      out.push_back(name);
    }
    return out;
  }

  void Report(const JsonValue& report) { app_->HandleScanFetchCallback(report); }
};

TEST_F(CommandTest, TheCommandTableBySideAndPress) {
  struct Case {
    bool reversePerfecting;
    std::string id;
    std::vector<std::string> trace;
  };
  const std::string s = "QXCockpit_2023-10-16T12:11:29.123_";
  const std::vector<Case> cases = {
      {false,
       s + "KeysUpdated_Upper",
       {"cockpit/SetStatusFront=KeysUpdated_Upper",
        "cockpit/SetStatusArchive=", "cockpit/SetStatusLinearize=", "TransferIsDone=Upper"}},
      {true,
       s + "KeysUpdated_Upper",
       {"cockpit/SetStatusBack=KeysUpdated",
        "cockpit/SetStatusArchive=", "cockpit/SetStatusLinearize=", "TransferIsDone=Lower"}},
      {false,
       s + "KeysUpdated",
       {"cockpit/SetStatusFront=KeysUpdated",
        "cockpit/SetStatusArchive=", "cockpit/SetStatusLinearize=", "TransferIsDone=Upper",
        "TransferIsDone=Lower", "cockpit/ClearLoopAttention", "cockpit/SetStatusBack=KeysUpdated"}},
      {false,
       s + "KeysNotUpdated_Lower",
       {"TransferIsDone=Lower", "cockpit/ClearLoopAttention",
        "cockpit/SetStatusBack=KeysNotUpdated_Lower"}},
      {true,
       s + "ValidScanData_Lower",
       {"cockpit/ClearLoopAttention", "cockpit/SetStatusFront=ValidScanData"}},
      {false, s + "Archive_OK", {"cockpit/SetStatusArchive=Archive_OK"}},
      {false, s + "Linearize_NOTOK", {"cockpit/SetStatusLinearize=Linearize_NOTOK"}},
      {false, s + "Archive_Other", {}},  // not a qualifier: the command is "Archive"
      {false, s + "NeedsUserAction", {"cockpit/SetLoopAttention"}},
      {false, s + "NoNeedsUserAction", {"cockpit/ClearLoopAttention"}},
      {false, "QXCockpit_" + std::string("2023"), {}},  // fewer than three pieces
      {false, "QXCockpit_2023_", {}},                   // empty third piece
  };
  for (bool rp : {false, true}) {
    JsonValue press = SamplePressDoc();
    press["reverse_perfecting"] = rp;
    app_.reset();
    StartWithPress(press);
    for (const Case& c : cases) {
      if (c.reversePerfecting != rp) continue;
      browser_->ClearRecords();
      Deliver(c.id);
      EXPECT_EQ(Trace(), c.trace) << c.id << " rp " << rp;
      EXPECT_TRUE(HasConsoleLine("Internal callback doc ")) << c.id;
      if (c.id.ends_with("Archive_Other")) {
        EXPECT_TRUE(HasConsoleLine("Processing command: Archive"));
        EXPECT_FALSE(HasConsoleLine("Processing command: Archive_Other"));
      }
      if (c.id.ends_with("_2023") || c.id.ends_with("_2023_")) {
        EXPECT_FALSE(HasConsoleLine("Processing command: ")) << c.id;
      }
    }
  }
}

TEST_F(CommandTest, APageLoadedLaterIsToldWhatTheLoopSaidLast) {
  StartWithPress(SamplePressDoc());
  Deliver("QXCockpit_1_ValidScanData_Upper");
  Deliver("QXCockpit_2_KeysUpdated_Upper");
  Deliver("QXCockpit_3_Archive_OK");
  Deliver("QXCockpit_4_KeysNotUpdated_Lower");
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");  // a reload, a second browser
  std::vector<std::string> statuses;
  for (const std::string& line : Trace())
    if (line.starts_with("cockpit/SetStatus")) statuses.push_back(line);
  EXPECT_EQ(statuses, (std::vector<std::string>{"cockpit/SetStatusArchive=Archive_OK",
                                                "cockpit/SetStatusBack=KeysNotUpdated_Lower",
                                                "cockpit/SetStatusFront=KeysUpdated_Upper"}));
  // A new job clears them: a page loaded then shows none.
  Deliver("QXCockpit_5_SentToPress");
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");
  for (const std::string& line : Trace())
    EXPECT_FALSE(line.starts_with("cockpit/SetStatus")) << line;
}

TEST_F(CommandTest, AnAnswerStopsTheWaitAndThreeWaitsWithoutOneShowKeysNotUpdated) {
  StartWithPress(SamplePressDoc());
  Report(SampleMeasurement(12, "Front"));
  ASSERT_TRUE(app_->LoopTimerRunningFront());
  Deliver("QXCockpit_1_ValidScanData_Upper");
  EXPECT_FALSE(app_->LoopTimerRunningFront());
  pump_.RunFor(std::chrono::milliseconds(600));
  EXPECT_FALSE(HasConsoleLine("Loop processing timeout kicked in for Front"));

  browser_->ClearRecords();
  Report(SampleMeasurement(13, "Front"));
  ASSERT_TRUE(WaitFor([&] {
    return !Named("cockpit/SetStatusFront").empty() &&
           GetText(Named("cockpit/SetStatusFront").back(), "_value") == "KeysNotUpdated_Upper";
  }));
  int expiries = 0;
  for (const std::string& line : browser_->ConsoleLines())
    if (line == "Loop processing timeout kicked in for Front") ++expiries;
  EXPECT_EQ(expiries, 3);
  EXPECT_FALSE(app_->LoopTimerRunningFront());
}

TEST_F(CommandTest, TheHandlerRestartedByTheBackWaitDeliversCommandsWrittenMeanwhile) {
  timings_.handlerRestartPause = std::chrono::milliseconds(1500);
  StartWithPress(SamplePressDoc(false));
  WaitForCommandWatch();
  // A command written while the back wait restarts the handler (the main thread pauses).
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      if (HasConsoleLine("Loop processing timeout kicked in for Back")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendToCockpit("NeedsUserAction");
  });
  browser_->CallFromPage("TransferLower");  // not perfecting: the back wait starts
  EXPECT_TRUE(app_->LoopTimerRunningBack());
  bool delivered = WaitFor([&] { return !Named("cockpit/SetLoopAttention").empty(); });
  writer.join();
  EXPECT_TRUE(delivered);
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "UpdateUnits_Lower").empty(); }));
  ASSERT_TRUE(WaitFor([&] {
    auto back = Named("cockpit/SetStatusBack");
    return !back.empty() && GetText(back.back(), "_value") == "KeysNotUpdated_Lower";
  }));
}

TEST_F(CommandTest, BothTransferButtonsWithinTheWindowTransferBothSidesAtOnce) {
  StartWithPress(SamplePressDoc(), R"({"transfer_together_interval_ms":400})");
  browser_->CallFromPage("TransferUpper");
  pump_.RunFor(std::chrono::milliseconds(100));
  browser_->CallFromPage("TransferLower");
  EXPECT_TRUE(app_->LoopTimerRunningFront());
  EXPECT_TRUE(app_->LoopTimerRunningBack());
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "UpdateUnits").empty(); }));

  // One button alone: sent when the window ends, for its side only.
  browser_->CallFromPage("TransferUpper");
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "UpdateUnits_Upper").empty(); }));
  EXPECT_TRUE(HasConsoleLine("CallbackTimerTransferTogether"));
  EXPECT_TRUE(HasConsoleLine("FTimeoutLoopProcessingFront on CallbackTimerTransferTogether"));
  EXPECT_FALSE(HasConsoleLine("FTimeoutLoopProcessingBack on CallbackTimerTransferTogether"));
  pump_.RunFor(std::chrono::milliseconds(1200));
  EXPECT_EQ(Commands("QXLoop", "UpdateUnits").size(), 1u);
  EXPECT_TRUE(Commands("QXLoop", "UpdateUnits_Lower").empty());
}

TEST_F(CommandTest, ASideWithoutAScanHasNothingToTransfer) {
  scanned_ = false;
  JsonValue press = SamplePressDoc();
  press["reverse_perfecting"] = true;
  StartWithPress(press, R"({"transfer_together_interval_ms":300})");
  browser_->CallFromPage("TransferUpper");  // reverse perfecting: the back side's keys
  browser_->CallFromPage("TransferLower");
  pump_.RunFor(std::chrono::milliseconds(600));
  EXPECT_TRUE(Commands("QXLoop", "UpdateUnits_Lower").empty());
  EXPECT_TRUE(Commands("QXLoop", "UpdateUnits_Upper").empty());
  EXPECT_TRUE(Commands("QXLoop", "UpdateUnits").empty());
  EXPECT_FALSE(app_->LoopTimerRunningFront());
  EXPECT_FALSE(app_->LoopTimerRunningBack());
  EXPECT_TRUE(HasConsoleLine("Transfer refused: no scan of the Back side in this job"));
  EXPECT_TRUE(HasConsoleLine("Transfer refused: no scan of the Front side in this job"));
  const std::vector<std::string> trace = Trace();
  for (const char* shown : {"cockpit/SetStatusBack=NothingToTransfer_Upper",
                            "cockpit/SetStatusFront=NothingToTransfer_Lower"})
    EXPECT_NE(std::find(trace.begin(), trace.end(), shown), trace.end()) << shown;
  // What the side said is what a page loaded later is told.
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");
  const std::vector<std::string> again = Trace();
  EXPECT_NE(std::find(again.begin(), again.end(), "cockpit/SetStatusBack=NothingToTransfer_Upper"),
            again.end());
}

TEST_F(CommandTest, OnAReversePerfectingPressTheUpperButtonAloneTransfersTheLowerSide) {
  JsonValue press = SamplePressDoc();
  press["reverse_perfecting"] = true;
  StartWithPress(press, R"({"transfer_together_interval_ms":300})");
  browser_->CallFromPage("TransferUpper");
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "UpdateUnits_Lower").empty(); }));
  EXPECT_TRUE(HasConsoleLine("FTimeoutLoopProcessingBack on CallbackTimerTransferTogether"));
}

TEST_F(CommandTest, SentToPressBuildsTheNewJobFromThePressDocumentJustSent) {
  StartWithPress(SamplePressDoc());
  Report(SampleMeasurement(12, "Front"));
  // The press-side program sends the next job: the cockpit's copy is still the old one.
  JsonValue next = SamplePressDoc();
  next["currentjob_name"] = "J16-0900 Flyer";
  next["timestamp"] = "2016-05-21T07:30:00";
  PutCentral(next);
  WaitForCommandWatch();
  SendToCockpit("SentToPress");
  ASSERT_TRUE(WaitFor([&] { return !Named("cockpit/SetStatusLinearize").empty(); }));
  EXPECT_TRUE(MessageBoxes().empty());

  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetText(status, "name"), "J16-0900 Flyer");
  EXPECT_EQ(GetText(status, "created"), "2016-05-21T07:30:00");
  EXPECT_EQ(GetInteger(status, "most_recent_sheet"), 0);
  EXPECT_FALSE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_12"));
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "_design/job"));

  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_EQ(GetText(okSheet, "saved_by"), "InitializeJobFromHalden");
  EXPECT_EQ(okSheet["density"]["1"].size(), 56u);  // unit 1 on both sides
  EXPECT_EQ(okSheet["density"]["5"].size(), 56u);
  EXPECT_FALSE(okSheet["density"].contains("6"));  // the "empty" unit
  EXPECT_EQ(okSheet["density_names"]["front"]["Black"].size(), 28u);
  EXPECT_EQ(okSheet["density_names"]["back"]["Orange"].size(), 28u);
  EXPECT_FALSE(okSheet["density_names"]["front"].contains("empty"));
  EXPECT_TRUE(okSheet["missing_spots"].empty());
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "cockpit/LoadReport", "cockpit/LoadPress", "cockpit/LoadStatus",
                         "cockpit/LoadOKSheet", "cockpit/SetStatusFront=", "cockpit/SetStatusBack=",
                         "cockpit/SetStatusArchive=", "cockpit/SetStatusLinearize="}));
  EXPECT_EQ(GetText(Named("cockpit/LoadStatus")[0], "name"), "J16-0900 Flyer");
  EXPECT_EQ(GetText(app_->PressDoc(), "currentjob_name"), "J16-0900 Flyer");
}

TEST_F(CommandTest, SpotsAssignedProcessesTheLastScanAgainThenClearsMissingSpots) {
  StartWithPress(SamplePressDoc());
  // Without a last scan only the OK-sheet steps run.
  couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"oksheet","missing_spots":["X"]})"));
  Deliver("QXCockpit_1_SpotsAssigned", ParseJson(R"({"Side":"Back"})"));
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(GetText(ScansDoc("oksheet"), "saved_by"), "SpotsAssigned");
  EXPECT_TRUE(ScansDoc("oksheet")["missing_spots"].empty());
  EXPECT_TRUE(Named("cockpit/LoadMeasurementFront").empty());

  Report(SampleMeasurement(12, "Front"));
  browser_->ClearRecords();
  Deliver("QXCockpit_2_SpotsAssigned", ParseJson(R"({"Side":"Front"})"));
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(ScansDoc("measurement_12"), "_rev")), 2);
  EXPECT_EQ(GetText(ScansDoc("oksheet"), "saved_by"), "SpotsAssigned");
  std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], "cockpit/NotifyProblemUnits");
  EXPECT_EQ(trace[trace.size() - 2], "cockpit/LoadPress");
  EXPECT_EQ(trace.back(), "cockpit/LoadOKSheet");
  EXPECT_EQ(Named("cockpit/LoadMeasurementFront").size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return Commands("QXLoop", "TargetChanged").size() == 2; }));
}

TEST_F(CommandTest, AJobRenamedAtThePressInLoopModeStartsItsMeasurementsAfresh) {
  JsonValue press = SamplePressDoc();
  press["currentjob_name"] = "Old Job";
  StartWithPress(press);
  Report(SampleMeasurement(5, "Front"));  // not in loop mode: no rename
  EXPECT_FALSE(HasConsoleLine("Processing renamed job: "));
  press["currentjob_name"] = "J16-0815 Catalogue";
  PutCentral(press);
  Deliver("QXCockpit_0_PressModified");
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_5"));
  Deliver("QXCockpit_1_ModeLoop");
  ASSERT_TRUE(app_->IsLoopMode());
  Report(SampleMeasurement(6, "Back"));
  JsonValue renamed = SampleMeasurement(7, "Front");
  renamed["JobName"] = "New Name";
  renamed["Timestamp"] = "2016-05-20T15:00:00";
  browser_->ClearRecords();
  Report(renamed);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_TRUE(HasConsoleLine("Processing renamed job: New Name existing name: J16-0815 Catalogue"));
  EXPECT_FALSE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_5"));
  EXPECT_FALSE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_6"));
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_7"));
  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetText(status, "name"), "New Name");
  EXPECT_EQ(GetText(status, "created"), "2016-05-20T15:00:00");
  EXPECT_EQ(GetText(app_->PressDoc(), "currentjob_name"), "New Name");
  EXPECT_EQ(GetText(Named("cockpit/LoadPress").at(0), "currentjob_name"), "New Name");
  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_TRUE(okSheet["density_names"]["back"].empty());  // emptied by the rename
  EXPECT_FALSE(okSheet["density_names"]["front"].empty());
  EXPECT_TRUE(okSheet["density"].empty());
  // The next scan of the new name is no rename any more.
  browser_->ClearRecords();
  JsonValue next = SampleMeasurement(8, "Front");
  next["JobName"] = "New Name";
  Report(next);
  EXPECT_FALSE(HasConsoleLine("Processing renamed job: "));
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_7"));
}

TEST_F(CommandTest, CloseEndsTheProgramAndSilencesScanErrors) {
  StartWithPress(SamplePressDoc());
  app_->HandleScanFetchCallback(ParseJson(R"({"error":"before"})"));
  EXPECT_TRUE(HasConsoleLine("Error processing scan: before"));
  Deliver("QXCockpit_1_Close");
  EXPECT_EQ(closeRequests_, 1);
  EXPECT_TRUE(app_->ApplicationWillClose());
  app_->HandleScanFetchCallback(ParseJson(R"({"error":"after"})"));
  EXPECT_FALSE(HasConsoleLine("Error processing scan: after"));
  browser_->CallFromPage("CloseApplication");
  EXPECT_EQ(closeRequests_, 2);
}

TEST_F(CommandTest, PressChangesAndReportsAreReadAgain) {
  StartWithPress(SamplePressDoc());
  JsonValue press = SamplePressDoc();
  press["keys"] = 32;
  PutCentral(press);
  couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"report","pages":2})"));
  Deliver("QXCockpit_1_PressModified");
  Deliver("QXCockpit_2_LoadReport");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"cockpit/LoadPress", "cockpit/LoadStatus",
                                               "cockpit/LoadReport"}));
  EXPECT_EQ(GetInteger(Named("cockpit/LoadPress")[0], "keys"), 32);
}

// The page calls again while the error box of its first call is open: the second call waits for
// the box and then runs from the cockpit's main loop.
TEST_F(CommandTest, APageCallDuringTheBoxOfAnotherRunsAfterIt) {
  auto window = std::make_shared<TFakeWindowHost>();
  std::size_t messagesAfterCall = 0;
  window->duringBox = [&](const std::string& text) {
    if (text != "Error calling server function: NoSuchOperation") return;
    browser_->CallFromPage("InitialLoad");
    messagesAfterCall = Messages().size();
  };
  StartWithPress(SamplePressDoc(), "{}", window);
  const std::size_t before = Messages().size();
  browser_->CallFromPage("NoSuchOperation");
  EXPECT_EQ(messagesAfterCall, before) << "the second call ran inside the first";
  EXPECT_TRUE(WaitFor([&] {
    const auto trace = Trace();
    return trace.size() > before && std::find(trace.begin() + static_cast<std::ptrdiff_t>(before),
                                              trace.end(), "setTexts") != trace.end();
  })) << "the second call never ran";
}

TEST_F(CommandTest, WorkArrivingDuringAModalBoxWaitsUntilTheRunningReportIsDone) {
  auto window = std::make_shared<TFakeWindowHost>();
  std::size_t messagesWhenCalled = 0;
  std::size_t messagesAfterCall = 0;
  window->duringBox = [&](const std::string& text) {
    if (text.rfind("Error processing measurement: ", 0) != 0) return;
    messagesWhenCalled = Messages().size();
    app_->HandleJSCallback("InitialLoad", "", "");  // the page calls while the box is open
    app_->HandleScanFetchCallback(SampleMeasurement(20, "Back"));
    messagesAfterCall = Messages().size();
  };
  StartWithPress(SamplePressDoc(), "{}", window);
  JsonValue bad = SampleMeasurement(4, "Front");
  bad["_id"] = "_bad id";
  Report(bad);
  EXPECT_GT(messagesWhenCalled, 0u);
  EXPECT_EQ(messagesAfterCall, messagesWhenCalled);  // nothing ran inside the report
  // The waiting work runs from the main loop once the report is done.
  ASSERT_TRUE(
      WaitFor([&] { return couch_->IsDocumentAvailable(kScansDatabase, "measurement_20"); }));
  pump_.RunFor(std::chrono::milliseconds(50));
  auto trace = Trace();
  auto texts = std::find_if(trace.begin(), trace.end(),
                            [](const std::string& t) { return t.rfind("setTexts", 0) == 0; });
  ASSERT_NE(texts, trace.end());
  // Afterwards both ran, in arrival order: the initial load, then the back measurement.
  auto back = std::find(trace.begin(), trace.end(), "cockpit/LoadMeasurementBack");
  auto flash = std::find(trace.begin(), trace.end(), "cockpit/FlashNewData");
  ASSERT_NE(flash, trace.end());
  EXPECT_LT(texts, flash);
  EXPECT_LT(back, trace.end());
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_20"));
}

// The zip's entry names, one a line, by the system's unzip listing.
std::string ZipEntries(const fs::path& zip) {
  std::string names = "\n";
  // NOLINTNEXTLINE(cert-env33-c): the test's own command line, on a file it made
  FILE* pipe = ::popen(("unzip -Z1 '" + zip.string() + "' 2>&1").c_str(), "r");
  if (!pipe) return names;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe))
    names += buffer;
  ::pclose(pipe);
  return names;
}

// The package's working folders left in the temporary folder.
std::vector<std::string> WorkingFolders(const fs::path& tmp) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp))
    if (entry.path().filename().string().starts_with("qxcockpit-package-"))
      left.push_back(entry.path().string());
  return left;
}

// $TMPDIR for one test: the package's working folders go there.
class TTemporaryFolder {
 public:
  explicit TTemporaryFolder(const fs::path& path) : path_(path) {
    const char* was = std::getenv("TMPDIR");
    if (was) before_ = was;
    fs::create_directories(path);
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TTemporaryFolder() {
    if (before_)
      ::setenv("TMPDIR", before_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

 private:
  fs::path path_;
  std::optional<std::string> before_;
};

TEST_F(CommandTest, TheSupportPackageHoldsLogsConsolePressAndTheDatabases) {
  const TTemporaryFolder tmp(root_ / "tmp");
  auto window = std::make_shared<TFakeWindowHost>();
  StartWithPress(SamplePressDoc(), "{}", window);
  Report(SampleMeasurement(12, "Front"));
  std::ofstream(root_ / "data/Varde/OstrelCockpit/console.log") << "2023-10-16T12:11:29.000Z: x\r";
  const fs::path target = root_ / "chosen/support.zip";
  fs::create_directories(target.parent_path());
  std::ofstream(target) << "old file";
  window->pickAnswer = target.string();
  browser_->CallFromPage("PackageForDebugging");
  ASSERT_EQ(window->boxes.size(), 1u) << window->boxes.back();
  EXPECT_EQ(window->boxes[0], "Exporting debug information, press OK then wait.");
  EXPECT_EQ(window->shownFiles, std::vector<std::string>{target.string()});
  const std::string listing = ReadTextFile(target.string()).substr(0, 2);
  EXPECT_EQ(listing, "PK");  // replaced by the zip

  // The entries, read back with the system's unzip listing.
  const std::string names = ZipEntries(target);
  for (const char* entry :
       {"log/", "log/last_scan.json", "console.log", "press-halden.json",
        "ostrel-cockpit-scans.couch", "ostrel-central.couch", "ostrel-commands.couch"})
    EXPECT_NE(names.find(std::string("\n") + entry + "\n"), std::string::npos) << entry << "\n"
                                                                               << names;
  // Its working folder (full exports of the databases) is gone; so it is after a cancelled save
  // dialog and after a failure.
  EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
  window->pickAnswer.reset();
  browser_->CallFromPage("PackageForDebugging");
  EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
  JsonValue press = couch_->GetDocument(kCentralDatabase, kPressHaldenId);
  couch_->DeleteDocument(kCentralDatabase, kPressHaldenId, GetText(press, "_rev"));
  window->boxes.clear();
  browser_->CallFromPage("PackageForDebugging");
  ASSERT_EQ(window->boxes.size(), 2u);
  EXPECT_EQ(window->boxes[1].rfind("Error exporting system state. ", 0), 0u) << window->boxes[1];
  EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
}

// The zip's entry as text, by the system's unzip.
std::string ZipEntryText(const fs::path& zip, const std::string& entry) {
  std::string text;
  // NOLINTNEXTLINE(cert-env33-c): the test's own command line, on a file it made
  FILE* pipe = ::popen(("unzip -p '" + zip.string() + "' '" + entry + "'").c_str(), "r");
  if (!pipe) return text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

TEST_F(CommandTest, TheSupportPackageWithoutAWindowSaysWhereItIs) {
  const TTemporaryFolder tmp(root_ / "tmp");
  StartWithPress(SamplePressDoc());
  for (int round = 0; round < 2; ++round) {  // the second package replaces the first
    browser_->ClearRecords();
    browser_->CallFromPage("PackageForDebugging");
    auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    const std::string prefix =
        "No save dialog is available without a window; the support package is ";
    ASSERT_EQ(boxes[1].rfind(prefix, 0), 0u) << boxes[1];
    const fs::path package = boxes[1].substr(prefix.size());
    EXPECT_EQ(package, root_ / "data/Varde/OstrelCockpit/support-package.zip");
    EXPECT_TRUE(fs::exists(package));
    JsonValue scans = ParseJson(ZipEntryText(package, "ostrel-cockpit-scans.couch"));
    EXPECT_EQ(GetText(scans, "db_name"), "ostrel-cockpit-scans");
    const std::string pressText = ZipEntryText(package, "press-halden.json");
    EXPECT_EQ(GetInteger(ParseJson(pressText), "keys"), 28);
    EXPECT_NE(pressText.find("\n  "), std::string::npos);
    EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
  }
}

// The headless download's source: the zip's bytes, its working folder gone, errors as text.
TEST_F(CommandTest, TheSupportPackageForADownload) {
  const TTemporaryFolder tmp(root_ / "tmp");
  StartWithPress(SamplePressDoc());
  std::vector<std::pair<std::string, std::string>> answers;
  auto collect = [&](std::string zip, std::string error) {
    answers.emplace_back(std::move(zip), std::move(error));
  };
  app_->SupportPackageForDownload(collect);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
  EXPECT_EQ(answers[0].first.substr(0, 2), "PK");
  EXPECT_EQ(answers[0].second, "");
  EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
  JsonValue press = couch_->GetDocument(kCentralDatabase, kPressHaldenId);
  couch_->DeleteDocument(kCentralDatabase, kPressHaldenId, GetText(press, "_rev"));
  app_->SupportPackageForDownload(collect);
  ASSERT_TRUE(WaitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[1].first, "");
  EXPECT_NE(answers[1].second, "");
  EXPECT_EQ(WorkingFolders(root_ / "tmp"), std::vector<std::string>{});
  EXPECT_TRUE(MessageBoxes().empty());
}

// CGATS files: saved where the save dialog says (a measurement's text, a job's zip), and made for
// the headless bridge's download; what names nothing is refused, what fails is said.
TEST_F(CommandTest, CgatsExportsSavedAndDownloaded) {
  auto window = std::make_shared<TFakeWindowHost>();
  StartWithPress(SamplePressDoc(), "{}", window);
  Report(SampleMeasurement(12, "Front"));
  fs::create_directories(root_ / "chosen");
  const struct {
    std::string id, file, start;
  } saved[] = {{"measurement_12", "m.txt", "CGATS.17\n"}, {"current", "job.zip", "PK"}};
  for (const auto& c : saved) {
    window->pickAnswer = (root_ / "chosen" / c.file).string();
    browser_->CallFromPage("ExportCgats", c.id);
    EXPECT_EQ(window->shownFiles.back(), *window->pickAnswer);
    EXPECT_EQ(ReadTextFile(*window->pickAnswer).substr(0, c.start.size()), c.start) << c.id;
  }
  EXPECT_TRUE(window->boxes.empty()) << window->boxes.front();
  browser_->CallFromPage("ExportCgats", "../measurement_12");
  browser_->CallFromPage("ExportCgats", "measurement_99");
  ASSERT_EQ(window->boxes.size(), 2u);
  EXPECT_EQ(window->boxes[0], "CGATS export: no measurement or job ../measurement_12");
  EXPECT_EQ(window->boxes[1],
            "CGATS export failed: no measurement measurement_99 in the job current");

  struct TMade {
    std::string bytes, name, type, error;
  };
  std::vector<TMade> made;
  auto collect = [&](std::string bytes, std::string name, std::string type, std::string error) {
    made.push_back({std::move(bytes), std::move(name), std::move(type), std::move(error)});
  };
  EXPECT_EQ(app_->DownloadForPage("report", "measurement_12", collect), "no download report");
  EXPECT_EQ(app_->DownloadForPage("cgats", "x/measurement_12", collect),
            "no measurement or job x/measurement_12");
  EXPECT_EQ(app_->DownloadForPage("cgats", "measurement_12", collect), "");
  EXPECT_EQ(app_->DownloadForPage("cgats", "current", collect), "");
  EXPECT_EQ(app_->DownloadForPage("cgats", "measurement_99", collect), "");
  ASSERT_TRUE(WaitFor([&] { return made.size() == 3; }));
  EXPECT_TRUE(made[0].bytes.starts_with("CGATS.17\n"));
  EXPECT_TRUE(made[0].name.ends_with("-measurement_12-front.txt")) << made[0].name;
  EXPECT_EQ(made[0].type, "text/plain; charset=utf-8");
  EXPECT_TRUE(made[1].bytes.starts_with("PK"));
  EXPECT_TRUE(made[1].name.ends_with("-cgats.zip")) << made[1].name;
  EXPECT_EQ(made[1].type, "application/zip");
  EXPECT_EQ(made[2].bytes, "");
  EXPECT_EQ(made[2].error, "no measurement measurement_99 in the job current");
}

// A job's colour report: sent to the report view, saved as a PDF where the save dialog says, and
// made for the headless bridge's download; an id that names no job is refused before anything
// is read.
TEST_F(CommandTest, ColourReportLoadedSavedAndDownloaded) {
  auto window = std::make_shared<TFakeWindowHost>();
  StartWithPress(SamplePressDoc(), "{}", window);
  Report(SampleMeasurement(12, "Front"));
  browser_->CallFromPage("LoadJobReport", "current");
  browser_->CallFromPage("LoadJobReport", "ostrel-job-none-20200101-000000-x-0000");
  const std::vector<JsonValue> loaded = Named("cockpit/LoadJobReport");
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(GetText(loaded[0], "id"), "current");
  EXPECT_EQ(GetText(loaded[0]["report"], "type"), "job-report");
  EXPECT_EQ(loaded[0]["report"]["sides"][0]["sheets"].get<int>(), 1);
  EXPECT_FALSE(HasMember(loaded[1], "report"));
  EXPECT_NE(GetText(loaded[1], "error").find("no job ostrel-job-none"), std::string::npos);

  fs::create_directories(root_ / "chosen");
  window->pickAnswer = (root_ / "chosen" / "report.pdf").string();
  browser_->CallFromPage("SaveReportPdf", "current");
  EXPECT_TRUE(window->boxes.empty()) << window->boxes.front();
  ASSERT_EQ(window->shownFiles.size(), 1u);
  EXPECT_EQ(ReadTextFile(*window->pickAnswer).substr(0, 5), "%PDF-");
  browser_->CallFromPage("SaveReportPdf", "../etc");
  ASSERT_EQ(window->boxes.size(), 1u);
  EXPECT_EQ(window->boxes[0].find("The colour report could not be made: no job ../etc"), 0u)
      << window->boxes[0];

  struct TMade {
    std::string bytes, name, type, error;
  };
  std::vector<TMade> made;
  auto collect = [&](std::string bytes, std::string name, std::string type, std::string error) {
    made.push_back({std::move(bytes), std::move(name), std::move(type), std::move(error)});
  };
  EXPECT_EQ(app_->DownloadForPage("report-pdf", "../etc", collect), "no job ../etc");
  EXPECT_EQ(app_->DownloadForPage("report-pdf", "current", collect), "");
  ASSERT_TRUE(WaitFor([&] { return made.size() == 1; }));
  EXPECT_TRUE(made[0].bytes.starts_with("%PDF-"));
  EXPECT_EQ(made[0].type, "application/pdf");
  EXPECT_TRUE(made[0].name.starts_with("colour-report-")) << made[0].name;
  EXPECT_TRUE(made[0].name.ends_with(".pdf")) << made[0].name;
  EXPECT_EQ(made[0].error, "");
}

TEST_F(CommandTest, WindowOperationsGoThroughTheWindow) {
  auto window = std::make_shared<TFakeWindowHost>();
  StartWithPress(SamplePressDoc(), R"({"style":"floating"})", window);
  browser_->CallFromPage("OpenSettings");
  browser_->CallFromPage("OpenKeyStatus");
  browser_->CallFromPage("OpenTargets");
  browser_->CallFromPage("SaveKeyStatus", R"({"1":[1,0,1]})");
  EXPECT_EQ(window->routes, (std::vector<std::string>{"qxcockpit/settings", "qxcockpit/keys",
                                                      "qxcockpit/density"}));
  EXPECT_EQ(window->closeSecondary, 1);
  window->secondary.clear();
  browser_->CallFromPage("GetAllWindows");
  window->pickAnswer = "/srv/scans";
  browser_->CallFromPage("FolderBrowserDialogVarde", "folder1");
  browser_->CallFromPage("AddNewFolder");
  browser_->CallFromPage("RunManualAliasTest", "Process Black", R"({"Process Black":"Black"})");
  EXPECT_EQ(
      window->secondary,
      (std::vector<std::string>{R"(cockpit/SetAllWindows {"list":["ostrels","Editor"]})",
                                R"(FolderBrowseSuccess {"field":"folder1","value":"/srv/scans"})",
                                R"(cockpit/NewSourceFolder {"path":"/srv/scans"})",
                                R"(cockpit/ResultFromAliasTest {"result":"black"})"}));
  EXPECT_EQ(Named("FolderBrowseSuccess").size(), 1u);
  EXPECT_TRUE(window->boxes.empty());

  // A floating window's position is kept when the cockpit ends.
  app_.reset();
  JsonValue config = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  EXPECT_EQ(GetInteger(config, "floating_left"), 321);
  EXPECT_EQ(GetInteger(config, "floating_top"), 123);
}

TEST_F(CommandTest, ChangeOrientationSavesOnlyARealChange) {
  StartWithPress(SamplePressDoc());
  EXPECT_FALSE(app_->ChangeOrientation("vertical"));  // docked vertically already
  EXPECT_TRUE(app_->ChangeOrientation("horizontal"));
  EXPECT_EQ(GetText(couch_->GetDocument(kCentralDatabase, "config-cockpit"), "orientation"),
            "horizontal");
  EXPECT_TRUE(app_->ChangeOrientation(""));
  EXPECT_EQ(GetText(couch_->GetDocument(kCentralDatabase, "config-cockpit"), "style"), "floating");
  EXPECT_TRUE(app_->ChangeOrientation(""));  // floating again: saved again
}

}  // namespace
}  // namespace qx::test
