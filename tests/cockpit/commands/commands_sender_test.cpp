// The senders against the test's database server: command documents member by member, the id
// clash retry, the throttle's timing and order, the version switch and the "ScanReceived" JMF
// through the show function.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "commands/commands_qxloop.h"
#include "main_loop_pump.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// PROGRAMFILES pointed at a temporary folder, with or without the version-8 marker.
class TProgramFiles {
 public:
  // The folder name carries the process id, and any leftover from an earlier run is removed first.
  // The marker file is written only when asked for. setenv overwrites PROGRAMFILES, so the senders
  // built afterwards see this folder.
  explicit TProgramFiles(bool withMarker) {
    dir_ = fs::temp_directory_path() / ("qx-programfiles-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Varde/OstrelHalden8");
    if (withMarker) std::ofstream(dir_ / "Varde/OstrelHalden8/Ostrels.exe") << "x";
    ::setenv("PROGRAMFILES", dir_.c_str(), 1);
  }
  // The variable is unset and the folder deleted, so the next test starts without a stale marker.
  ~TProgramFiles() {
    ::unsetenv("PROGRAMFILES");
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_;
};

class CommandSenders : public ::testing::Test {
 protected:
  // The commands database is shared by all tests. Its "already exists" error is swallowed so
  // repeated runs reuse it.
  void SetUp() override {
    try {
      db->CreateDatabase(kCommandsDatabase);
    } catch (const ECouchError_DbExists&) {
    }
  }
  // A clock that hands out the given times, one per stamp, and records when each was taken.
  TCommandsMaster::TClock PinnedClock(DateTime when) {
    // Every call returns the same time, so two writes in one test get the same stamp; the clash
    // test relies on this. Each call is recorded under the mutex, so taken.size() counts stamps
    // taken.
    return [this, when] {
      std::lock_guard lock(mutex);
      taken.push_back(std::chrono::steady_clock::now());
      return when;
    };
  }
  JsonValue Doc(const std::string& id) { return db->GetDocument(kCommandsDatabase, id); }
  // The stored payload members, without "_id" and "_rev".
  std::string Payload(const std::string& id) {
    // Dropping "_id" and "_rev" leaves only the payload, whose printed text also checks member
    // order.
    JsonValue doc = Doc(id);
    RemoveMember(doc, "_id");
    RemoveMember(doc, "_rev");
    return PrintJson(doc);
  }

  // The pump drives the main loop that the throttle's timer runs on; RunUntil spins it until a
  // condition holds.
  TMainLoopPump pump;
  std::shared_ptr<ICouchDB> db = NewCouchDB();
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> taken;
};

// mktime reads the fields as local time, and tm_isdst -1 lets it decide daylight saving. The
// command ids then show the same hour, minute and second, with the milliseconds added afterwards.
DateTime At(int hour, int minute, int second, int ms) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + std::chrono::milliseconds(ms);
}

TEST_F(CommandSenders, DocumentsCarryTheIdSchemeAndThePayloadMembersInOrder) {
  // With the marker present the senders count as version 8 and write documents instead of
  // returning JMF.
  TProgramFiles programFiles(true);
  TCommandsQXLoop loop(false, pump.Loop());
  TCommandsQXReport report(false, pump.Loop());
  ASSERT_TRUE(loop.IsV8());
  // The two senders are pinned one millisecond apart, so their stamps differ in the last digit.
  loop.SetClock(PinnedClock(At(9, 5, 7, 42)));
  report.SetClock(PinnedClock(At(9, 5, 7, 43)));
  // Stamps carry milliseconds as three digits after the point.
  const std::string s = "2026-01-05T09:05:07.042";

  // A version-8 send returns empty text. The ink densities given are not stored, and with the flag
  // false the instrument type reads "offline".
  EXPECT_EQ(loop.ScanReceived("ostrel-cockpit-scans", "measurement_3", "Back",
                              ParseJson(R"({"1":[1.2]})"), false, 17),
            "");
  EXPECT_EQ(Payload("QXLoop_2026-01-05T09:05:07.042_ScanReceived"),
            R"({"DB":"ostrel-cockpit-scans",)"
            R"("Document":"measurement_3","Side":"Back","InstrumentType":"offline",)"
            R"("SheetsDeltaCounter":17})");

  loop.Transfer(false, false);  // an empty command name: the id ends with "_"
  EXPECT_EQ(GetText(Doc("QXLoop_" + s + "_"), "_id"), "QXLoop_" + s + "_");
  // Transfer(true, false) names UpdateUnits_Upper and stores no payload members.
  loop.Transfer(true, false);
  EXPECT_EQ(Doc("QXLoop_" + s + "_UpdateUnits_Upper").size(), 2u);  // "_id", "_rev" only
  loop.LoadPastArchivedJob("Job 1", "archive-db");
  EXPECT_EQ(Payload("QXLoop_" + s + "_LoadPastArchivedJob"),
            R"({"JobName":"Job 1","DB":"archive-db"})");
  // A non-ASCII job name is stored as given, and the sheet stays a JSON number.
  report.OpenReportSheet("Job \u00e4", 4);
  EXPECT_EQ(Payload("QXReport_2026-01-05T09:05:07.043_OpenReportSheet"),
            R"({"Job":"Job \u00e4","Sheet":4})");
}

