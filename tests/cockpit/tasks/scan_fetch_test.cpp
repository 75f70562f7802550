// Folder watching with real folders and files: complete files taken in the order written, log
// copies, the pending folder, odd file names, the slow writer, a file that cannot be read, an
// unwritable log folder, conversion failures, a vanishing folder, the faults that used to lose a
// scan, and the X-Rite trigger folders.
#include "tasks/scan_fetch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "scan_fetch_fixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ScanFetch, TakesCompleteFilesInTheOrderWrittenKeepsALogCopyAndLeavesNothingPending) {
  const std::string svf = "[Sheet Information]\nMode:\tPrint\n\xc3\xa4";
  auto now = fs::file_time_type::clock::now();
  WriteFile(root / "in" / "scan \"7\" \xff\\x.SVF", "[Sheet Information]\nsecond");
  WriteFile(root / "in" / "a.svf", svf);                  // already there when watching starts
  fs::last_write_time(root / "in" / "a.svf", now - 20s);  // written first
  fs::last_write_time(root / "in" / "scan \"7\" \xff\\x.SVF", now - 10s);
  WriteFile(root / "in" / "notes.txt", "not a scan");
  fs::create_directories(root / "in" / "sub.svf");  // folders are skipped

  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return Files().size() == 2; }));
  auto files = Files();
  EXPECT_EQ(GetText(files[0], "type"), "SVF");
  EXPECT_EQ(GetText(files[1], "type"), "SVF");
  EXPECT_EQ(Texts(), (std::vector<std::string>{svf, "[Sheet Information]\nsecond"}));
  EXPECT_TRUE(Errors().empty());
  EXPECT_FALSE(fs::exists(root / "in" / "a.svf"));
  EXPECT_TRUE(fs::exists(root / "in" / "notes.txt"));
  EXPECT_TRUE(Pending().empty());

  auto copies = LogCopies();
  ASSERT_EQ(copies.size(), 2u);
  std::set<std::string> suffixes;
  for (auto& c : copies) {
    std::string name = c.filename().string();
    ASSERT_GE(name.size(), 16u);
    EXPECT_EQ(name[8], '-');
    EXPECT_EQ(name[15], '_');
    suffixes.insert(name.substr(16));
    if (name.substr(16) == "a.svf") {
      EXPECT_EQ(ReadFile(c), svf);
    }
  }
  EXPECT_EQ(suffixes, (std::set<std::string>{"a.svf", "scan \"7\" \xff\\x.SVF"}));
  EXPECT_TRUE(ConsoleHas(": source file deleted, saved to log: "));
  EXPECT_TRUE(ConsoleHas("File detected"));

  // The folder vanishes: skipped without a report; back again, it is watched again.
  fs::remove_all(root / "in");
  pump.RunFor(800ms);
  EXPECT_TRUE(Errors().empty());
  fs::create_directories(root / "in");
  WriteFile(root / "in" / "b.xml", "<PostScan/>");
  ASSERT_TRUE(pump.RunUntil([&] { return Files().size() == 3; }));
  EXPECT_EQ(GetText(Files()[2], "type"), "");  // unrecognised: still reported
}

TEST_F(ScanFetch, TargetFilesAreNotDetectedButSignalledFirst) {
  fs::create_directories(root / "tdf");
  WriteFile(root / "in" / "t.tdf", "target file");
  WriteFile(root / "tdf" / "any.xml", "<x/>");
  WriteFile(root / "in" / "t2.tvf", "[Sheet Information]\nMode:\tTarget");
  Watch({{(root / "in").string(), "SVF", false}, {(root / "tdf").string(), "TDF", false}},
        (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return Files().size() == 3; }));
  std::map<std::string, std::string> typeOf;
  for (auto& f : Files())
    typeOf[GetText(f, "text")] = GetText(f, "type");
  EXPECT_EQ(typeOf["target file"], "TDF");
  EXPECT_EQ(typeOf["<x/>"], "TDF");
  EXPECT_EQ(typeOf["[Sheet Information]\nMode:\tTarget"], "SVF");  // the content decides
  EXPECT_EQ(Detections(), 2);  // one per TDF file, right before its document
  for (std::size_t i = 0; i < reports.size(); ++i)
    if (GetText(reports[i], "type") == "TDF") {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(GetText(reports[i - 1], "_id"), "scan-detected");
    }
}

