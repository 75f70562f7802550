// Scan handling end to end: files dropped into a watched folder, reports of every kind, the
// numbering of sheets, the OK sheet and the status.
#include "app_fixture.h"
#include "fault_proxy.h"
#include "import/measurement.h"
#include "import/provider_xrite.h"
#include "import/scan_front.h"
#include "tasks/scan_converter_import.h"
#include "tcp_relay.h"

#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx::test {
namespace {

class ScanTest : public CockpitTest {
 public:
  void StartWithPress(JsonValue press, const std::string& config = "{}") {
    PutCentral(std::move(press));
    PutCentral(ParseJson(SampleText("aliases.json")));
    PutConfig(config);
    Start();
    browser_->ClearRecords();
  }

  // The targets report the watcher would hand over for the sample TVF.
  JsonValue TargetsReport() {
    return ConvertScanDocument(SampleText("job_front.tvf"), "TVF",
                               ParseJson(SampleText("aliases.json")), SamplePressDoc());
  }

  // Feeds a report as the watcher does and runs it to completion.
  void Report(const JsonValue& report) {
    app_->HandleScanFetchCallback(report);
    pump_.RunFor(std::chrono::milliseconds(1));
  }

  std::vector<std::string> LogFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "data/Varde/OstrelCockpit/log"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ScanTest, AScanFileDroppedIntoAWatchedFolderIsStoredShownAndAnnounced) {
  StartWithPress(SamplePressDoc());
  fs::copy_file(std::string(QX_TEST_DATA_DIR) + "/scans/job_front.svf", root_ / "in/scan.svf");
  ASSERT_TRUE(WaitFor([&] { return !Named("cockpit/NotifyProblemUnits").empty(); }));
  EXPECT_TRUE(MessageBoxes().empty());

  JsonValue stored = ScansDoc("measurement_12");
  EXPECT_EQ(GetText(stored, "type"), "measurement");
  EXPECT_EQ(GetInteger(stored, "Number"), 12);
  EXPECT_EQ(GetText(stored, "Side"), "Front");
  EXPECT_FALSE(HasMember(stored, "RealNumber"));
  EXPECT_EQ(MemberArray(stored, "Patches").size(), 192u);

  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_EQ(GetText(okSheet, "saved_by"), "ReceiveMeasurement");
  EXPECT_EQ(GetText(okSheet, "side"), "front");
  JsonValue black = okSheet["density_names"]["front"]["black"];
  ASSERT_EQ(black.size(), 28u);
  EXPECT_DOUBLE_EQ(AsNumber(black[0]), 1.8);
  JsonValue spot = okSheet["density_names"]["front"]["PANTONE 485 C"];
  EXPECT_DOUBLE_EQ(AsNumber(spot[0]), 0.0);  // the spot is measured at keys 3..26 only
  EXPECT_DOUBLE_EQ(AsNumber(spot[2]), 0.0);  // its patch at key 3 is not valid
  EXPECT_DOUBLE_EQ(AsNumber(spot[3]), 1.5);

  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetText(status, "name"), "J16-0815 Catalogue");
  EXPECT_EQ(GetInteger(status, "most_recent_sheet"), 12);
  EXPECT_EQ(GetInteger(status, "sheet_counter_front"), 12);
  EXPECT_EQ(GetInteger(status, "ok_sheet_number_front"), 0);  // fixed targets per unit
  EXPECT_EQ(GetText(status, "last_measurement_time"), "2016-05-20T14:03:09");
  EXPECT_EQ(GetText(status, "timestamp").size(), 19u);
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "_design/job"));  // a new job

  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }));
  JsonValue command = Commands("QXLoop", "ScanReceived")[0];
  EXPECT_EQ(GetText(command, "DB"), "ostrel-cockpit-scans");
  EXPECT_EQ(GetText(command, "Document"), "measurement_12");
  EXPECT_EQ(GetText(command, "Side"), "Front");
  EXPECT_EQ(GetText(command, "InstrumentType"), "offline");

  std::vector<std::string> names = MessageNames();
  // The scan set the OK sheet's targets: the page gets them before the measurement it measures
  // against them.
  const std::vector<std::string> expected = {
      "cockpit/LoadReport",        "cockpit/SetStatusFront",       "cockpit/LoadStatus",
      "cockpit/LoadOKSheet",       "cockpit/LoadMeasurementFront", "cockpit/FlashNewData",
      "cockpit/NotifyProblemUnits"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(PrintJson(Named("cockpit/LoadOKSheet")[0]["density_names"]),
            PrintJson(ScansDoc("oksheet")["density_names"]));
  EXPECT_EQ(GetText(Named("cockpit/SetStatusFront")[0], "_value"), "Pending");
  EXPECT_EQ(PrintJson(Named("cockpit/FlashNewData")[0]),
            R"({"side":"Front","_action":"cockpit/FlashNewData"})");
  JsonValue problems = Named("cockpit/NotifyProblemUnits")[0];
  EXPECT_EQ(GetText(problems, "side"), "front");
  EXPECT_TRUE(HasConsoleLine("Measurement saved, total patches 192"));
  EXPECT_TRUE(app_->LoopTimerRunningFront());
  EXPECT_FALSE(app_->LoopTimerRunningBack());

  // The log folder: the report, the newest measurement, the watcher's copy of the file.
  auto logs = LogFiles();
  EXPECT_NE(std::find(logs.begin(), logs.end(), "last_scan.json"), logs.end());
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& n) { return n.ends_with("_debug.json"); }),
            1);
  EXPECT_FALSE(fs::exists(root_ / "in/scan.svf"));

  // The same sheet again changes neither targets nor colours: no OK sheet is sent again.
  browser_->ClearRecords();
  fs::copy_file(std::string(QX_TEST_DATA_DIR) + "/scans/job_front.svf", root_ / "in/again.svf");
  ASSERT_TRUE(WaitFor([&] { return !Named("cockpit/NotifyProblemUnits").empty(); }));
  EXPECT_TRUE(Named("cockpit/LoadOKSheet").empty());
}

