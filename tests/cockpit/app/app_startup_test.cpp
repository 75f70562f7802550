// Start-up, configuration, the initial load and the page-call rules.
#include "app_fixture.h"
#include "database/design_doc.h"
#include "fake_window_host.h"
#include "fault_proxy.h"

namespace qx::test {
namespace {

TEST_F(CockpitTest, WithoutAConfigurationACompleteDefaultOneIsSavedOnce) {
  Start();
  JsonValue stored = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  EXPECT_EQ(GetText(stored, "language"), "en");
  EXPECT_EQ(GetText(stored, "style"), "appbar");
  EXPECT_EQ(GetInteger(stored, "transparency"), 65);
  EXPECT_EQ(GetInteger(stored, "transfer_together_interval_ms"), 2500);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(stored, "_rev")), 1);
  EXPECT_EQ(app_->GetConfig().rev, GetText(stored, "_rev"));
  EXPECT_TRUE(couch_->IsDatabaseAvailable(kScansDatabase));
  ASSERT_EQ(Named("cockpit/LoadSettings").size(), 1u);
  EXPECT_EQ(Named("cockpit/LoadConfigHalden").size(), 1u);

  // A second start reads it and saves nothing.
  app_.reset();
  Start();
  stored = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(GetText(stored, "_rev")), 1);
}

TEST_F(CockpitTest, AStoredConfigurationIsCompletedWithDefaultsInMemoryOnly) {
  PutConfig(R"({"transparency":0,"language":"","sheet_counter_ip":"10.0.0.9"})");
  PutCentral(ParseJson(R"({"_id":"config-halden","presetting":true})"));
  Start();
  TConfigCockpit config = app_->GetConfig();
  EXPECT_TRUE(config.enable_press_sync);  // missing member: on
  EXPECT_EQ(config.transparency, 65);
  EXPECT_EQ(config.language, "en");
  EXPECT_EQ(config.sheet_counter_ip, "10.0.0.9");
  JsonValue stored = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  EXPECT_FALSE(HasMember(stored, "enable_press_sync"));
  JsonValue halden = Named("cockpit/LoadConfigHalden").at(0);
  EXPECT_TRUE(GetBool(halden, "presetting")) << PrintJson(halden);
  EXPECT_EQ(GetText(halden, "_id"), "config-halden");

  // Stored false stays false.
  PutCentral([&] {
    JsonValue c = couch_->GetDocument(kCentralDatabase, "config-cockpit");
    c["enable_press_sync"] = false;
    return c;
  }());
  app_.reset();
  Start();
  EXPECT_FALSE(app_->GetConfig().enable_press_sync);
}

// The job's status and OK sheet are saved after every scan; their history is not kept for long
// (the server's work per save grows with it), at start and for every new job's database. The
// test's server has no "_revs_limit": the requests are read from the proxy in front of it.
TEST_F(CockpitTest, TheJobDatabaseKeepsAShortRevisionHistory) {
  const char* url = std::getenv("QXCOCKPIT_COUCHDB_URL");
  ASSERT_NE(url, nullptr) << "the suite runs under tools/node/with-couchdb.js";
  const std::string realURL = url;
  test::TFaultProxy proxy(realURL);
  PutConfig();
  ::setenv("QXCOCKPIT_COUCHDB_URL", proxy.RootURL().c_str(), 1);
  Start();
  ::setenv("QXCOCKPIT_COUCHDB_URL", realURL.c_str(), 1);
  app_->HandleScanFetchCallback(SampleMeasurement(3, "Front"));  // no OK sheet: a new job
  pump_.RunFor(std::chrono::milliseconds(1));
  ASSERT_TRUE(couch_->IsDocumentAvailable(kScansDatabase, "measurement_3"));
  int limits = 0;
  for (const JsonValue& request : ParseJson(proxy.Log()))
    if (GetText(request, "method") == "PUT" &&
        GetText(request, "path") == "/ostrel-cockpit-scans/_revs_limit")
      ++limits;
  EXPECT_EQ(limits, 2) << proxy.Log();
}