TEST_F(ScanFetch, AFileStillBeingWrittenIsTakenOnlyWhenItHasStoppedGrowing) {
  std::atomic<bool> writing{true};
  std::string expected = "[Sheet Information]\n";
  std::thread writer([&] {
    std::ofstream out(root / "in" / "slow.svf", std::ios::binary);
    out << "[Sheet Information]\n" << std::flush;
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(150ms);
      out << "line " << i << "\n" << std::flush;
    }
    writing = false;
  });
  for (int i = 0; i < 20; ++i)
    expected += "line " + std::to_string(i) + "\n";
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string(), 200);
  bool done = pump.RunUntil([&] { return !Files().empty(); });
  writer.join();
  ASSERT_TRUE(done);
  pump.RunFor(600ms);
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(GetText(Files()[0], "text"), expected);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ScanFetch, AnUnreadableFileIsReportedKeptAndTakenOnTheNextPass) {
  // A link to a file that is not there yet: listed, but copying fails on every attempt.
  fs::path link = root / "in" / "late\\scan.svf";
  fs::create_symlink(root / "elsewhere.svf", link);
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return !Errors().empty(); }));
  EXPECT_EQ(Errors()[0], "Error reading file " + link.string());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(ConsoleHas(": error accessing file on disk: " + link.string()));
  WriteFile(root / "elsewhere.svf", "[Sheet Information]\narrived");
  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  EXPECT_EQ(GetText(Files()[0], "text"), "[Sheet Information]\narrived");
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(ScanFetch, ALogCopyThatCannotBeWrittenIsReportedAndTheScanStillArrives) {
  WriteFile(root / "blocker", "a file where the log folder should be");
  WriteFile(root / "in" / "a.svf", "[Sheet Information]\nok");
  Watch({{(root / "in").string(), "SVF", false}}, (root / "blocker" / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return !Errors().empty() && !Files().empty(); }));
  EXPECT_EQ(
      Errors()[0].rfind("Error processing file " + (root / "in" / "a.svf").string() + ": ", 0), 0u)
      << Errors()[0];
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nok"});  // nothing lost
  EXPECT_TRUE(Pending().empty());
}

TEST_F(ScanFetch, AFileThatCannotBeConvertedIsReportedAndKeptInTheLogCopyOnly) {
  WriteFile(root / "in" / "b.svf", "[Sheet Information]\nBROKEN");
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return !Errors().empty(); }));
  EXPECT_EQ(Errors()[0], "Error processing file " + (root / "in" / "b.svf").string() +
                             ": Error processing into measurement: boom");
  ASSERT_EQ(LogCopies().size(), 1u);  // the text is kept
  EXPECT_EQ(ReadFile(LogCopies()[0]), "[Sheet Information]\nBROKEN");
  EXPECT_TRUE(Pending().empty());  // it can never become a measurement: not offered again
}

