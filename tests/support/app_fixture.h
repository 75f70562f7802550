#pragma once
// A cockpit against the test's own database server: temporary folders for the cockpit, the
// instruments' folders and the program-files marker of the closed-loop program, a recording
// bridge, and the test's main thread as the main loop.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_qxcockpit.h"
#include "commands/command_document.h"
#include "database/documents.h"
#include "job_archives.h"
#include "main_loop_pump.h"
#include "page/recording_browser.h"
#include "text/helpers.h"

namespace qx::test {

namespace fs = std::filesystem;

inline std::string SampleText(const std::string& name) {
  return ReadTextFile(std::string(QX_TEST_DATA_DIR) + "/scans/" + name);
}

// The sample press document with the members the cockpit reads: 28 keys, zones per unit.
inline JsonValue SamplePressDoc(bool perfecting = true) {
  JsonValue press = ParseJson(SampleText("press-halden.json"));
  press["keys"] = 28;
  press["currentjob_name"] = "J16-0815 Catalogue";
  press["timestamp"] = "2016-05-20T13:00:00";
  for (const char* side : {"front", "back"})
    for (JsonValue& unit : press[side]) {
      JsonValue zones = JsonValue::array();
      for (int i = 0; i < 28; ++i)
        zones.push_back(50);
      unit["zonesettingsx"] = zones;
    }
  if (!perfecting) press["back"] = JsonValue::array();
  return press;
}

// The converted sample measurement (front, sheet 12).
inline JsonValue SampleMeasurement() {
  return ParseJson(SampleText("expected/job_front.svf.json"));
}

// The sample measurement as sheet `number` of `side`.
inline JsonValue SampleMeasurement(std::int64_t number, const std::string& side) {
  JsonValue m = SampleMeasurement();
  m["_id"] = MeasurementId(number);
  m["Number"] = number;
  m["Side"] = side;
  return m;
}

class CockpitTest : public ::testing::Test {
 public:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("qx-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "in");
    fs::create_directories(root_ / "programfiles/Varde/OstrelHalden8");
    std::ofstream(root_ / "programfiles/Varde/OstrelHalden8/Ostrels.exe") << "marker";
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("PROGRAMDATA", (root_ / "programdata").c_str(), 1);
    ::setenv("PROGRAMFILES", (root_ / "programfiles").c_str(), 1);
    // The programs a button may start (qxcockpit/programs): the test's own, never the user's.
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    couch_ = NewCouchDB();
    RemoveJobArchives(*couch_);
    couch_->DeleteDatabase(kScansDatabase);
    couch_->DeleteDatabase(kCentralDatabase);
    couch_->CreateDatabase(kCentralDatabase);
    ClearCommands();
    browser_ = std::make_shared<TRecordingBrowser>(pump_.Loop());
    timings_.scanPoll = std::chrono::milliseconds(200);
    timings_.loopWait = std::chrono::milliseconds(150);
  }

  void TearDown() override {
    app_.reset();
    pump_.RunFor(std::chrono::milliseconds(20));
    fs::remove_all(root_);
  }

  // Every command document except the design document goes.
  void ClearCommands() {
    JsonValue deletions = JsonValue::array();
    for (const JsonValue& row : couch_->GetAllDocs(kCommandsDatabase)) {
      std::string id = GetText(row, "id");
      if (id.rfind("_design/", 0) == 0) continue;
      JsonValue d = JsonValue::object();
      d["_id"] = id;
      d["_rev"] = GetText(row["value"], "rev");
      d["_deleted"] = true;
      deletions.push_back(d);
    }
    couch_->SaveBulk(kCommandsDatabase, deletions);
  }

  // Saves a document into "ostrel-central" over any stored copy (sample files carry revisions
  // of their own).
  void PutCentral(JsonValue doc) {
    RemoveMember(doc, "_rev");
    std::string id = GetText(doc, "_id");
    if (couch_->IsDocumentAvailable(kCentralDatabase, id))
      doc["_rev"] = couch_->GetDocumentRevision(kCentralDatabase, id);
    couch_->SaveDocument(kCentralDatabase, std::move(doc));
  }