TEST_F(CockpitTest, AnUnreachableServerFailsConstructionInOneLine) {
  const char* url = std::getenv("QXCOCKPIT_COUCHDB_URL");
  ASSERT_NE(url, nullptr) << "the suite runs under tools/node/with-couchdb.js";
  const std::string real = url;
  ::setenv("QXCOCKPIT_COUCHDB_URL", "http://127.0.0.1:9/", 1);
  std::string message;
  try {
    Start();
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  ::setenv("QXCOCKPIT_COUCHDB_URL", real.c_str(), 1);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  EXPECT_EQ(message.rfind("The database server cannot be reached: ", 0), 0u) << message;
}

TEST_F(CockpitTest, InitialLoadSendsEverythingAndTellsTheClosedLoopProgramOnce) {
  PutConfig(R"({"language":"de"})");
  PutCentral(SamplePressDoc());
  fs::create_directories(root_ / "documents/Varde/lang");
  std::ofstream(root_ / "documents/Varde/lang/de.json") << R"({"Job information":"Auftrag"})";
  Start();
  couch_->SaveDocument(
      kScansDatabase,
      ParseJson(R"({"_id":"status","sheet_counter_front":0,"sheet_counter_back":12})"));
  couch_->SaveDocument(kScansDatabase,
                       ParseJson(R"({"_id":"measurement_12","type":"measurement","Side":"Back"})"));
  couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"oksheet","name":"J"})"));
  couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"report","pages":3})"));
  browser_->ClearRecords();

  browser_->CallFromPage("InitialLoad");
  EXPECT_EQ(
      MessageNames(),
      (std::vector<std::string>{
          "setTexts", "cockpit/LoadSettings", "cockpit/LoadConfigHalden",
          // Without a window the settings page shares the bridge: it gets the aliases too.
          "cockpit/LoadAlias", "cockpit/LoadPrograms", "cockpit/LoadPress", "cockpit/LoadStatus",
          "cockpit/LoadOKSheet", "cockpit/LoadMeasurementFront", "cockpit/LoadMeasurementBack",
          "cockpit/LoadReport", "cockpit/SetNotices", "setTexts"}));
  auto texts = Named("setTexts");
  EXPECT_EQ(GetText(texts[0], "Job information"), "Info");
  EXPECT_EQ(GetText(texts[1], "Job information"), "Auftrag");
  EXPECT_EQ(PrintJson(Named("cockpit/LoadMeasurementFront")[0]),
            R"({"_commit":"cockpit/LoadMeasurementFront"})");
  EXPECT_EQ(GetText(Named("cockpit/LoadMeasurementBack")[0], "_id"), "measurement_12");
  EXPECT_EQ(GetText(Named("cockpit/LoadPress")[0], "currentjob_name"), "J16-0815 Catalogue");
  EXPECT_EQ(GetInteger(Named("cockpit/LoadReport")[0], "pages"), 3);
  EXPECT_TRUE(MessageBoxes().empty());

  browser_->CallFromPage("InitialLoad");
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "QXCockpitLoaded").empty(); }));
  pump_.RunFor(std::chrono::milliseconds(1500));  // past the command throttle
  EXPECT_EQ(Commands("QXLoop", "QXCockpitLoaded").size(), 1u);
  EXPECT_EQ(Named("cockpit/LoadSettings").size(), 2u);
}

TEST_F(CockpitTest, ALanguageNamingAPathElsewhereIsNotRead) {
  PutConfig(R"({"language":"../secret"})");
  fs::create_directories(root_ / "documents/Varde");
  std::ofstream(root_ / "documents/Varde/secret.json") << R"({"token":"x"})";
  Start();
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");
  EXPECT_EQ(Named("setTexts").size(), 1u);  // the placeholder texts only
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CockpitTest, ABrokenLanguageFileIsReportedAndTheRestStillLoads) {
  PutConfig();
  fs::create_directories(root_ / "documents/Varde/lang");
  std::ofstream(root_ / "documents/Varde/lang/en.json") << "{not json";
  Start();
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].rfind("Error loading language: ", 0), 0u) << MessageBoxes()[0];
  // The steps after the language still ran: the closed-loop program is told.
  EXPECT_EQ(Named("cockpit/LoadSettings").size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return !Commands("QXLoop", "QXCockpitLoaded").empty(); }));
}