TEST_F(ScanTest, SheetNumbersOfBothSidesUnnumberedScansAndOverwrites) {
  StartWithPress(SamplePressDoc());
  Report(SampleMeasurement(5, "Back"));
  Report(SampleMeasurement(5, "Front"));
  EXPECT_EQ(GetText(ScansDoc("measurement_5"), "Side"), "Back");
  JsonValue front = ScansDoc("measurement_10005");
  EXPECT_EQ(GetInteger(front, "Number"), 10005);
  EXPECT_EQ(GetInteger(front, "RealNumber"), 5);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "sheet_counter_front"), 10005);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "sheet_counter_back"), 5);
  EXPECT_TRUE(HasConsoleLine("Measurement number already exists, get revision"));

  // The same front sheet again: the +10000 document is overwritten.
  Report(SampleMeasurement(5, "Front"));
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(ScansDoc("measurement_10005"), "_rev")), 2);
  // The same side again: overwritten under its own number.
  Report(SampleMeasurement(5, "Back"));
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(ScansDoc("measurement_5"), "_rev")), 2);

  // Without an id: filed under its number.
  JsonValue withoutId = SampleMeasurement(30, "Front");
  RemoveMember(withoutId, "_id");
  Report(withoutId);
  EXPECT_EQ(GetInteger(ScansDoc("measurement_30"), "Number"), 30);

  // Without sheet number: the status's newest sheet + 1.
  JsonValue status = ScansDoc("status");
  status["most_recent_sheet"] = 41;
  couch_->SaveDocument(kScansDatabase, status);
  Report(SampleMeasurement(0, "Front"));
  JsonValue unnumbered = ScansDoc("measurement_42");
  EXPECT_EQ(GetInteger(unnumbered, "Number"), 42);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "most_recent_sheet"), 42);
  EXPECT_TRUE(MessageBoxes().empty());

  // The view lists the sheets as scanned.
  JsonValue rows = couch_->GetView(kScansDatabase, "job", "measurements");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(GetInteger(rows[3]["value"], "n"), 5);
}

TEST_F(ScanTest, AReversePerfectingPressSwapsSidesAndReversesKeysByTheSwappedSide) {
  JsonValue press = SamplePressDoc();
  press["reverse_perfecting"] = true;
  StartWithPress(press, R"({"reverse_back":true})");
  browser_->CallFromPage("InitialLoad");  // the press copy
  browser_->ClearRecords();
  JsonValue m = SampleMeasurement(7, "Front");
  Report(m);
  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetInteger(status, "sheet_counter_back"), 7);
  EXPECT_EQ(GetInteger(status, "sheet_counter_front"), 0);
  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_EQ(GetText(okSheet, "side"), "back");
  EXPECT_TRUE(okSheet["density_names"]["back"].contains("black"));
  EXPECT_TRUE(okSheet["density_names"]["front"].empty());

  JsonValue stored = ScansDoc("measurement_7");
  const JsonValue& in = m["Patches"];
  const JsonValue& out = stored["Patches"];
  ASSERT_EQ(in.size(), out.size());
  const std::size_t last = in.size() - 1;
  EXPECT_EQ(GetInteger(out[0], "Number"), GetInteger(in[0], "Number"));
  EXPECT_EQ(GetInteger(out[0], "Key"), GetInteger(in[0], "Key"));
  EXPECT_EQ(PrintJson(out[0]["LAB"]), PrintJson(in[last]["LAB"]));
  EXPECT_EQ(PrintJson(out[last]["LAB"]), PrintJson(in[0]["LAB"]));
  EXPECT_EQ(GetInteger(out[last], "Key"), GetInteger(in[last], "Key"));
  // The page is told by the measurement's own side; the closed loop by the press's side.
  EXPECT_EQ(Named("cockpit/LoadMeasurementFront").size(), 1u);
  EXPECT_EQ(GetText(Named("cockpit/SetStatusFront")[0], "_value"), "Pending");
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }));
  EXPECT_EQ(GetText(Commands("QXLoop", "ScanReceived")[0], "Side"), "Back");
}

