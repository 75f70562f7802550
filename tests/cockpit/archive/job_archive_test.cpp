// The job archive against the suite's database server: the live job followed into its archive,
// a job's end that leaves nothing of it only in the live database, an installation's running job
// archived at the first start, a reset interrupted between any two of its steps, the server
// stopped, and an archive that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_names.h"
#include "archive/job_archive.h"
#include "archive/jobs_index.h"
#include "archive/retention.h"
#include "couchdb/couch_errors.h"
#include "couchdb/couch_settings.h"
#include "database/design_doc.h"
#include "database/documents.h"
#include "fault_proxy.h"
#include "job_archives.h"
#include "tcp_relay.h"
#include "text/helpers.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// id -> revision of every document of a database but its design documents.
std::map<std::string, std::string> Revisions(ICouchDB& couch, const std::string& db) {
  std::map<std::string, std::string> revs;
  for (const JsonValue& row : couch.GetAllDocs(db)) {
    const std::string id = GetText(row, "id");
    if (!id.starts_with("_design/")) revs[id] = GetText(row["value"], "rev");
  }
  return revs;
}

class JobArchiveTest : public ::testing::Test {
 public:
  void SetUp() override {
    const char* url = std::getenv("QXCOCKPIT_COUCHDB_URL");
    ASSERT_NE(url, nullptr) << "run through ctest (tools/node/with-couchdb.js)";
    url_ = url;
    couch_ = NewCouchDB();
    test::RemoveJobArchives(*couch_);
    folder_ = fs::temp_directory_path() / ("qx-archive-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    NewLiveJob("Catalogue");
  }
  void TearDown() override {
    archive_.reset();
    fs::remove_all(folder_);
  }

  // The live database made anew, with a job's status, OK sheet and `sheets` measurements (a
  // reset makes it without them: its caller writes the new status after).
  void NewLiveJob(const std::string& name, int sheets = 3, bool documents = true) {
    couch_->DeleteDatabase(kScansDatabase);
    couch_->CreateDatabase(kScansDatabase);
    InstallDesignDoc(*couch_, kScansDatabase, JobDesignDoc());
    if (!documents) return;
    couch_->SaveDocument(kScansDatabase,
                         ParseJson(R"({"_id":"status","name":")" + name + R"(","created":"c"})"));
    couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"oksheet","name":")" + name + "\"}"));
    for (int n = 1; n <= sheets; ++n)
      StoreSheet(n);
  }

  void StoreSheet(int n, const std::string& side = "Front") {
    couch_->SaveDocument(
        kScansDatabase,
        ParseJson(R"({"_id":")" + MeasurementId(n) + R"(","type":"measurement",)" + R"("Number":)" +
                  std::to_string(n) + R"(,"Side":")" + side + R"(","Patches":[]})"));
  }

  std::unique_ptr<TJobArchive> NewArchive(const std::string& rootURL = {}) {
    TCouchFactory factory;
    std::shared_ptr<ICouchDB> couch = couch_;
    if (!rootURL.empty()) {
      factory = [rootURL] { return std::make_shared<TCouchDBIndy>(rootURL); };
      couch = factory();
    }
    return std::make_unique<TJobArchive>(
        couch, factory,
        TJobArchiveSettings{kScansDatabase, "halden", (folder_ / "unarchived").string()},
        [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          log_.push_back(line);
        },
        [this](const std::string& problem) {
          std::lock_guard lock(mutex_);
          problems_.push_back(problem);
        });
  }

  TJobStart Start(const std::string& name = {}) {
    TJobStart job;
    job.name = name;
    job.press = ParseJson(R"({"_id":"press-halden","_rev":"7-x","keys":28})");
    job.config = RecordFromJson<TConfigCockpit>(JsonValue::object());
    return job;
  }

  std::string Pointer() {
    try {
      return GetText(couch_->GetLocal(kScansDatabase, kArchivePointerName), "archive");
    } catch (const ECouchError_NotFound&) {
      return {};
    }
  }

  // A reset as the cockpit makes it: the old job ended, the live database made anew.
  void Reset(TJobArchive& archive, const std::string& next) {
    archive.EndJob();
    NewLiveJob(next, 0, false);
    archive.BeginJob(Start(next));
    couch_->SaveDocument(kScansDatabase, ParseJson(R"({"_id":"status","name":")" + next + "\"}"));
  }

  // How many archives hold this revision of the document.
  int ArchivesHolding(const std::string& id, const std::string& rev) {
    int count = 0;
    for (const JsonValue& name : couch_->GetAllDBs()) {
      const std::string db = name.is_string() ? name.get<std::string>() : std::string();
      if (!db.starts_with(kArchivePrefix)) continue;
      JsonValue ask = JsonValue::object();
      ask[id] = JsonValue::array({rev});
      if (!HasMember(couch_->RevsDiff(db, ask), id)) ++count;
    }
    return count;
  }

  void ExpectEachInExactlyOneArchive(const std::map<std::string, std::string>& docs) {
    for (const auto& [id, rev] : docs)
      EXPECT_EQ(ArchivesHolding(id, rev), 1) << id << " " << rev;
  }

  std::vector<std::string> Problems() {
    std::lock_guard lock(mutex_);
    return problems_;
  }

  std::string url_;
  std::shared_ptr<ICouchDB> couch_;
  fs::path folder_;
  std::unique_ptr<TJobArchive> archive_;
  std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<std::string> problems_;
};