TEST_F(CockpitTest, PageCallsFailWithTheOperationsNameAndNeverCrash) {
  Start();
  browser_->ClearRecords();
  struct Call {
    std::string name, p1, p2;
    bool fails;
  };
  // About 1 MB nested 200 000 levels deep: copying it recursed once per level.
  const std::string deep = "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  const Call calls[] = {
      {"SaveKeyStatus", deep, "", true},
      {"RunManualAliasTest", "Spot 185 C", deep, true},
      {"SaveSettings", deep, "", true},
      {"SaveTargets", "[" + deep + "]", "", true},
      {"OpenOtherApp", deep, "", true},
      {"NoSuchOperation", "", "", true},
      {"GetConfig", "", "", true},
      {"GetCouchVersion", "", "", true},
      {"initialload", "", "", true},  // names are exact
      {"SaveSettings", "{not json", "", true},
      {"SaveSettings", "[1,2]", "", true},
      {"SaveTargets", "{\"a\":1}", "", true},
      {"OpenReportJob", "\"text\"", "", true},
      {"OpenOtherApp", "{", "", true},
      {"RunManualAliasTest", "Process Black", "{bad", true},
      {"RefreshDisplay", "", "", false},
      {"LogStoreCommit", "name", "{\"raw\":1}", false},
      {"LogStoreAction", "name", "", false},
      // p1 empty: called without parameters, whatever p2 holds.
      {"SaveKeyStatus", "", "{not json", false},
  };
  for (const Call& call : calls) {
    browser_->ClearRecords();
    browser_->CallFromPage(call.name, call.p1, call.p2);
    if (call.fails) {
      EXPECT_EQ(MessageBoxes(),
                std::vector<std::string>{"Error calling server function: " + call.name})
          << call.name << " " << call.p1;
    } else {
      EXPECT_TRUE(MessageBoxes().empty()) << call.name;
    }
  }
  // The empty key status went to the closed-loop program: no units.
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "KeyStatusChanged").empty(); }));
  EXPECT_EQ(PrintJson(Commands("QXLoop", "KeyStatusChanged")[0]["Units"]), "[]");
}

TEST_F(CockpitTest, PickersWithoutAWindowReportThatNoneIsAvailable) {
  Start();
  browser_->ClearRecords();
  browser_->CallFromPage("FolderBrowserDialogVarde", "sourceFolder");
  browser_->CallFromPage("FileDialogVarde", R"({"mask":"*.exe","id":"exe"})");
  browser_->CallFromPage("AddNewFolder");
  browser_->CallFromPage("AddNewAppButton");
  auto boxes = MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].rfind("Error on folder pick: ", 0), 0u);
  EXPECT_EQ(boxes[1].rfind("Error on file pick: ", 0), 0u);
  EXPECT_EQ(boxes[2].rfind("Error on folder pick: ", 0), 0u);
  EXPECT_EQ(boxes[3].rfind("Error on file pick: ", 0), 0u);
  EXPECT_NE(boxes[0].find("no folder picker"), std::string::npos);
}

TEST_F(CockpitTest, SaveSettingsFormsAndTheirEffect) {
  PutConfig();
  Start();
  JsonValue config = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  config["_commit"] = "cockpit/LoadSettings";
  config["language"] = "fr";
  JsonValue settings = JsonValue::object();
  settings["currentConfig"] = config;
  settings["aliasDoc"] = ParseJson(R"({"_id":"aliases","Process Black":"Black"})");
  browser_->ClearRecords();
  browser_->CallFromPage("SaveSettings", PrintJson(settings));
  EXPECT_TRUE(MessageBoxes().empty());
  JsonValue stored = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  EXPECT_EQ(GetText(stored, "language"), "fr");
  EXPECT_FALSE(HasMember(stored, "_commit"));
  EXPECT_EQ(GetText(couch_->GetDocument(kCentralDatabase, "aliases"), "Process Black"), "Black");
  EXPECT_FALSE(couch_->IsDocumentAvailable(kCentralDatabase, ""));
  EXPECT_EQ(app_->GetConfig().language, "fr");
  ASSERT_EQ(Named("cockpit/LoadSettings").size(), 1u);
  EXPECT_EQ(GetText(Named("cockpit/LoadSettings")[0], "language"), "fr");
  EXPECT_TRUE(HasConsoleLine("Watching ITX2 folder: " + (root_ / "programdata").string()));

  // Neither member: the object itself is saved (when it is the configuration).
  JsonValue whole = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  whole["language"] = "de";
  browser_->CallFromPage("SaveSettings", PrintJson(whole));
  EXPECT_EQ(GetText(couch_->GetDocument(kCentralDatabase, "config-cockpit"), "language"), "de");
  EXPECT_TRUE(MessageBoxes().empty());
}