TEST_F(ScanTest, DifferentTargetsWithinAUnitMakeTheSheetTheOKSheetOfItsSide) {
  StartWithPress(SamplePressDoc());
  JsonValue m = SampleMeasurement(8, "Front");
  // Two solids of unit 3 with different targets; a later patch of the same ink and key wins.
  int changed = 0;
  for (JsonValue& p : m["Patches"])
    if (GetInteger(p, "UnitNumber") == 3 && GetText(p, "PatchType") == "Solid" &&
        GetInteger(p, "Key") == 5 && changed++ == 0)
      p["TargetDensity"] = 1.55;
  ASSERT_EQ(changed, 1);
  JsonValue duplicate = m["Patches"][0];  // black, key 1
  duplicate["TargetDensity"] = 1.9;
  m["Patches"].push_back(duplicate);
  Report(m);
  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetInteger(status, "ok_sheet_number_front"), 8);
  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_DOUBLE_EQ(AsNumber(okSheet["density_names"]["front"]["magenta"][4]), 1.55);
  EXPECT_DOUBLE_EQ(AsNumber(okSheet["density_names"]["front"]["black"][0]), 1.9);

  // Back to fixed targets: the OK sheet number is cleared; production starts in production mode.
  JsonValue fixed = SampleMeasurement(9, "Front");
  fixed["Mode"] = "Production";
  Report(fixed);
  status = ScansDoc("status");
  EXPECT_EQ(GetInteger(status, "ok_sheet_number_front"), 0);
  EXPECT_EQ(GetInteger(status, "production_number_front"), 0);  // the OK sheet was still set
  JsonValue production = SampleMeasurement(10, "Front");
  production["Mode"] = "Production";
  Report(production);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "production_number_front"), 10);
  JsonValue makeready = SampleMeasurement(11, "Front");
  makeready["Mode"] = "MakeReady";
  Report(makeready);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "production_number_front"), 0);
}

TEST_F(ScanTest, ScanStartErrorsAndNothing) {
  StartWithPress(SamplePressDoc());
  ASSERT_TRUE(app_->GetConfig().enable_press_sync);
  Report(ParseJson(R"({"_id":"scan-detected"})"));
  EXPECT_EQ(MessageNames(),
            (std::vector<std::string>{"cockpit/LoadReport", "MeasurementStartDetected"}));
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "Synchronize").empty(); }));

  browser_->ClearRecords();
  Report(ParseJson(R"({"status":"done","error":"Error processing file x: broken"})"));
  EXPECT_TRUE(HasConsoleLine("Error processing scan: Error processing file x: broken"));
  EXPECT_TRUE(Messages().empty());
  Report(JsonValue());
  Report(JsonValue::object());
  const auto logs = LogFiles();
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& n) { return n.find("_debug") != n.npos; }),
            2);  // each report its own file, also within one second
}

TEST_F(ScanTest, TargetsOutsideLoopModeMergeIntoTheOKSheet) {
  StartWithPress(SamplePressDoc());
  Report(SampleMeasurement(12, "Front"));
  browser_->ClearRecords();
  JsonValue report = TargetsReport();
  report["SheetInformation"]["Mode"] = "Target";
  report["SheetInformation"]["SheetNumber"] = "--";
  Report(report);
  EXPECT_TRUE(MessageBoxes().empty());
  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_EQ(GetText(okSheet, "saved_by"), "ReceiveNewTargets");
  EXPECT_EQ(GetText(okSheet, "xrite_mode"), "Target");
  EXPECT_EQ(GetText(okSheet, "side"), "front");
  EXPECT_EQ(okSheet["density_names"]["front"]["Black"].size(), 28u);
  // "--": the side's current sheet becomes the OK sheet.
  EXPECT_EQ(GetInteger(ScansDoc("status"), "ok_sheet_number_front"), 12);
  EXPECT_EQ(MessageNames(),
            (std::vector<std::string>{"cockpit/SetStatusFront", "cockpit/LoadOKSheet",
                                      "cockpit/NotifyProblemUnits"}));
  EXPECT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_12"));  // same job kept
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "TargetChanged").empty(); }));

  report["SheetInformation"]["Mode"] = "Retarget3";
  Report(report);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "ok_sheet_number_front"), 0);
}