TEST_F(JobArchiveTest, TheLiveJobIsFollowedIntoItsArchiveAsItRuns) {
  archive_ = NewArchive();
  archive_->Open(Start());
  const std::string id = archive_->CurrentId();
  ASSERT_TRUE(IsArchiveName(id)) << id;
  EXPECT_EQ(Pointer(), id);
  EXPECT_TRUE(id.starts_with("ostrel-job-halden-")) << id;
  EXPECT_TRUE(id.find("-catalogue-") != std::string::npos) << id;  // the status's name

  // What was there and what comes: each revision arrives without a job's end.
  StoreSheet(4, "Back");
  ASSERT_TRUE(WaitUntil([&] { return Revisions(*couch_, id).contains(MeasurementId(4)); }));
  for (const auto& [doc, rev] : Revisions(*couch_, kScansDatabase)) {
    EXPECT_TRUE(WaitUntil([&, d = doc, r = rev] { return ArchivesHolding(d, r) == 1; })) << doc;
  }
  // The job's document: running, its name and, soon, its sheets per side.
  auto sheetsCounted = [&] {
    auto job = ReadJobIndex(*couch_, id);
    return job && job->sheets.front == 3 && job->sheets.back == 1;
  };
  EXPECT_TRUE(WaitUntil(sheetsCounted));
  const auto job = ReadJobIndex(*couch_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, kJobRunning);
  EXPECT_EQ(job->name, "Catalogue");
  EXPECT_EQ(job->press_id, "halden");
  // What reading the archive later needs: the press at the start and the tolerances in force.
  const JsonValue press = couch_->GetDocument(id, kArchivedPressId);
  EXPECT_EQ(GetInteger(press, "keys"), 28);
  EXPECT_DOUBLE_EQ(GetNumber(couch_->GetDocument(id, kArchivedConfigId), "tolerance_delta_e_cmy"),
                   3.5);
  EXPECT_TRUE(Problems().empty() || Problems().back().empty());
}

TEST_F(JobArchiveTest, AJobsEndLeavesNothingOnlyInTheLiveDatabase) {
  archive_ = NewArchive();
  archive_->Open(Start());
  const std::string first = archive_->CurrentId();
  // Stored just before the end: the end does not wait for the follower, it copies.
  for (int n = 4; n <= 30; ++n)
    StoreSheet(n);
  const auto stored = Revisions(*couch_, kScansDatabase);
  const TJobEnd end = archive_->EndJob();
  EXPECT_EQ(end.archive, first);
  EXPECT_EQ(end.documents, 32);
  EXPECT_TRUE(end.unarchivedFile.empty());
  ExpectEachInExactlyOneArchive(stored);
  const auto job = ReadJobIndex(*couch_, first);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, kJobEnded);
  EXPECT_TRUE(ParseUtcText(job->ended)) << job->ended;
  EXPECT_EQ(job->documents, 32);

  NewLiveJob("Flyer", 0, false);
  archive_->BeginJob(Start("Flyer"));
  // The ended job's figures are made whole in the background, as the server indexes it.
  EXPECT_TRUE(WaitUntil([&] {
    auto ended = ReadJobIndex(*couch_, first);
    return ended && ended->sheets.front == 30 && ended->state == kJobEnded;
  }));
  EXPECT_NE(archive_->CurrentId(), first);
  EXPECT_EQ(Pointer(), archive_->CurrentId());
  EXPECT_TRUE(archive_->CurrentId().find("-flyer-") != std::string::npos);
  // An empty job is not kept: a second reset before anything was stored removes its archive.
  const std::string empty = archive_->CurrentId();
  Reset(*archive_, "Poster");
  EXPECT_FALSE(couch_->IsDatabaseAvailable(empty));
  EXPECT_FALSE(ReadJobIndex(*couch_, empty));
}