// The page (and any database account) writes the configuration's buttons; only the programs
// this machine lists start, and the page saves nothing but the configuration, typed.
TEST_F(CockpitTest, ProgramButtonsStartOnlyListedProgramsAndSettingsSaveOnlyTheConfiguration) {
  const fs::path listed = root_ / "tools/listed";
  const fs::path unlisted = root_ / "tools/unlisted";
  fs::create_directories(listed.parent_path());
  for (const fs::path& program : {listed, unlisted}) {
    std::ofstream(program) << "#!/bin/sh\ntouch \"$0.ran\"\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  ListPrograms("# programs the press-side buttons may start\n\n  " + listed.string() +
               "  \nrelative/tool\n");
  PutConfig();
  Start();
  const std::string listPath = (root_ / "config/qxcockpit/programs").string();

  // The read-only list reaches the settings view with the configuration.
  browser_->ClearRecords();
  browser_->CallFromPage("InitialLoad");
  ASSERT_EQ(Named("cockpit/LoadPrograms").size(), 1u);
  JsonValue shown = Named("cockpit/LoadPrograms")[0];
  EXPECT_EQ(GetText(shown, "path"), listPath);
  EXPECT_EQ(PrintJson(shown["programs"]), "[\"" + listed.string() + "\"]");

  // Buttons written by the page itself.
  JsonValue config = couch_->GetDocument(kCentralDatabase, "config-cockpit");
  config["buttons"] = ParseJson(R"([{"name":"Listed","exe_path":")" + listed.string() +
                                R"(","restore_title":""},{"name":"Unlisted","exe_path":")" +
                                unlisted.string() + R"(","restore_title":""}])");
  JsonValue settings = JsonValue::object();
  settings["currentConfig"] = config;
  browser_->ClearRecords();
  browser_->CallFromPage("SaveSettings", PrintJson(settings));
  ASSERT_TRUE(MessageBoxes().empty()) << MessageBoxes()[0];
  EXPECT_EQ(Named("cockpit/LoadPrograms").size(), 1u);  // read anew with the configuration

  browser_->CallFromPage("OpenOtherApp", PrintJson(config["buttons"][0]));
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_TRUE(
      WaitFor([&] { return fs::exists(listed.string() + ".ran"); }, std::chrono::seconds(10)));
  browser_->ClearRecords();
  browser_->CallFromPage("OpenOtherApp", PrintJson(config["buttons"][1]));
  EXPECT_EQ(MessageBoxes(),
            std::vector<std::string>{"The program " + unlisted.string() +
                                     " is not started: only the programs listed in " + listPath +
                                     " may be started from the cockpit."});
  pump_.RunFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(unlisted.string() + ".ran"));

  // Documents the page may not save: nothing is written, the box names why.
  const std::string revision = couch_->GetDocumentRevision(kCentralDatabase, "config-cockpit");
  JsonValue wrongId = config;
  wrongId["_id"] = "press-halden";
  JsonValue wrongButton = config;
  wrongButton["buttons"][1]["exe_path"] = 5;
  JsonValue wrongNumber = config;
  wrongNumber["transparency"] = "65";
  JsonValue wrongList = config;
  wrongList["folders"] = "/tmp";
  JsonValue wrongAliases = ParseJson(R"({"_id":"config-cockpit","buttons":[]})");
  struct TCase {
    std::string settings, box;
  } cases[] = {
      {R"({"currentConfig":)" + PrintJson(wrongId) + "}",
       R"(Settings not saved: only the document "config-cockpit" is saved here, not "press-halden".)"},
      {R"({"_id":"extra-doc","value":5})",
       R"(Settings not saved: only the document "config-cockpit" is saved here, not "extra-doc".)"},
      {R"({"currentConfig":)" + PrintJson(wrongButton) + "}",
       R"(Settings not saved: the member "buttons[1].exe_path" of the configuration has the wrong type.)"},
      {PrintJson(wrongNumber),
       R"(Settings not saved: the member "transparency" of the configuration has the wrong type.)"},
      {R"({"currentConfig":)" + PrintJson(wrongList) + "}",
       R"(Settings not saved: the member "folders" of the configuration has the wrong type.)"},
      {R"({"currentConfig":)" + PrintJson(config) + R"(,"aliasDoc":)" + PrintJson(wrongAliases) +
           "}",
       R"(Settings not saved: only the document "aliases" is saved here, not "config-cockpit".)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.settings);
    browser_->ClearRecords();
    browser_->CallFromPage("SaveSettings", c.settings);
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{c.box});
  }
  EXPECT_EQ(couch_->GetDocumentRevision(kCentralDatabase, "config-cockpit"), revision);
  EXPECT_FALSE(couch_->IsDocumentAvailable(kCentralDatabase, "extra-doc"));
  EXPECT_FALSE(couch_->IsDocumentAvailable(kCentralDatabase, "press-halden"));
}