TEST_F(ScanTest, TargetsOfAnotherJobInLoopModeStartANewJob) {
  StartWithPress(SamplePressDoc());
  WaitForCommandWatch();
  SendToCockpit("ModeLoop");
  ASSERT_TRUE(WaitFor([&] { return app_->IsLoopMode(); }));
  Report(SampleMeasurement(12, "Front"));
  browser_->ClearRecords();
  JsonValue report = TargetsReport();
  report["SheetInformation"]["JobName"] = "J16-0816 Next";
  Report(report);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_FALSE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_12"));
  JsonValue status = ScansDoc("status");
  EXPECT_EQ(GetText(status, "name"), "J16-0816 Next");
  EXPECT_EQ(GetInteger(status, "most_recent_sheet"), 0);
  JsonValue okSheet = ScansDoc("oksheet");
  EXPECT_EQ(GetText(okSheet, "name"), "J16-0816 Next");
  EXPECT_EQ(okSheet["density_names"]["front"].size(), 5u);
  EXPECT_TRUE(okSheet["density_names"]["back"].empty());
  EXPECT_EQ(MessageNames(),
            (std::vector<std::string>{"cockpit/LoadReport", "cockpit/SetStatusFront",
                                      "cockpit/SetStatusBack", "cockpit/SetStatusFront",
                                      "cockpit/LoadOKSheet", "cockpit/NotifyProblemUnits"}));

  // Targets of the same job whose inks are known keep the missing spots.
  okSheet["missing_spots"] = ParseJson(R"(["Orange"])");
  couch_->SaveDocument(kScansDatabase, okSheet);
  report["Inks"].push_back(ParseJson(R"({"InkName":"New Spot","PrintingUnit":"6"})"));
  Report(report);
  EXPECT_EQ(PrintJson(ScansDoc("oksheet")["missing_spots"]).find("Orange") != std::string::npos,
            true)
      << PrintJson(ScansDoc("oksheet")["missing_spots"]);
}

TEST_F(ScanTest, AMeasurementTheServerRefusesIsShownAndNotAnnounced) {
  StartWithPress(SamplePressDoc());
  Report(SampleMeasurement(3, "Front"));
  ASSERT_TRUE(WaitFor([&] { return Commands("QXLoop", "ScanReceived").size() == 1; }));
  JsonValue bad = SampleMeasurement(4, "Front");
  bad["_id"] = "_bad id";  // the server refuses ids beginning with "_"
  browser_->ClearRecords();
  Report(bad);
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].rfind("Error processing measurement: Error saving measurement: ", 0),
            0u)
      << MessageBoxes()[0];
  EXPECT_TRUE(HasConsoleLine("Error saving measurement: "));
  EXPECT_TRUE(Named("cockpit/FlashNewData").empty());
  EXPECT_TRUE(Named("cockpit/NotifyProblemUnits").empty());
  pump_.RunFor(std::chrono::milliseconds(300));
  EXPECT_EQ(Commands("QXLoop", "ScanReceived").size(), 1u);
}

// The real import, once the test lets it go on: a conversion in progress.
class TGatedImport : public IScanConverter {
 public:
  struct TGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool waiting = false;
  };
  explicit TGatedImport(std::shared_ptr<TGate> gate) : gate_(std::move(gate)) {}
  std::string DetectScanType(std::string_view text) override {
    return import_->DetectScanType(text);
  }
  JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB& client,
                            const TConsoleLine& console) override {
    {
      std::unique_lock lock(gate_->mutex);
      gate_->waiting = true;
      gate_->changed.wait(lock, [&] { return gate_->open; });
    }
    return import_->ConvertScanText(text, scanType, client, console);
  }

 private:
  std::shared_ptr<TGate> gate_;
  std::unique_ptr<IScanConverter> import_ = NewImportScanConverter();
};

// The ways a scan used to be lost between its file leaving the watched folder and its
// measurement being stored. Each case ends with the sample stored once as "measurement_12"
// (its first revision), announced once, and nothing left pending.
class ScanFaults : public ScanTest {
 public:
  void Drop(const std::string& name = "scan.svf") {
    fs::copy_file(std::string(QX_TEST_DATA_DIR) + "/scans/job_front.svf", root_ / "in" / name);
  }
  // The sample scan as sheet `sheet` (0: a scan without a sheet number).
  static std::string SampleSheet(int sheet) {
    std::string text = SampleText("job_front.svf");
    const std::string numbered = "SheetNumber:\t12";
    text.replace(text.find(numbered), numbered.size(), "SheetNumber:\t" + std::to_string(sheet));
    return text;
  }
  void DropSheet(int sheet) {
    std::ofstream(root_ / "in" / ("scan" + std::to_string(sheet) + ".svf"), std::ios::binary)
        << SampleSheet(sheet);
  }
  // Starts the cockpit with the sample press, talking to the test's server through a fault proxy
  // (its requests answered within `timeout` seconds when given); null when there is no server.
  std::unique_ptr<test::TFaultProxy> StartThroughProxy(const char* timeout = nullptr) {
    const char* url = std::getenv("QXCOCKPIT_COUCHDB_URL");
    if (!url) {
      ADD_FAILURE() << "the suite runs under tools/node/with-couchdb.js";
      return nullptr;
    }
    const std::string realURL = url;
    auto proxy = std::make_unique<test::TFaultProxy>(realURL);
    ::setenv("QXCOCKPIT_COUCHDB_URL", proxy->RootURL().c_str(), 1);
    if (timeout) ::setenv("QXCOCKPIT_COUCHDB_TIMEOUT", timeout, 1);
    StartWithPress(SamplePressDoc());
    ::setenv("QXCOCKPIT_COUCHDB_URL", realURL.c_str(), 1);
    ::unsetenv("QXCOCKPIT_COUCHDB_TIMEOUT");
    return proxy;
  }
  // Starts the cockpit with every conversion held until OpenGate.
  void StartGated() {
    converterFactory_ = [gate = gate_] { return std::make_unique<TGatedImport>(gate); };
    StartWithPress(SamplePressDoc());
  }
  bool Converting() {
    return WaitFor([&] {
      std::lock_guard lock(gate_->mutex);
      return gate_->waiting;
    });
  }
  void OpenGate() {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->changed.notify_all();
  }
  std::vector<fs::path> Pending() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(root_ / "data/Varde/OstrelCockpit/log/pending"))
      out.push_back(e.path());
    return out;
  }

  std::shared_ptr<TGatedImport::TGate> gate_ = std::make_shared<TGatedImport::TGate>();
};