TEST_F(JobArchiveTest, AnInstallationsRunningJobIsArchivedAtTheFirstStart) {
  for (int n = 4; n <= 120; ++n)
    StoreSheet(n);
  const auto stored = Revisions(*couch_, kScansDatabase);
  ASSERT_EQ(Pointer(), "");
  archive_ = NewArchive();
  archive_->Open(Start());
  const std::string id = archive_->CurrentId();
  EXPECT_TRUE(WaitUntil([&] { return Revisions(*couch_, id).size() == stored.size() + 2; }, 20s))
      << "the job's documents and the press and tolerances of its start";
  ExpectEachInExactlyOneArchive(stored);
}

// The views an archive is read with: the running job's archive gets this cockpit's (the job may
// have begun under an older one), an ended job's keeps those it was archived with (the page reads
// rows of older views too).
TEST_F(JobArchiveTest, TheRunningJobsArchiveGetsTheCurrentViewsAnEndedOneKeepsItsOwn) {
  archive_ = NewArchive();
  archive_->Open(Start());
  const std::string ended = archive_->CurrentId();
  Reset(*archive_, "Flyer");
  const std::string running = archive_->CurrentId();
  archive_.reset();
  const std::string oldMap = R"(function (doc) { emit(doc._id, 1); })";
  for (const std::string& db : {ended, running}) {
    JsonValue doc = couch_->GetDocument(db, kJobDesignId);
    doc["views"]["trend"]["map"] = oldMap;
    couch_->SaveDocument(db, doc);
  }
  archive_ = NewArchive();
  archive_->Open(Start());
  ASSERT_EQ(archive_->CurrentId(), running);
  const auto trendMap = [&](const std::string& db) {
    return GetText(couch_->GetDocument(db, kJobDesignId)["views"]["trend"], "map");
  };
  EXPECT_EQ(trendMap(running), JobTrendMap());
  EXPECT_EQ(trendMap(ended), oldMap);
}

// A reset stopped between two of its steps (the cockpit killed, the power gone); the next start
// and the reset made again leave every stored document in exactly one archive, and the live job
// is the new one.
struct TInterruptedReset {
  const char* name;
  std::function<void(JobArchiveTest&, TJobArchive&)> until;  // the steps done before the stop
};

class InterruptedReset : public JobArchiveTest,
                         public ::testing::WithParamInterface<TInterruptedReset> {};

TEST_P(InterruptedReset, EveryDocumentEndsInExactlyOneArchive) {
  archive_ = NewArchive();
  archive_->Open(Start());
  const auto stored = Revisions(*couch_, kScansDatabase);
  GetParam().until(*this, *archive_);
  archive_.reset();  // stopped here

  archive_ = NewArchive();
  archive_->Open(Start());
  // The reset is made again (its cause comes again: a command not yet handled, a scan pending).
  Reset(*archive_, "Flyer");
  ExpectEachInExactlyOneArchive(stored);
  const std::string current = archive_->CurrentId();
  EXPECT_EQ(Pointer(), current);
  const auto job = ReadJobIndex(*couch_, current);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, kJobRunning);
  EXPECT_TRUE(current.find("-flyer-") != std::string::npos) << current;
  int running = 0;
  int catalogue = 0;
  for (const TJobIndexDoc& j : ListJobIndex(*couch_)) {
    if (j.state == kJobRunning) ++running;
    if (j.id != current) {
      EXPECT_EQ(j.state, kJobEnded) << j.id;
    }
    if (j.name == "Catalogue") ++catalogue;
  }
  EXPECT_EQ(running, 1);
  EXPECT_EQ(catalogue, 1);
}

