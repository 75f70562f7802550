// Every job kept, end to end: a job of several sheets reset by each of the four ways a job ends,
// its archive compared document for document with what was stored, the jobs view's calls (the
// archived jobs, an archived job's documents and trend, "Use as targets"), and publishing to a
// central server as the jobs come and go.
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "app_fixture.h"
#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_settings.h"
#include "import/scan_front.h"
#include "scripted_http_peer.h"

namespace qx::test {
namespace {

constexpr const char* kFirstJob = "J16-0815 Catalogue";
constexpr const char* kNextJob = "J16-0816 Next";

class ArchiveTest : public CockpitTest {
 public:
  void StartWithPress(bool loop) {
    PutCentral(SamplePressDoc());
    PutCentral(ParseJson(SampleText("aliases.json")));
    PutConfig();
    Start();
    if (loop) Deliver("QXCockpit_1_ModeLoop");
    browser_->ClearRecords();
  }

  void Deliver(const std::string& id) {
    JsonValue change = JsonValue::object();
    change["seq"] = 1;
    change["id"] = id;
    change["doc"] = JsonValue::object();
    change["doc"]["_id"] = id;
    app_->CommandCallback(change);
  }

  void Report(const JsonValue& report) {
    app_->HandleScanFetchCallback(report);
    pump_.RunFor(std::chrono::milliseconds(1));
  }

  JsonValue TargetsReport() {
    return ConvertScanDocument(SampleText("job_front.tvf"), "TVF",
                               ParseJson(SampleText("aliases.json")), SamplePressDoc());
  }

  // Three sheets of the first job, stored with the job's documents.
  void ThreeSheets() {
    Report(SampleMeasurement(12, "Front"));
    Report(SampleMeasurement(13, "Back"));
    Report(SampleMeasurement(14, "Front"));
    pump_.RunFor(kRoundTime + std::chrono::milliseconds(300));  // the round saved
  }

  // Every document of a database but its design documents, by id.
  std::map<std::string, JsonValue> Docs(const std::string& db) {
    std::map<std::string, JsonValue> docs;
    for (const JsonValue& row : couch_->GetAllDocs(db, {{"include_docs", "true"}})) {
      const std::string id = GetText(row, "id");
      if (!id.starts_with("_design/")) docs[id] = row["doc"];
    }
    return docs;
  }

  std::string Pointer() {
    return GetText(couch_->GetLocal(kScansDatabase, "qxcockpit-archive"), "archive");
  }

  JsonValue Last(const std::string& commit) {
    const auto messages = Named(commit);
    return messages.empty() ? JsonValue::object() : messages.back();
  }
};

struct TJobEndWay {
  const char* name;
  bool loop;
  std::function<void(ArchiveTest&)> end;
  const char* newJob;
  std::function<void(ArchiveTest&)> before = [](ArchiveTest&) {};  // what leads to the end
};

const TJobEndWay kJobEndWays[] = {
    {"SentToPress", false,
     [](ArchiveTest& t) {
       JsonValue press = SamplePressDoc();
       press["currentjob_name"] = kNextJob;
       t.PutCentral(press);
       t.Deliver("QXCockpit_2_SentToPress");
     },
     kNextJob},
    {"TargetsOfAnotherJobInLoopMode", true,
     [](ArchiveTest& t) {
       JsonValue report = t.TargetsReport();
       report["SheetInformation"]["JobName"] = kNextJob;
       t.Report(report);
     },
     kNextJob},
    {"OKSheetMissing", false,
     [](ArchiveTest& t) {
       JsonValue next = SampleMeasurement(1, "Front");
       next["JobName"] = kNextJob;
       t.Report(next);
     },
     kNextJob, [](ArchiveTest& t) { t.couch_->DeleteDocument(kScansDatabase, kOKSheetId); }},
    {"RenamedJobInLoopMode", true,
     [](ArchiveTest& t) {
       JsonValue next = SampleMeasurement(15, "Front");
       next["JobName"] = kNextJob;
       t.Report(next);
     },
     kNextJob},
};

class JobEnd : public ArchiveTest, public ::testing::WithParamInterface<TJobEndWay> {};

TEST_P(JobEnd, TheOldJobIsInItsArchiveAsStoredAndTheLiveJobIsTheNewOne) {
  StartWithPress(GetParam().loop);
  ThreeSheets();
  GetParam().before(*this);
  const std::string old = Pointer();
  ASSERT_TRUE(IsArchiveName(old)) << old;
  const auto stored = Docs(kScansDatabase);
  ASSERT_GE(stored.size(), 4U);  // status, (OK sheet,) three sheets

  GetParam().end(*this);
  pump_.RunFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(MessageBoxes().empty());

  // The old job: every document as it was last stored, revision and content.
  const auto archived = Docs(old);
  for (const auto& [id, doc] : stored) {
    ASSERT_TRUE(archived.contains(id)) << id;
    EXPECT_EQ(PrintJson(archived.at(id)), PrintJson(doc)) << id;
  }
  // Its figures: at once as far as the server had indexed the job, whole soon after.
  ASSERT_TRUE(WaitFor([&] {
    auto ended = ReadJobIndex(*couch_, old);
    return ended && ended->sheets.front == 2 && ended->sheets.back == 1;
  }));
  const auto job = ReadJobIndex(*couch_, old);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->state, kJobEnded);
  EXPECT_EQ(job->name, kFirstJob);
  EXPECT_EQ(job->sheets.front, 2);
  EXPECT_EQ(job->sheets.back, 1);
  EXPECT_EQ(job->documents, static_cast<std::int64_t>(stored.size()));
  ASSERT_FALSE(job->summary.front.empty());
  EXPECT_GT(job->summary.front[0].de_max, 0);