struct TLostScanCase {
  const char* name;
  std::function<void(ScanFaults&)> run;
  const char* storedAs = "measurement_12";
};

// The cockpit in a child process that ends, as a kill would, once the scans `drop` puts into the
// watched folder have been handled (stored and announced) but before their pending entries are
// let go. Returns when the child has ended.
void KilledWhenHandled(ScanFaults& t, const std::function<void()>& drop) {
  t.PutCentral(SamplePressDoc());
  t.PutCentral(ParseJson(SampleText("aliases.json")));
  t.PutConfig();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    t.scanHandled_ = [] { ::_exit(0); };
    t.Start();
    drop();
    t.WaitFor([] { return false; }, std::chrono::seconds(30));
    ::_exit(3);  // never handled
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void KilledBeforeThePendingEntryGoes(ScanFaults& t, const std::string& scanText) {
  KilledWhenHandled(t,
                    [&] { std::ofstream(t.root_ / "in/scan.svf", std::ios::binary) << scanText; });
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(t.Commands("QXLoop", "ScanReceived").size(), 1u);
  EXPECT_FALSE(t.Pending().empty());  // still there: the next start handles it again
  t.Start();
}

// The cases' lambdas name std::ios::binary, run only by the tests, not while initializing.
// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init)
const TLostScanCase kLostScanCases[] = {
    {"FolderWatchingRestartedWhileTheScanIsConverted",
     [](ScanFaults& t) {
       t.StartGated();
       t.Drop();
       ASSERT_TRUE(t.Converting());
       // The settings view saves the configuration unchanged: folder watching restarts.
       t.app_->HandleJSCallback(
           "SaveSettings", PrintJson(t.couch_->GetDocument(kCentralDatabase, "config-cockpit")),
           "");
       t.OpenGate();
     }},
    {"TheProgramClosedWhileTheScanIsConverted",
     [](ScanFaults& t) {
       t.StartGated();
       t.Drop();
       ASSERT_TRUE(t.Converting());
       t.app_.reset();
       t.OpenGate();
       t.pump_.RunFor(std::chrono::milliseconds(500));
       EXPECT_FALSE(fs::exists(t.root_ / "in/scan.svf"));
       EXPECT_TRUE(t.couch_->GetAllDocs(kScansDatabase).empty() ||
                   !t.couch_->IsDocumentAvailable(kScansDatabase, "measurement_12"));
       t.converterFactory_ = nullptr;
       t.Start();  // the next start stores it
     }},
    {"AnEmptyFileOpenForWritingIsWrittenSecondsLater",
     [](ScanFaults& t) {
       t.StartWithPress(SamplePressDoc());
       std::ofstream writer(t.root_ / "in/scan.svf", std::ios::binary);
       t.pump_.RunFor(std::chrono::milliseconds(1500));  // several passes of the watcher
       EXPECT_TRUE(fs::exists(t.root_ / "in/scan.svf"));
       writer << SampleText("job_front.svf");
       writer.close();
     }},
    {"TheDatabaseServerIsAwayWhenTheScanAndACommandArrive",
     [](ScanFaults& t) {
       const char* url = std::getenv("QXCOCKPIT_COUCHDB_URL");
       ASSERT_NE(url, nullptr) << "the suite runs under tools/node/with-couchdb.js";
       const std::string realURL = url;
       TTcpRelay relay(std::stoi(realURL.substr(realURL.rfind(':') + 1)));
       ::setenv("QXCOCKPIT_COUCHDB_URL", relay.RootURL().c_str(), 1);
       t.StartWithPress(SamplePressDoc());
       ::setenv("QXCOCKPIT_COUCHDB_URL", realURL.c_str(), 1);
       t.WaitForCommandWatch();
       relay.Stop();
       t.Drop();
       t.SendToCockpit("NeedsUserAction");  // written while the cockpit cannot reach the server
       ASSERT_TRUE(t.WaitFor([&] { return !fs::exists(t.root_ / "in/scan.svf"); }));
       t.pump_.RunFor(std::chrono::milliseconds(2500));
       EXPECT_EQ(t.Pending().size(), 1u);  // it waits for the server
       relay.Start();
       ASSERT_TRUE(t.WaitFor([&] { return !t.Commands("QXLoop", "ScanReceived").empty(); }));
       ASSERT_TRUE(
           t.WaitFor([&] { return t.HasConsoleLine("Processing command: NeedsUserAction"); }));
       t.pump_.RunFor(std::chrono::milliseconds(800));  // all done before the relay goes
       const auto lines = t.browser_->ConsoleLines();
       EXPECT_EQ(std::count(lines.begin(), lines.end(), "Processing command: NeedsUserAction"), 1);
     }},
    {"KilledAfterTheScanWasAnnouncedBeforeItsPendingEntryWent",
     [](ScanFaults& t) { KilledBeforeThePendingEntryGoes(t, SampleText("job_front.svf")); }},
    {"AScanWithoutSheetNumberKilledAtTheSamePoint",
     [](ScanFaults& t) { KilledBeforeThePendingEntryGoes(t, ScanFaults::SampleSheet(0)); },
     "measurement_1"},
};

class LostScans : public ScanFaults, public ::testing::WithParamInterface<TLostScanCase> {};

TEST_P(LostScans, EveryScanTakenIsStoredOnceAndAnnounced) {
  GetParam().run(*this);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }));
  pump_.RunFor(std::chrono::milliseconds(800));
  JsonValue stored = ScansDoc(GetParam().storedAs);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(stored, "_rev")), 1);
  EXPECT_EQ(MemberArray(stored, "Patches").size(), 192u);
  EXPECT_EQ(Commands("QXLoop", "ScanReceived").size(), 1u);
  EXPECT_EQ(GetText(Commands("QXLoop", "ScanReceived")[0], "Document"), GetParam().storedAs);
  EXPECT_EQ(couch_->GetAllDocs(kScansDatabase).size(), 5u)
      << "the measurement, status, OK sheet and the job's two design documents (job, report)";
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LostScans, ::testing::ValuesIn(kLostScanCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A database server that fails a scan's writes: the scan is given up only for a reason in the
// scan itself. An error status, a conflict on the measurement or no answer at all keep it
// pending (the operator is told) until the server stores it; a conflict on the status or the OK
// sheet (another writer) is met by reading the current revision and applying the change again.
struct TServerFaultCase {
  const char* name;
  const char* rule;    // for tools/node/fault-proxy.js
  const char* notice;  // the start of the notice while the scan waits; null: it never waits
};

const TServerFaultCase kServerFaultCases[] = {
    {"ErrorStatusOnTheMeasurementSave",
     R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"type\":\\s*\"measurement\"",)"
     R"("action":"status","status":500})",
     "The database server fails to store scans"},
    {"ConflictOnTheMeasurementSave",
     R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"type\":\\s*\"measurement\"",)"
     R"("action":"status","status":409})",
     "The database server fails to store scans"},
    {"NoAnswerToTheMeasurementSave",
     R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"type\":\\s*\"measurement\"",)"
     R"("action":"hold"})",
     "The database server is not answering"},
    {"AnotherWriterOfTheStatus",
     R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"most_recent_sheet\":\\s*12",)"
     R"("action":"status","status":409,"times":3})",
     nullptr},
    {"AnotherWriterOfTheOKSheet",
     R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"_id\":\\s*\"oksheet\"",)"
     R"("action":"status","status":409,"times":3})",
     nullptr},
};