TEST_F(ScanFetch, TriggerFoldersFireOncePerNewLogAndOnSmallerNewerCsvFiles) {
  auto triggers = TScanFetch::TriggerFolders();
  ASSERT_EQ(triggers.size(), 3u);
  EXPECT_EQ(triggers[0].FolderPath,
            (root / "programdata" / "X-Rite/eXact InkKeyControl/LogFiles/").string());
  EXPECT_EQ(
      triggers[2].FolderPath,
      (root / "programdata" / "X-Rite/IntelliTrax/LogFiles/LOGGING_OFF-CURRENT_JOB/").string());
  fs::path logs = triggers[0].FolderPath, csvs = triggers[1].FolderPath;
  fs::create_directories(logs);
  fs::create_directories(csvs);
  auto now = fs::file_time_type::clock::now();
  WriteFile(logs / "LogFile_1.log", "old");
  fs::last_write_time(logs / "LogFile_1.log", now - 60s);

  Watch({}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return Detections() == 1; }));  // the newest log, once
  pump.RunFor(900ms);
  EXPECT_EQ(Detections(), 1);
  fs::last_write_time(logs / "LogFile_1.log", now);  // the same log touched again
  pump.RunFor(900ms);
  EXPECT_EQ(Detections(), 1);
  WriteFile(logs / "LogFile_2.log", "new");
  fs::last_write_time(logs / "LogFile_2.log", now + 5s);
  ASSERT_TRUE(pump.RunUntil([&] { return Detections() == 2; }));
  pump.RunFor(900ms);
  EXPECT_EQ(Detections(), 2);
  EXPECT_TRUE(fs::exists(logs / "LogFile_1.log"));  // trigger folders are never touched

  // Without logs (and with a fresh task): a csv newer than the last one reported fires when it
  // is smaller than the one examined before.
  fs::remove_all(logs);
  WriteFile(csvs / "scan.csv", std::string(50, 'x'));
  fs::last_write_time(csvs / "scan.csv", now + 10s);
  Watch({}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return Detections() == 3; }));  // smaller than 100000000
  WriteFile(csvs / "scan.csv", std::string(80, 'x'));             // grows: no fire
  fs::last_write_time(csvs / "scan.csv", now + 20s);
  pump.RunFor(1200ms);
  EXPECT_EQ(Detections(), 3);
  WriteFile(csvs / "scan.csv", std::string(10, 'x'));  // rewritten, smaller than 80: fires
  fs::last_write_time(csvs / "scan.csv", now + 30s);
  ASSERT_TRUE(pump.RunUntil([&] { return Detections() == 4; }));
  pump.RunFor(900ms);
  EXPECT_EQ(Detections(), 4);
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(fs::exists(csvs / "scan.csv"));
}

// Converts as the echo converter does once the test opens the gate: a conversion in progress.
struct TGate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool Waiting() {
    std::lock_guard lock(mutex);
    return waiting > 0;
  }
};

class TGatedConverter : public TEchoConverter {
 public:
  explicit TGatedConverter(std::shared_ptr<TGate> gate) : gate_(std::move(gate)) {}
  JsonValue ConvertScanText(std::string_view text, std::string_view scanType, ICouchDB& client,
                            const TConsoleLine& console) override {
    gate_->Pass();
    return TEchoConverter::ConvertScanText(text, scanType, client, console);
  }

 private:
  std::shared_ptr<TGate> gate_;
};

// The scan "a.svf" dropped and watched, its conversion held at the gate (null when it never got
// there).
std::shared_ptr<TGate> StartGatedConversion(ScanFetch& t) {
  auto gate = std::make_shared<TGate>();
  t.converterFactory = [gate] { return std::make_unique<TGatedConverter>(gate); };
  WriteFile(t.root / "in" / "a.svf", "[Sheet Information]\nA");
  t.Watch({{(t.root / "in").string(), "SVF", false}}, (t.root / "log").string());
  if (!t.pump.RunUntil([&] { return gate->Waiting(); })) return nullptr;
  return gate;
}

// The ways a scan used to be lost, each with inotify and with the poll that serves folders
// inotify cannot see into. Every case ends with each scan delivered exactly once and nothing
// left pending.
struct TFaultCase {
  const char* name;
  std::function<void(ScanFetch&)> run;
};

class ScanFetchFaults : public ScanFetch,
                        public ::testing::WithParamInterface<std::tuple<TFaultCase, bool>> {
 protected:
  void SetUp() override {
    ScanFetch::SetUp();
    if (std::get<1>(GetParam()))
      ::setenv("QXCOCKPIT_POLL_FOLDERS", "1", 1);
    else
      ::unsetenv("QXCOCKPIT_POLL_FOLDERS");
  }
  void TearDown() override {
    ScanFetch::TearDown();
    ::unsetenv("QXCOCKPIT_POLL_FOLDERS");
  }
};