TEST_F(CockpitTest, TheServerVersionOrNA) {
  Start();
  std::string version = app_->GetCouchVersion();
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version, "N/A");
}

TEST_F(CockpitTest, SheetCounterReadingsReachThePageAsText) {
  Start();
  browser_->ClearRecords();
  app_->CallbackSheetCounter(-1, 0, true);
  app_->CallbackSheetCounter(1234, 7, false);
  auto commits = Named("cockpit/SetSheetCounter");
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(GetText(commits[0], "_value"), R"({"isError":true,"value":0})");
  EXPECT_EQ(GetText(commits[1], "_value"), R"({"isError":false,"value":1234})");
}

TEST_F(CockpitTest, UserActionsSendTheirCommands) {
  PutConfig();
  Start();
  couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"status","name":"J16-0815"})"));
  browser_->CallFromPage("InitialLoad");
  browser_->ClearRecords();
  browser_->CallFromPage("SaveTargets",
                         R"([{"colorcontrol_adjustment":0.5,"bestmatchmode":2},
                             {"colorcontrol_adjustment":"1,5","bestmatchmode":0}])");
  browser_->CallFromPage("SaveJob");
  browser_->CallFromPage("LinearizeJob");
  browser_->CallFromPage("OpenReportSheet", R"({"name":"J16-0815","sheet":"12"})");
  browser_->CallFromPage("OpenReportJob", R"({"name":"J16-0815"})");
  browser_->CallFromPage("GenericTest");
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{"done"});
  ASSERT_TRUE(WaitFor([&] { return !Commands("QXLoop", "ConfigPressChanged").empty(); },
                      std::chrono::seconds(30)));
  EXPECT_EQ(PrintJson(Commands("QXLoop", "BMode")[0]["Units"]),
            R"([{"Number":1,"ColorControl_Adjustment":0.5,"Value":2},)"
            R"({"Number":2,"ColorControl_Adjustment":1.5,"Value":0}])");
  EXPECT_EQ(GetText(Commands("QXLoop", "Archive")[0], "JobName"), "J16-0815");
  EXPECT_EQ(GetText(Commands("QXLoop", "Linearize")[0], "JobName"), "J16-0815");
  EXPECT_EQ(Commands("QXLoop", "LoadJob").size(), 2u);
  EXPECT_EQ(GetText(Commands("QXLoop", "TargetChanged")[0], "Side"), "front");
  JsonValue sheet = Commands("QXReport", "OpenReportSheet").at(0);
  EXPECT_EQ(GetText(sheet, "Job"), "J16-0815");
  EXPECT_EQ(GetInteger(sheet, "Sheet"), 12);
  EXPECT_EQ(GetText(Commands("QXReport", "OpenReportJob").at(0), "Job"), "J16-0815");

  // An empty targets list: no units at all.
  browser_->CallFromPage("SaveTargets", "[]");
  ASSERT_TRUE(WaitFor([&] { return Commands("QXLoop", "BMode").size() == 2; }));
}