class ServerFaults : public ScanFaults, public ::testing::WithParamInterface<TServerFaultCase> {
 public:
  // The texts of the notices the page was sent last.
  std::vector<std::string> Notices() const {
    std::vector<std::string> texts;
    auto sent = Named("cockpit/SetNotices");
    if (sent.empty()) return texts;
    for (const JsonValue& notice : MemberArray(sent.back(), "_value"))
      texts.push_back(GetText(notice, "text"));
    return texts;
  }
  bool Noticed(const std::string& prefix) const {
    for (const std::string& text : Notices())
      if (text.starts_with(prefix)) return true;
    return false;
  }
};

TEST_P(ServerFaults, TheScanIsStoredAndAnnouncedOnceWhateverTheServerAnswered) {
  const auto proxy = StartThroughProxy("2");
  ASSERT_TRUE(proxy);
  proxy->AddRule(GetParam().rule);
  Drop();
  if (GetParam().notice) {
    ASSERT_TRUE(WaitFor([&] { return Noticed(GetParam().notice); })) << proxy->Log();
    pump_.RunFor(std::chrono::milliseconds(1500));  // tried again meanwhile
    EXPECT_EQ(Pending().size(), 1u) << "kept while the server fails it";
    EXPECT_TRUE(Commands("QXLoop", "ScanReceived").empty());
    EXPECT_TRUE(MessageBoxes().empty());
    proxy->ClearRules();
  }
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }))
      << PrintJson(JsonValue(browser_->ConsoleLines()));
  pump_.RunFor(std::chrono::milliseconds(800));
  JsonValue stored = ScansDoc("measurement_12");
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(stored, "_rev")), 1);
  EXPECT_EQ(MemberArray(stored, "Patches").size(), 192u);
  EXPECT_EQ(Commands("QXLoop", "ScanReceived").size(), 1u);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "most_recent_sheet"), 12);
  EXPECT_EQ(GetText(ScansDoc("oksheet"), "saved_by"), "ReceiveMeasurement");
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(Notices().empty()) << "the notice ends once the scan is stored";
  EXPECT_TRUE(MessageBoxes().empty());
  if (!GetParam().notice) {
    EXPECT_TRUE(HasConsoleLine("Another writer changed "));
  }
  if (HasFailure()) ADD_FAILURE() << PrintJson(JsonValue(browser_->ConsoleLines()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerFaults, ::testing::ValuesIn(kServerFaultCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A backlog: scans found at once are stored one after another and the job's status and OK sheet
// saved for several of them together, then each is announced. Sheets 21 to 26 end stored once,
// announced once each, in order, with the status and OK sheet after the last.
class Backlog : public ScanFaults {
 public:
  static constexpr int kFirst = 21;
  static constexpr int kLast = 26;
  void DropAll() {
    fs::create_directories(root_ / "staging");
    for (int sheet = kFirst; sheet <= kLast; ++sheet)
      std::ofstream(root_ / "staging" / ("scan" + std::to_string(sheet) + ".svf"), std::ios::binary)
          << SampleSheet(sheet);
    for (int sheet = kFirst; sheet <= kLast; ++sheet) {
      const std::string name = "scan" + std::to_string(sheet) + ".svf";
      fs::rename(root_ / "staging" / name, root_ / "in" / name);
    }
  }
  void ExpectAllStoredAndAnnouncedOnce() {
    constexpr std::size_t kCount = kLast - kFirst + 1;
    ASSERT_TRUE(WaitFor(
        [&] { return Commands("QXLoop", "ScanReceived").size() >= kCount && Pending().empty(); },
        std::chrono::seconds(30)))
        << Commands("QXLoop", "ScanReceived").size();
    pump_.RunFor(std::chrono::milliseconds(800));
    std::vector<std::string> announced;
    for (const JsonValue& command : Commands("QXLoop", "ScanReceived"))
      announced.push_back(GetText(command, "Document"));
    std::vector<std::string> expected;
    for (int sheet = kFirst; sheet <= kLast; ++sheet) {
      expected.push_back("measurement_" + std::to_string(sheet));
      EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(ScansDoc(expected.back()), "_rev")), 1);
    }
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced, expected);
    const JsonValue status = ScansDoc("status");
    EXPECT_EQ(GetInteger(status, "most_recent_sheet"), kLast);
    EXPECT_EQ(GetInteger(status, "sheet_counter_front"), kLast);
    const JsonValue okSheet = ScansDoc("oksheet");
    EXPECT_EQ(GetText(okSheet, "saved_by"), "ReceiveMeasurement");
    const JsonValue* targets = FindMember(okSheet, "density_names");
    EXPECT_TRUE(targets && FindMember(*targets, "front") &&
                !FindMember(*targets, "front")->empty());
    EXPECT_TRUE(MessageBoxes().empty());
  }
};