// The cases' lambdas name std::ios::binary, run only by the tests, not while initializing.
// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init)
const TFaultCase kFaultCases[] = {
    {"FolderWatchingRestartedWhileAScanIsConverted",
     [](ScanFetch& t) {
       const auto gate = StartGatedConversion(t);
       ASSERT_TRUE(gate);
       // The settings saved unchanged: both tasks are replaced mid-conversion.
       t.fetch->StartFolderWatch({{(t.root / "in").string(), "SVF", false}},
                                 (t.root / "log").string());
       gate->Open();
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Files().empty(); }));
       t.pump.RunFor(1500ms);
       EXPECT_EQ(t.Texts(), std::vector<std::string>{"[Sheet Information]\nA"});
     }},
    {"TheProgramEndsWhileAScanIsConverted",
     [](ScanFetch& t) {
       const auto gate = StartGatedConversion(t);
       ASSERT_TRUE(gate);
       t.fetch.reset();
       gate->Open();
       t.pump.RunFor(800ms);
       EXPECT_TRUE(t.Files().empty());
       EXPECT_FALSE(fs::exists(t.root / "in" / "a.svf"));
       EXPECT_EQ(t.Pending().size(), 1u);  // waits for the next start
       t.converterFactory = nullptr;
       t.Watch({{(t.root / "in").string(), "SVF", false}}, (t.root / "log").string());
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Files().empty(); }));
       t.pump.RunFor(800ms);
       EXPECT_EQ(t.Texts(), std::vector<std::string>{"[Sheet Information]\nA"});
     }},
    {"AnEmptyFileHeldOpenIsTakenOnlyOnceItsWriterIsDone",
     [](ScanFetch& t) {
       const fs::path late = t.root / "in" / "late.svf";
       std::ofstream writer(late, std::ios::binary);  // created empty, kept open
       WriteFile(t.root / "in" / "empty.svf", "");    // closed empty: left alone
       t.Watch({{(t.root / "in").string(), "SVF", false}}, (t.root / "log").string());
       t.pump.RunFor(1500ms);  // several passes
       EXPECT_TRUE(t.Files().empty());
       EXPECT_TRUE(fs::exists(late));
       EXPECT_TRUE(t.ConsoleHas(": empty file left in the folder until it has content: " +
                                (t.root / "in" / "empty.svf").string()));
       writer << "[Sheet Information]\nwritten late";
       writer.close();
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Files().empty(); }));
       t.pump.RunFor(800ms);
       EXPECT_EQ(t.Texts(), std::vector<std::string>{"[Sheet Information]\nwritten late"});
       EXPECT_TRUE(fs::exists(t.root / "in" / "empty.svf"));
     }},
    {"AScanNotStoredIsOfferedAgainBeforeAnyLaterOne",
     [](ScanFetch& t) {
       t.holdScans = true;
       WriteFile(t.root / "in" / "a.svf", "[Sheet Information]\nA");
       t.Watch({{(t.root / "in").string(), "SVF", false}}, (t.root / "log").string());
       ASSERT_TRUE(t.pump.RunUntil([&] { return t.Files().size() == 1; }));
       WriteFile(t.root / "in" / "b.svf", "[Sheet Information]\nB");
       ASSERT_TRUE(t.pump.RunUntil([&] { return !fs::exists(t.root / "in" / "b.svf"); }));
       t.pump.RunFor(800ms);
       EXPECT_EQ(t.Files().size(), 1u);  // b waits for a
       t.holdScans = false;
       t.LetGoHeld();  // a could not be stored (the database was away)
       ASSERT_TRUE(t.pump.RunUntil([&] { return t.Files().size() == 3; }));
       EXPECT_EQ(t.Texts(),
                 (std::vector<std::string>{"[Sheet Information]\nA", "[Sheet Information]\nA",
                                           "[Sheet Information]\nB"}));
     }},
};

TEST_P(ScanFetchFaults, EveryScanArrivesExactlyOnce) {
  std::get<0>(GetParam()).run(*this);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFetchFaults,
                         ::testing::Combine(::testing::ValuesIn(kFaultCases), ::testing::Bool()),
                         [](const auto& test) {
                           return std::string(std::get<0>(test.param).name) +
                                  (std::get<1>(test.param) ? "_Poll" : "");
                         });