// Only the configuration's program buttons start, in their folder, without a shell, and without
// the cockpit's secrets in their environment.
TEST_F(CockpitTest, OpenOtherAppStartsOnlyAConfiguredProgramInItsFolderWithoutSecrets) {
  const fs::path tool = root_ / "tools dir/mark tool";
  const fs::path other = root_ / "tools dir/other tool";
  const fs::path hacked = root_ / "tools dir/hacked";
  for (const fs::path& program : {tool, other}) {
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\nenv > \"$(basename \"$0\").env\"\n";
    fs::permissions(program, fs::perms::owner_all);
  }
  JsonValue button = JsonValue::object();
  button["name"] = "Mark";
  button["exe_path"] = tool.string();
  button["restore_title"] = "Mark";
  JsonValue buttons = JsonValue::object();
  buttons["buttons"].push_back(button);
  buttons["buttons"].push_back(ParseJson(R"({"name":"Shell","exe_path":")" +
                                         (root_ / "missing; touch hacked").string() + "\"}"));
  PutConfig(PrintJson(buttons));
  ListPrograms(tool.string() + "\n" + other.string() + "\n" +
               (root_ / "missing; touch hacked").string() + "\n");
  // The test database's password is in the environment (tools/node/with-couchdb.js).
  ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_PASSWORD"), nullptr);
  ::setenv("QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD", "the-new-user-secret", 1);
  ::setenv("QXCOCKPIT_CENTRAL_PASSWORD", "the-central-secret", 1);
  ::setenv("QX_TEST_PLAIN_SETTING", "kept", 1);
  Start();
  browser_->CallFromPage("OpenOtherApp", PrintJson(button));
  EXPECT_TRUE(MessageBoxes().empty());
  const fs::path env = tool.parent_path() / "mark tool.env";
  ASSERT_TRUE(
      WaitFor([&] { return fs::exists(env) && fs::file_size(env) > 0; }, std::chrono::seconds(10)));
  pump_.RunFor(std::chrono::milliseconds(100));
  std::stringstream text;
  text << std::ifstream(env).rdbuf();
  EXPECT_EQ(text.str().find("QXCOCKPIT_COUCHDB_PASSWORD="), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD="), std::string::npos);
  EXPECT_EQ(text.str().find("the-new-user-secret"), std::string::npos);
  EXPECT_EQ(text.str().find("the-central-secret"), std::string::npos);
  EXPECT_NE(text.str().find("QX_TEST_PLAIN_SETTING=kept"), std::string::npos);
  ::unsetenv("QX_TEST_PLAIN_SETTING");
  ::unsetenv("QXCOCKPIT_COUCHDB_NEW_USER_PASSWORD");
  ::unsetenv("QXCOCKPIT_CENTRAL_PASSWORD");

  // A program that is no button, however the page names it: the error box, nothing started.
  struct TCase {
    const char* name;
    std::string exePath;
  } cases[] = {{"another program", other.string()},
               {"a button's path in another case", root_.string() + "/tools dir/Mark tool"},
               {"a button's path with another window title", tool.string()},
               {"no path", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    browser_->ClearRecords();
    JsonValue app = button;
    app["exe_path"] = c.exePath;
    if (c.exePath == tool.string()) app["restore_title"] = "Other";
    browser_->CallFromPage("OpenOtherApp", PrintJson(app));
    EXPECT_EQ(MessageBoxes(),
              std::vector<std::string>{"Error calling server function: OpenOtherApp"});
  }
  // A configured path that is no program is simply not started (no shell reads it).
  browser_->ClearRecords();
  browser_->CallFromPage("OpenOtherApp", PrintJson(buttons["buttons"][1]));
  EXPECT_TRUE(MessageBoxes().empty());
  pump_.RunFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(tool.parent_path() / "other tool.env"));
  EXPECT_FALSE(fs::exists(root_ / "hacked"));
  EXPECT_FALSE(fs::exists("hacked"));
  EXPECT_FALSE(fs::exists(hacked));
}