  // A stored configuration watching the test's "in" folder (members given override).
  void PutConfig(const std::string& extraMembers = "{}") {
    JsonValue config =
        ParseJson(R"({"_id":"config-cockpit","folders":[{"FolderPath":")" +
                  (root_ / "in").string() + R"(","ScanType":"","ScanSubfolders":false}]})");
    JsonValue extra = ParseJson(extraMembers);
    for (auto& [name, value] : extra.items())
      config[name] = value;
    PutCentral(config);
  }

  void Start(std::shared_ptr<IWindowHost> windowHost = nullptr) {
    TCockpitEnvironment environment;
    environment.cockpitFolder = (root_ / "data/Varde/OstrelCockpit/").string();
    environment.documentsFolder = (root_ / "documents").string();
    environment.headless = windowHost == nullptr;
    TAppOptions options;
    options.windowHost = std::move(windowHost);
    options.timings = timings_;
    options.scanConverterFactory = converterFactory_;
    options.scanHandled = scanHandled_;
    app_ = std::make_unique<TAppQXCockpit>(
        browser_, pump_.Loop(), environment, [this] { ++closeRequests_; }, options);
    browser_->SetCallHandler([this](const std::string& n, const std::string& p1,
                                    const std::string& p2) { app_->HandleJSCallback(n, p1, p2); });
  }

  // Writes the list of programs a button may start.
  void ListPrograms(const std::string& text) {
    fs::create_directories(root_ / "config/qxcockpit");
    std::ofstream(root_ / "config/qxcockpit/programs") << text;
  }

  std::vector<JsonValue> Messages() const { return browser_->Messages(); }

  // The messages of one commit, event or action name, in order.
  std::vector<JsonValue> Named(const std::string& name) const {
    std::vector<JsonValue> out;
    for (const JsonValue& m : browser_->Messages())
      if (GetText(m, "_commit") == name || GetText(m, "_event") == name ||
          GetText(m, "_action") == name)
        out.push_back(m);
    return out;
  }

  // "_commit"/"_event"/"_action" names of all messages, in order.
  std::vector<std::string> MessageNames() const {
    std::vector<std::string> out;
    for (const JsonValue& m : browser_->Messages()) {
      for (const char* kind : {"_commit", "_event", "_action"})
        if (HasMember(m, kind)) out.push_back(GetText(m, kind));
    }
    return out;
  }

  std::vector<std::string> MessageBoxes() const {
    std::vector<std::string> out;
    for (const JsonValue& m : Named("MessageBox"))
      out.push_back(GetText(m, "_value"));
    return out;
  }

  bool HasConsoleLine(const std::string& prefix) const {
    for (const std::string& line : browser_->ConsoleLines())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // Command documents written for a program, by command name (third piece and qualifier).
  std::vector<JsonValue> Commands(const std::string& app, const std::string& name) {
    std::vector<JsonValue> out;
    for (const JsonValue& row : couch_->GetAllDocs(kCommandsDatabase, {{"include_docs", "true"}})) {
      std::string id = GetText(row, "id");
      if (id.rfind(app + "_", 0) != 0) continue;
      std::string rest = id.substr(app.size() + 1);
      auto cut = rest.find('_');
      if (cut != std::string::npos && rest.substr(cut + 1) == name) out.push_back(row["doc"]);
    }
    return out;
  }

  // A command to the cockpit, as a press-side program writes it.
  void SendToCockpit(const std::string& name, JsonValue payload = JsonValue::object()) {
    static std::atomic<int> serial{0};
    payload["_id"] = "QXCockpit_" + NowText(true) + std::to_string(serial++) + "_" + name;
    couch_->SaveDocument(kCommandsDatabase, payload);
  }

  // Waits until the command handler delivers commands (its watcher starts from the sequence it
  // finds when its thread first asks): a harmless command is sent until it arrives.
  void WaitForCommandWatch() {
    bool seen = false;
    for (int attempt = 0; attempt < 60 && !seen; ++attempt) {
      SendToCockpit("NoNeedsUserAction");
      seen = WaitFor([&] { return HasConsoleLine("Processing command: NoNeedsUserAction"); },
                     std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(seen) << "the command handler never delivered a command";
    pump_.RunFor(std::chrono::milliseconds(300));
    browser_->ClearRecords();
  }

  bool WaitFor(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return pump_.RunUntil(done, limit);
  }

  JsonValue ScansDoc(const std::string& id) { return couch_->GetDocument(kScansDatabase, id); }

  fs::path root_;
  TMainLoopPump pump_;
  std::shared_ptr<ICouchDB> couch_;
  std::shared_ptr<TRecordingBrowser> browser_;
  TAppTimings timings_;
  TScanConverterFactory converterFactory_;  // null: the real import
  std::function<void()> scanHandled_;       // see TAppOptions::scanHandled
  std::unique_ptr<TAppQXCockpit> app_;
  int closeRequests_ = 0;
};

}  // namespace qx::test