TEST_F(ScanFetch, ManyFilesAtOnceRenamedInOrAppendedToAreEachTakenOnceWhenComplete) {
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  pump.RunFor(400ms);
  std::set<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    std::string text = "[Sheet Information]\n" + std::to_string(i);
    WriteFile(root / "in" / ("many-" + std::to_string(i) + ".svf"), text);
    expected.insert(text);
  }
  // Written elsewhere and renamed in.
  WriteFile(root / "moved.svf", "[Sheet Information]\nmoved");
  fs::rename(root / "moved.svf", root / "in" / "moved.svf");
  expected.insert("[Sheet Information]\nmoved");
  // Written, closed, and opened again to append within the stability look.
  {
    std::ofstream(root / "in" / "appended.svf", std::ios::binary) << "[Sheet Information]\n";
    std::this_thread::sleep_for(20ms);
    std::ofstream(root / "in" / "appended.svf", std::ios::binary | std::ios::app) << "end";
  }
  expected.insert("[Sheet Information]\nend");
  ASSERT_TRUE(pump.RunUntil([&] { return Files().size() >= expected.size(); }, 60s));
  pump.RunFor(1000ms);
  auto texts = Texts();
  EXPECT_EQ(texts.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()), expected);
  EXPECT_TRUE(Pending().empty());
  EXPECT_TRUE(Errors().empty());
}

// Where the kernel tells who holds a file open, a writer that pauses longer than the stability
// look is waited for (a polled folder cannot tell, and takes what has come so far).
TEST_F(ScanFetch, AWriterPausingLongerThanTheLookIsWaitedForInAWatchedFolder) {
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  pump.RunFor(400ms);
  std::ofstream writer(root / "in" / "paused.svf", std::ios::binary);
  writer << "[Sheet Information]\nfirst half\n" << std::flush;
  pump.RunFor(1500ms);  // several passes and looks while the writer waits
  EXPECT_TRUE(Files().empty());
  writer << "second half";
  writer.close();
  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  pump.RunFor(600ms);
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nfirst half\nsecond half"});
}

// A watcher killed (SIGKILL) after taking a file and before the scan reached the application:
// the next watcher delivers it.
TEST_F(ScanFetch, AScanTakenByAKilledProgramArrivesAfterTheRestart) {
  WriteFile(root / "in" / "a.svf", "[Sheet Information]\nA");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto gate = std::make_shared<TGate>();  // never opened: killed mid-conversion
    converterFactory = [gate] { return std::make_unique<TGatedConverter>(gate); };
    Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
    pump.RunFor(60s);
    ::_exit(0);
  }
  bool taken = false;
  for (int i = 0; i < 200 && !taken; ++i) {
    std::this_thread::sleep_for(50ms);
    taken = !fs::exists(root / "in" / "a.svf") && Pending().size() == 1;
  }
  std::this_thread::sleep_for(200ms);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(taken);
  Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  pump.RunFor(600ms);
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nA"});
  EXPECT_TRUE(Pending().empty());
}

TEST(ScanFetchReports, EachStatusBecomesWhatTheApplicationReceives) {
  struct Case {
    TTaskReport status;
    std::string report;
    std::string console;
  };
  const Case cases[] = {
      {{"Error reading file /in/a\\b \"x\".svf", true, ParseJson(R"({"file":{"n":1}})")},
       R"({"error":"Error reading file /in/a\\b \"x\".svf"})",
       ""},
      {{"file", false, ParseJson(R"({"file":{"type":"measurement","n":2}})")},
       R"({"type":"measurement","n":2})",
       "File detected"},
      {{"scan-detected", false, ParseJson(R"({"file":{"n":3}})")},
       R"({"_id":"scan-detected"})",
       "Scan-detected"},
      {{},
       R"({"status":"created","error":false})",
       R"(Else detected {"status":"created","error":false})"},
      {{"seq", false, ParseJson(R"({"seq":"4"})")},
       R"({"status":"seq","error":false,"seq":"4"})",
       R"(Else detected {"status":"seq","error":false,"seq":"4"})"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    JsonValue report =
        ScanFetchReport(c.status, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(PrintJson(report), c.report) << c.status.status;
    EXPECT_EQ(lines,
              c.console.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.console});
  }
}

}  // namespace
}  // namespace qx::test