const TInterruptedReset kInterruptedResets[] = {
    {"BeforeTheEnd", [](JobArchiveTest&, TJobArchive&) {}},
    {"AfterTheEndBeforeTheDrop", [](JobArchiveTest&, TJobArchive& a) { a.EndJob(); }},
    {"AfterTheDropBeforeTheNewArchive",
     [](JobArchiveTest& t, TJobArchive& a) {
       a.EndJob();
       t.NewLiveJob("Flyer", 0, false);
     }},
    {"AfterTheNewArchiveWasNamedBeforeItWasMade",
     [](JobArchiveTest& t, TJobArchive& a) {
       a.EndJob();
       t.NewLiveJob("Flyer", 0, false);
       t.couch_->SaveLocal(
           kScansDatabase, kArchivePointerName,
           ParseJson(R"({"archive":"ostrel-job-halden-20261213-220000-flyer-0001"})"));
     }},
    {"AfterTheNewArchiveBegan", [](JobArchiveTest& t, TJobArchive& a) { t.Reset(a, "Flyer"); }},
};

INSTANTIATE_TEST_SUITE_P(JobArchive, InterruptedReset, ::testing::ValuesIn(kInterruptedResets),
                         [](const ::testing::TestParamInfo<TInterruptedReset>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(JobArchiveTest, AServerAwayDuringTheEndDropsNothing) {
  test::TTcpRelay relay(std::stoi(url_.substr(url_.rfind(':') + 1)));
  archive_ = NewArchive(relay.RootURL());
  archive_->Open(Start());
  const std::string id = archive_->CurrentId();
  StoreSheet(4);
  const auto stored = Revisions(*couch_, kScansDatabase);
  relay.Stop();
  EXPECT_THROW(archive_->EndJob(), ECouchError_ServerOff);
  EXPECT_EQ(Revisions(*couch_, kScansDatabase), stored);  // the live job is as it was
  relay.Start();
  const TJobEnd end = archive_->EndJob();
  EXPECT_EQ(end.archive, id);
  EXPECT_TRUE(end.unarchivedFile.empty());
  ExpectEachInExactlyOneArchive(stored);
}

TEST_F(JobArchiveTest, AnArchiveThatTakesNothingKeepsTheJobInAFileOrRefusesTheEnd) {
  test::TFaultProxy proxy(url_);
  archive_ = NewArchive(proxy.RootURL());
  archive_->Open(Start());
  const std::string id = archive_->CurrentId();
  ASSERT_TRUE(WaitUntil([&] { return Revisions(*couch_, id).contains(kStatusId); }));
  // A full disk: every write into an archive fails from now on.
  proxy.AddRule(
      R"({"method":"POST","path":"^/ostrel-job-[^/]*/_bulk_docs","action":"status","status":500})");
  StoreSheet(4);
  EXPECT_TRUE(WaitUntil([&] {
    auto p = Problems();
    return !p.empty() && p.back().find(id) != std::string::npos;
  })) << "the operator is told while the job runs";
  const auto stored = Revisions(*couch_, kScansDatabase);

  // The file cannot be written either: the end is refused, the live job stays.
  std::ofstream(folder_ / "unarchived") << "a file where the folder should be";
  try {
    archive_->EndJob();
    ADD_FAILURE() << "the end went on with the documents kept nowhere";
  } catch (const std::exception& e) {
    EXPECT_TRUE(std::string(e.what()).find("neither") != std::string::npos) << e.what();
  }
  EXPECT_EQ(Revisions(*couch_, kScansDatabase), stored);

  // With the folder there, the documents the archive would not take go into a file.
  fs::remove(folder_ / "unarchived");
  const TJobEnd end = archive_->EndJob();
  ASSERT_FALSE(end.unarchivedFile.empty());
  EXPECT_TRUE(end.unarchivedFile.starts_with((folder_ / "unarchived").string()));
  const JsonValue kept = ParseJson(ReadTextFile(end.unarchivedFile));
  EXPECT_EQ(GetText(kept, "archive"), id);
  std::map<std::string, std::string> inFile;
  for (const JsonValue& doc : kept["docs"]) {
    if (!GetText(doc, "_id").starts_with("_design/"))
      inFile[GetText(doc, "_id")] = GetText(doc, "_rev");
  }
  EXPECT_EQ(inFile, stored);
  const auto job = ReadJobIndex(*couch_, id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->unarchived_file, end.unarchivedFile);
}

}  // namespace
}  // namespace qx