TEST_F(CommandSenders, ASecondCommandInTheSameMillisecondGetsTheRetryStampAThirdClashRaises) {
  TProgramFiles programFiles(true);
  TCommandsQXLoop loop(false, pump.Loop());
  loop.SetClock(PinnedClock(At(10, 0, 0, 1)));
  // The first write takes the plain stamp. The second clashes with it and is retried with ".001"
  // appended. The third clashes with both and raises the conflict error to the caller.
  loop.Archive("A");
  loop.Archive("B");
  EXPECT_EQ(GetText(Doc("QXLoop_2026-01-05T10:00:00.001_Archive"), "JobName"), "A");
  EXPECT_EQ(GetText(Doc("QXLoop_2026-01-05T10:00:00.001.001_Archive"), "JobName"), "B");
  EXPECT_THROW(loop.Archive("C"), ECouchError_Conflict);
}

TEST_F(CommandSenders, OtherWriteFailuresNameTheCommand) {
  TProgramFiles programFiles(true);
  // The third argument builds the database connection, here one that is given wrong credentials.
  TCommandsQXLoop loop(false, pump.Loop(), [] {
    auto c = NewCouchDB();
    c->SetNewCredentials("", "none", "wrong-password");
    return c;
  });
  try {
    loop.Activate();
    FAIL() << "no exception";
  } catch (const ECouchError_Conflict&) {
    FAIL() << "a conflict";
  } catch (const std::exception& e) {
    // A failure other than a conflict is reported with a message that begins by naming the
    // command.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot send command Activate: ", 0), 0u) << e.what();
  }
}

TEST_F(CommandSenders, ThrottleReleasesOnePerSecondInOrderWhileScanReceivedOvertakes) {
  TProgramFiles programFiles(true);
  // With true as the first argument, commands after the first are held and released by a timer.
  TCommandsQXLoop loop(true, pump.Loop());
  std::vector<std::string> order;
  // Stamps sort as text in time order, so ids greater than this prefix belong to this test.
  const std::string since = "QXLoop_" + CommandStamp(std::chrono::system_clock::now());
  // Each write takes a fresh stamp: record which command took it.
  loop.SetClock([&] {
    taken.push_back(std::chrono::steady_clock::now());
    return std::chrono::system_clock::now();
  });
  loop.TargetChanged("Front");  // written at once, starts the throttle
  loop.Archive("J1");           // held
  loop.Linearize("J1");         // held
  loop.ConfigPressChanged();    // held
  // Three commands are queued and only one stamp has been taken so far.
  EXPECT_EQ(loop.HeldBack(), 3u);
  EXPECT_EQ(taken.size(), 1u);
  loop.ScanReceived("db", "measurement_1", "Front", NewObject(), true, 0);  // at once
  loop.DeltaDensities("db", ParseJson(R"({"Side":"Front","Number":1})"),
                      ParseJson(R"({"patches_on_units_front":[1],"patches_on_keys_front":[1]})"),
                      NewObject(), 0);  // at once
  // ScanReceived and DeltaDensities skip the queue, so two more stamps exist before any held
  // command goes out.
  EXPECT_EQ(taken.size(), 3u);
  ASSERT_TRUE(pump.RunUntil([&] { return taken.size() == 6; }));
  // The timer is still running right after the last held write; it stops on the next tick, when it
  // finds the queue empty.
  EXPECT_TRUE(loop.ThrottleRunning());
  ASSERT_TRUE(pump.RunUntil([&] { return !loop.ThrottleRunning(); }));  // the following tick
  EXPECT_EQ(taken.size(), 6u);
  for (std::size_t i = 4; i < 6; ++i)
    EXPECT_GE(taken[i] - taken[i - 1], 900ms);
  // The first held command waits a full interval after the write that started the throttle.
  EXPECT_GE(taken[3] - taken[0], 900ms);

  JsonValue rows = db->GetAllDocs(kCommandsDatabase);
  for (const auto& row : rows) {
    std::string id = GetText(row, "id");
    // The command name is the text after the last underscore of the id.
    if (id > since && id.rfind("QXLoop_", 0) == 0) order.push_back(id.substr(id.rfind('_') + 1));
  }
  // Ids sort by their stamps: the order of writing.
  EXPECT_EQ(order, (std::vector<std::string>{"TargetChanged", "ScanReceived", "DeltaDensities",
                                             "Archive", "Linearize", "ConfigPressChanged"}));
  // A command sent after the timer stopped goes out at once again.
  loop.Activate();
  // With the timer stopped, the command is written at once and takes the seventh stamp.
  EXPECT_EQ(taken.size(), 7u);
}