  // The live job is the new one, in an archive of its own that holds nothing of the old.
  const std::string current = Pointer();
  EXPECT_NE(current, old);
  EXPECT_EQ(GetText(ScansDoc(kStatusId), "name"), GetParam().newJob);
  ASSERT_TRUE(WaitFor([&] { return Docs(current).contains(kStatusId); }));
  for (const char* id : {"measurement_12", "measurement_13", "measurement_14"})
    EXPECT_FALSE(Docs(current).contains(id)) << id;
  const auto next = ReadJobIndex(*couch_, current);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->state, kJobRunning);
}

INSTANTIATE_TEST_SUITE_P(Archive, JobEnd, ::testing::ValuesIn(kJobEndWays),
                         [](const ::testing::TestParamInfo<TJobEndWay>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(ArchiveTest, TheJobsViewReadsArchivedJobsAndTakesTheirTargets) {
  StartWithPress(false);
  ThreeSheets();
  const std::string old = Pointer();
  const JsonValue oldOKSheet = ScansDoc(kOKSheetId);
  JsonValue press = SamplePressDoc();
  press["currentjob_name"] = kNextJob;
  PutCentral(press);
  Deliver("QXCockpit_2_SentToPress");
  const std::string current = Pointer();

  browser_->CallFromPage("LoadJobs");
  JsonValue jobs = Last("cockpit/LoadJobs");
  EXPECT_EQ(GetText(jobs, "current"), current);
  ASSERT_EQ(jobs["jobs"].size(), 2U);
  EXPECT_EQ(GetText(jobs["jobs"][0], "_id"), current);  // newest first
  EXPECT_EQ(GetText(jobs["jobs"][1], "_id"), old);

  browser_->CallFromPage("LoadArchivedJob", old);
  JsonValue archived = Last("cockpit/LoadArchivedJob");
  EXPECT_FALSE(HasMember(archived, "error")) << GetText(archived, "error");
  EXPECT_EQ(GetText(archived["status"], "name"), kFirstJob);
  EXPECT_EQ(GetInteger(archived["measurementFront"], "Number"), 14);
  EXPECT_EQ(GetInteger(archived["measurementBack"], "Number"), 13);
  EXPECT_EQ(GetInteger(archived["press"], "keys"), 28);
  EXPECT_DOUBLE_EQ(GetNumber(archived["config"], "tolerance_delta_e_black"), 5.0);
  browser_->CallFromPage("LoadArchivedTrend", old);
  EXPECT_EQ(Last("cockpit/LoadArchivedTrend")["rows"].size(), 3U);
  // Only the index's archives are read.
  for (const std::string& bad : {std::string("ostrel-cockpit-scans"), std::string("_users"),
                                 std::string("ostrel-job-../../_config"), std::string()}) {
    browser_->CallFromPage("LoadArchivedJob", bad);
    EXPECT_TRUE(HasMember(Last("cockpit/LoadArchivedJob"), "error")) << bad;
  }

  // "Use as targets": the new job's OK sheet, made from the press, takes the old targets.
  browser_->CallFromPage("UseAsTargets", old);
  JsonValue result = Last("cockpit/UseAsTargetsResult");
  ASSERT_EQ(GetText(result, "state"), "done") << PrintJson(result);
  JsonValue okSheet = ScansDoc(kOKSheetId);
  EXPECT_EQ(GetText(okSheet, "saved_by"), "UseAsTargets");
  for (const JsonValue& taken : result["matched"]) {
    const std::string side = GetText(taken, "side");
    EXPECT_EQ(PrintJson(okSheet["density_names"][side][GetText(taken, "ink")]),
              PrintJson(oldOKSheet["density_names"][side][GetText(taken, "from")]))
        << PrintJson(taken);
  }
  EXPECT_FALSE(result["matched"].empty());
  EXPECT_EQ(Commands("QXLoop", "TargetChanged").size(), 1U);

  // Targets of a measured sheet are replaced only when the operator confirms.
  Report(SampleMeasurement(1, "Front"));
  pump_.RunFor(kRoundTime + std::chrono::milliseconds(300));
  const JsonValue measured = ScansDoc(kOKSheetId);
  browser_->CallFromPage("UseAsTargets", old);
  EXPECT_EQ(GetText(Last("cockpit/UseAsTargetsResult"), "state"), "confirm");
  EXPECT_EQ(GetText(ScansDoc(kOKSheetId), "_rev"), GetText(measured, "_rev"));
  browser_->CallFromPage("UseAsTargets", old, "confirm");
  EXPECT_EQ(GetText(Last("cockpit/UseAsTargetsResult"), "state"), "done");
  EXPECT_EQ(GetText(ScansDoc(kOKSheetId), "saved_by"), "UseAsTargets");
  // The live job is no archived job to take targets from.
  browser_->CallFromPage("UseAsTargets", current);
  EXPECT_EQ(GetText(Last("cockpit/UseAsTargetsResult"), "state"), "error");
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Publishing to a central server, as the application drives it: the suite's server stands for
// the central one too (its central databases have names of their own).
class PublishTest : public ArchiveTest {
 public:
  void SetUp() override {
    ArchiveTest::SetUp();
    const TCouchSettings local = CouchSettingsFromEnvironment();
    setenv("QXCOCKPIT_CENTRAL_USER", local.user.c_str(), 1);
    setenv("QXCOCKPIT_CENTRAL_PASSWORD", local.password.c_str(), 1);
    // No heartbeat within the test: each round it sees is one the application asked for.
    setenv("QXCOCKPIT_CENTRAL_HEARTBEAT", "3600", 1);
    centralURL_ = local.rootURL;
  }
  void TearDown() override {
    ArchiveTest::TearDown();
    for (const char* name :
         {"QXCOCKPIT_CENTRAL_USER", "QXCOCKPIT_CENTRAL_PASSWORD", "QXCOCKPIT_CENTRAL_HEARTBEAT"})
      unsetenv(name);
  }

  // This press's replication documents: id -> continuous.
  std::map<std::string, bool> Replications() {
    std::map<std::string, bool> docs;
    if (!couch_->IsDatabaseAvailable("_replicator")) return docs;
    for (const JsonValue& row : couch_->GetAllDocs("_replicator", {{"include_docs", "true"}}))
      if (GetText(row, "id").starts_with("qxcockpit-halden-"))
        docs[GetText(row, "id")] = GetBool(row["doc"], "continuous");
    return docs;
  }

  std::string CentralNotice() const {
    auto sent = Named("cockpit/SetNotices");
    if (sent.empty()) return {};
    for (const JsonValue& notice : MemberArray(sent.back(), "_value"))
      if (GetText(notice, "key") == "central") return GetText(notice, "text");
    return {};
  }

  void SaveCentralURL(const std::string& url) {
    JsonValue config = couch_->GetDocument(kCentralDatabase, kConfigCockpitId);
    config["central_url"] = url;
    app_->SaveSettings(PrintJson(config));
  }

  std::string centralURL_;
};

TEST_F(PublishTest, EachNewJobIsPublishedAndWhatFailsIsTheNoticeCentral) {
  PutCentral(SamplePressDoc());
  PutCentral(ParseJson(SampleText("aliases.json")));
  PutConfig(R"({"press_id":"halden","central_url":")" + centralURL_ + R"("})");
  Start();
  ThreeSheets();
  const std::string first = Pointer();
  const std::string archiveDoc = "qxcockpit-halden-archive-";
  const auto published = [&](const std::string& archive, bool continuous) {
    const auto docs = Replications();
    const auto found = docs.find(archiveDoc + archive);
    return docs.contains("qxcockpit-halden-jobs") && docs.contains("qxcockpit-halden-press") &&
           found != docs.end() && found->second == continuous;
  };
  ASSERT_TRUE(WaitFor([&] { return published(first, true); })) << first;

  // A new job: its archive published continuously, the ended one once more, to its end.
  JsonValue press = SamplePressDoc();
  press["currentjob_name"] = kNextJob;
  PutCentral(press);
  Deliver("QXCockpit_2_SentToPress");
  const std::string next = Pointer();
  ASSERT_NE(next, first);
  ASSERT_TRUE(WaitFor([&] { return published(first, false) && published(next, true); }));
  ASSERT_TRUE(WaitFor([&] {
    return GetText(couch_->GetDocument(kCentralDatabase, "qxcockpit-status"), "job") == next;
  }));
  EXPECT_EQ(CentralNotice(), "");

  // A central server that does not answer: said on the page; the press publishes on.
  SaveCentralURL("http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/");
  ASSERT_TRUE(WaitFor([&] {
    return CentralNotice().starts_with("The central server does not answer (");
  })) << CentralNotice();
  EXPECT_TRUE(published(next, true));

  // The setting cleared: this press's documents go, and so does the notice.
  SaveCentralURL("");
  ASSERT_TRUE(WaitFor([&] { return Replications().empty() && CentralNotice().empty(); }));
}

}  // namespace
}  // namespace qx::test