TEST_F(CockpitTest, AHeadlessCockpitReadsThePressAndStatusAtStartAWindowedOneWaitsForThePage) {
  PutCentral(SamplePressDoc());
  Start();
  EXPECT_EQ(GetInteger(app_->PressDoc(), "keys"), 28);
  app_.reset();
  Start(std::make_shared<TFakeWindowHost>());
  EXPECT_TRUE(app_->PressDoc().empty());
  browser_->CallFromPage("InitialLoad");
  EXPECT_EQ(GetInteger(app_->PressDoc(), "keys"), 28);
}

TEST_F(CockpitTest, StartingPrunesLogFilesOfFifteenDaysAndMore) {
  const fs::path log = root_ / "data/Varde/OstrelCockpit/log";
  fs::create_directories(log);
  std::ofstream(log / "old_debug.json") << "{}";
  std::ofstream(log / "young_debug.json") << "{}";
  const auto now = std::chrono::system_clock::now();
  fs::last_write_time(log / "old_debug.json",
                      std::chrono::file_clock::from_sys(now - std::chrono::hours(24 * 16)));
  fs::last_write_time(log / "young_debug.json",
                      std::chrono::file_clock::from_sys(now - std::chrono::hours(24 * 13)));
  Start();
  EXPECT_FALSE(fs::exists(log / "old_debug.json"));
  EXPECT_TRUE(fs::exists(log / "young_debug.json"));
}

TEST_F(CockpitTest, TheTrendIsReadFromTheJobDesignDocumentAnOlderOneGetsTheView) {
  Start();
  // A job database from before the trend view: its design document has only "measurements"
  // (written over the one the start gave it).
  TDesignDoc old;
  old.id = kJobDesignId;
  old.rev = couch_->GetDocumentRevision(kScansDatabase, kJobDesignId);
  AddView(old, "measurements", JobMeasurementsMap());
  InstallDesignDoc(*couch_, kScansDatabase, old);
  couch_->SaveDocument(kScansDatabase, SampleMeasurement(7, "Front"));
  browser_->CallFromPage("LoadTrend");
  ASSERT_EQ(Named("cockpit/LoadTrend").size(), 1u) << PrintJson(JsonValue(MessageBoxes()));
  JsonValue trend = Named("cockpit/LoadTrend").at(0);
  ASSERT_EQ(trend["rows"].size(), 1u) << PrintJson(trend);
  EXPECT_EQ(PrintJson(trend["rows"][0]["key"]), R"(["front",7])");
  EXPECT_FALSE(HasMember(trend, "error"));
  EXPECT_TRUE(HasMember(couch_->GetDocument(kScansDatabase, kJobDesignId)["views"], "trend"));

  // Without a scans database: no rows, no error.
  couch_->DeleteDatabase(kScansDatabase);
  browser_->CallFromPage("LoadTrend");
  ASSERT_EQ(Named("cockpit/LoadTrend").size(), 2u);
  EXPECT_EQ(Named("cockpit/LoadTrend").at(1)["rows"].size(), 0u);
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CockpitTest, AStartGivesTheJobDatabaseOfAnOlderCockpitThisOnesViews) {
  // The job went on through an update of the cockpit: its design document has an older trend.
  couch_->CreateDatabase(kScansDatabase);
  TDesignDoc old = JobDesignDoc();
  AddView(old, "trend", R"(function (doc) { emit(doc._id, 1); })");
  InstallDesignDoc(*couch_, kScansDatabase, old);
  Start();
  EXPECT_EQ(PrintJson(couch_->GetDocument(kScansDatabase, kJobDesignId)["views"]),
            PrintJson(JobDesignDoc().views));
  EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CockpitTest, OpenViewOpensOnlyTheMeasurementAndTrendViews) {
  auto host = std::make_shared<TFakeWindowHost>();
  Start(host);
  browser_->CallFromPage("OpenView", "qxcockpit/trend");
  browser_->CallFromPage("OpenView", "qxcockpit/measurement/back");
  browser_->CallFromPage("OpenView", "../../etc/passwd");
  EXPECT_EQ(host->routes,
            (std::vector<std::string>{"qxcockpit/trend", "qxcockpit/measurement/back"}));
  EXPECT_EQ(host->boxes, std::vector<std::string>{"Error calling server function: OpenView"});
}

}  // namespace
}  // namespace qx::test