TEST_F(Backlog, KilledWhenAStoringRoundWasAnnouncedEachScanIsStoredAndAnnouncedOnce) {
  KilledWhenHandled(*this, [&] { DropAll(); });
  if (HasFatalFailure()) return;
  ASSERT_FALSE(Commands("QXLoop", "ScanReceived").empty());
  EXPECT_FALSE(Pending().empty());  // the round's entries are still there
  Start();
  ExpectAllStoredAndAnnouncedOnce();
}

TEST_F(Backlog, AStatusChangedByAnotherWriterMeanwhileGetsTheRoundsChangesAgain) {
  const auto proxy = StartThroughProxy();
  ASSERT_TRUE(proxy);
  // Every first status save of a round meets a conflict: the round's changes are applied to the
  // status read anew.
  proxy->AddRule(
      R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"most_recent_sheet\":\\s*2[1-6]",)"
      R"("action":"status","status":409,"times":3})");
  DropAll();
  ExpectAllStoredAndAnnouncedOnce();
  EXPECT_TRUE(HasConsoleLine("Another writer changed \"status\""));
}

// The import's rules (the press document's inks) read while the server answers errors: the scan
// waits for them instead of being converted without them.
TEST_F(ScanFaults, AScanIsNotConvertedWithoutItsRulesWhileTheServerFailsToGiveThem) {
  const auto proxy = StartThroughProxy();
  ASSERT_TRUE(proxy);
  proxy->AddRule(
      R"({"method":"GET","path":"^/ostrel-central/press-halden","action":"status","status":500,)"
      R"("times":3})");
  Drop();
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }));
  // After the failed reads the press document was read again, and only then was anything of the
  // scan stored.
  bool failed = false, readAfter = false, storedBefore = false;
  for (const JsonValue& request : ParseJson(proxy->Log())) {
    const std::string what = GetText(request, "method") + " " + GetText(request, "path");
    if (GetText(request, "action") == "status") failed = true;
    if (!failed) continue;
    if (what == "GET /ostrel-central/press-halden" && GetText(request, "action") == "forward")
      readAfter = true;
    if (what == "POST /ostrel-cockpit-scans" && !readAfter) storedBefore = true;
  }
  EXPECT_TRUE(failed && readAfter) << proxy->Log();
  EXPECT_FALSE(storedBefore) << "converted without the press document: " << proxy->Log();
  JsonValue stored = ScansDoc("measurement_12");
  EXPECT_EQ(MemberArray(stored, "Patches").size(), 192u);
}