TEST_F(CommandSenders, WithoutTheVersion8ProgramTheResultIsJmfAndNothingIsWritten) {
  // Without the marker the loop sender returns JMF text and writes nothing.
  TProgramFiles programFiles(false);
  TCommandsQXLoop loop(true, pump.Loop());
  EXPECT_FALSE(loop.IsV8());
  loop.SetClock(PinnedClock(At(12, 11, 29, 500)));
  auto before = db->GetAllDocs(kCommandsDatabase).size();
  EXPECT_EQ(loop.Synchronize(), "<JMF/>");
  std::string text = loop.KeyStatusChanged(ParseJson(R"({"inkkeys":{"1":[1,0],"2":[0]}})"));
  // The JMF time has whole seconds; the pinned 500 ms are dropped.
  EXPECT_NE(text.find(R"(Time="2026-01-05T12:11:29">)"), std::string::npos) << text;
  // The units come from the press document's inkkeys, with key states joined by blanks.
  EXPECT_NE(text.find(R"(><unit1 KeyStatus="1 0"/><unit2 KeyStatus="0"/></varde:command>)"),
            std::string::npos)
      << text;
  EXPECT_EQ(loop.Transfer(true, true).find(R"(QXH="UpdateUnits")") != std::string::npos, true);
  // No document was added by any of these sends.
  EXPECT_EQ(db->GetAllDocs(kCommandsDatabase).size(), before);
  TCommandsQXReport report(true, pump.Loop());
  // The report sender counts as version 8 even without the marker.
  EXPECT_TRUE(report.IsV8());
}

TEST_F(CommandSenders, ScanReceivedJmfComesFromTheJobShowWithTheJobDocuments) {
  TProgramFiles programFiles(false);
  const std::string jobDb = "qx-commands-job";
  db->DeleteDatabase(jobDb);
  db->CreateDatabase(jobDb);
  // The show function echoes the document's id and one field from each part of the request body.
  // That shows which documents the sender looked up and passed along.
  JsonValue design = ParseJson(R"({"_id":"_design/job","shows":{"loop_xml_export":
    "function(doc, req) { var b = JSON.parse(req.body); return { headers: {'Content-Type': 'text/xml'}, body: '<X doc=\"' + doc._id + '\" status=\"' + b.status.n + '\" oksheet=\"' + b.oksheet.n + '\" colorbar=\"' + b.colorbar._id + '\" ink=\"' + b.inktargets.k + '\"/>' }; }"}})");
  db->SaveDocument(jobDb, design);
  // Each document stores its own id in "n", so the echoed value tells which document was sent.
  for (const char* id : {"status", "press", "oksheet", "targetset", "colorbar_front",
                         "colorbar_back", "measurement_5"})
    db->SaveDocument(jobDb, ParseJson(std::string(R"({"_id":")") + id + R"(","n":")" + id + "\"}"));

  TCommandsQXLoop loop(true, pump.Loop());
  // The Back side makes the sender pick colorbar_back, and the given object arrives as
  // "inktargets".
  std::string xml =
      loop.ScanReceived(jobDb, "measurement_5", "Back", ParseJson(R"({"k":"v"})"), false, 0);
  EXPECT_EQ(
      xml,
      R"(<X doc="measurement_5" status="status" oksheet="oksheet" colorbar="colorbar_back" ink="v"/>)");
  // The job database is removed so later runs start empty.
  db->DeleteDatabase(jobDb);
}

}  // namespace
}  // namespace qx::test