// Two scans taken at once, the older one failed by the server for a while: the later one, already
// converted meanwhile, is not stored before it.
TEST_F(ScanFaults, AScanTheServerFailsIsStoredBeforeTheOneAfterIt) {
  const auto proxy = StartThroughProxy();
  ASSERT_TRUE(proxy);
  proxy->AddRule(
      R"({"method":"POST","path":"^/ostrel-cockpit-scans/?$","body":"\"_id\":\\s*\"measurement_101\"",)"
      R"("action":"status","status":500,"times":4})");
  for (int sheet : {101, 102})
    DropSheet(sheet);
  ASSERT_TRUE(WaitFor([&] { return Commands("QXLoop", "ScanReceived").size() == 2; }));
  std::vector<std::string> order;
  for (const JsonValue& change : couch_->GetChanges(kScansDatabase))
    if (GetText(change, "id").starts_with(kMeasurementIdPrefix))
      order.push_back(GetText(change, "id"));
  EXPECT_EQ(order, (std::vector<std::string>{"measurement_101", "measurement_102"}));
}

// Another program updates the status all the time while scans arrive: every scan still reaches
// the status and the press.
TEST_F(ScanFaults, AnotherWriterOfTheStatusDoesNotKeepThePressUninformed) {
  StartWithPress(SamplePressDoc());
  Drop("first.svf");
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ScanReceived").empty(); }));
  std::atomic<bool> writing{true};
  std::atomic<int> written{0};
  std::thread writer([&] {
    auto other = NewCouchDB();
    while (writing) {
      try {
        JsonValue status = other->GetDocument(kScansDatabase, "status");
        status["press_note"] = written.load();
        other->SaveDocument(kScansDatabase, status);
        ++written;
      } catch (const std::exception&) {
        // the cockpit got in between: the next round reads again
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(35));
    }
  });
  constexpr int kScans = 10;
  for (int sheet = 101; sheet < 101 + kScans; ++sheet)
    DropSheet(sheet);
  const bool all = WaitFor([&] { return Commands("QXLoop", "ScanReceived").size() == kScans + 1; },
                           std::chrono::seconds(60));
  writing = false;
  writer.join();
  ASSERT_TRUE(all) << Commands("QXLoop", "ScanReceived").size();
  EXPECT_GT(written.load(), 0);
  EXPECT_EQ(GetInteger(ScansDoc("status"), "most_recent_sheet"), 100 + kScans);
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(MessageBoxes().empty());
}

// Targets merged into an OK sheet read from the database (members in the server's order, no
// "rgb" or "missing_spots" yet): every member is added without disturbing the others.
TEST(TargetsIntoStoredOKSheet, AddsTheMissingMembersSafely) {
  JsonValue okSheet = ParseJson(
      R"({"_id":"oksheet","density_names":{"front":{},"back":{"Black":[1]}},"name":"J"})");
  const auto targets = RecordFromJson<TBaseTargetsXRite>(ConvertScanDocument(
      SampleText("job_front.tvf"), "TVF", ParseJson(SampleText("aliases.json")), SamplePressDoc()));
  TProviderXRite::ConvertToOKSheet(targets, okSheet, nullptr, "front", nullptr);
  EXPECT_EQ(okSheet["density_names"]["front"].size(), 5u);
  EXPECT_EQ(okSheet["density_names"]["back"].size(), 1u);
  EXPECT_EQ(okSheet["rgb"].size(), 5u);
  EXPECT_TRUE(okSheet["missing_spots"].is_array());
}

}  // namespace
}  // namespace qx::test
