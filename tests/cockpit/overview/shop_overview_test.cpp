// The overview against the suite's database server, its databases named as on a central server
// ("ostrel-shop", ostrel-jobs-<press>, ostrel-press-<press>, written here directly): the tiles
// read at the start, a new scan's summary arriving through the feed, a press registered later,
// a press turning stale on its timer and recovering, two cockpits publishing as one press, the
// server going away and coming back, and the page's calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "archive/archive_names.h"
#include "central/central_names.h"
#include "couchdb/couch_settings.h"
#include "main_loop_pump.h"
#include "overview/shop_overview.h"
#include "page/page_protocol.h"
#include "page/recording_browser.h"
#include "tcp_relay.h"

namespace qx {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRunning = "ostrel-job-halden-20261214-061500-catalogue-1a2b";

std::string NowUtc(std::chrono::seconds ago = 0s) {
  return UtcText(std::chrono::system_clock::now() - ago);
}

class ShopOverviewTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr)
        << "run through ctest (tools/node/with-couchdb.js)";
    couch_ = NewCouchDB();
    for (const std::string database :
         {kCentralShopDatabase, "ostrel-jobs-halden", "ostrel-press-halden", "ostrel-jobs-oslo",
          "ostrel-press-oslo", "ostrel-jobs-bergen", "ostrel-press-bergen"}) {
      couch_->DeleteDatabase(database);
    }
    for (const std::string database :
         {kCentralShopDatabase, "ostrel-jobs-halden", "ostrel-press-halden"})
      couch_->CreateDatabase(database);
    Register("halden", "Halden");
    Register("oslo", "oslo");  // registered; nothing of it replicated yet
    couch_->SaveDocument("ostrel-jobs-halden", Job(12, 1.2));
    couch_->SaveDocument("ostrel-press-halden", Status(NowUtc()));
    couch_->SaveDocument("ostrel-press-halden",
                         ParseJson(R"({"_id":"config-cockpit","press_id":"Halden",
                                       "tolerance_delta_e_cmy":3.0})"));
    couch_->SaveDocument("ostrel-press-halden",
                         ParseJson(R"({"_id":"press-halden","name":"Speedmaster XL 106"})"));
  }

  void Register(const std::string& press, const std::string& pressId) {
    JsonValue doc = JsonValue::object();
    doc["_id"] = "press-" + press;
    doc["type"] = "press";
    doc["press_id"] = pressId;
    doc["account"] = "qxcockpit-press-" + press;
    doc["registered"] = NowUtc();
    couch_->SaveDocument(kCentralShopDatabase, doc);
  }

  static JsonValue Job(int sheet, double cyan) {
    JsonValue job = ParseJson(R"({"type":"job","state":"running","name":"J16-0815 Catalogue",
        "press_id":"Halden","started":"2026-12-14T06:15:00Z"})");
    job["_id"] = kRunning;
    job["latest"]["front"]["number"] = sheet;
    job["latest"]["front"]["time"] = NowUtc();
    job["summary"]["front"] = JsonValue::array();
    JsonValue ink = JsonValue::object();
    ink["ink"] = "Cyan";
    ink["de_max"] = cyan;
    ink["de_mean"] = cyan / 2;
    job["summary"]["front"].push_back(ink);
    return job;
  }

  static JsonValue Status(const std::string& time) {
    JsonValue status = ParseJson(R"({"_id":"qxcockpit-status","type":"qxcockpit-status",
        "press_id":"Halden","installation":"0123456789abcdef0123456789abcdef",
        "loop_status":{"front":"Keys updated","back":"","time":""},"replications":[],
        "publishing":""})");
    status["time"] = time;
    status["job"] = kRunning;
    return status;
  }

  void Update(const std::string& database, JsonValue doc) {
    doc["_rev"] = couch_->GetDocumentRevision(database, GetText(doc, "_id"));
    couch_->SaveDocument(database, doc);
  }

  void Start(std::chrono::seconds staleAfter = 300s, const std::string& root = {}) {
    browser_ = std::make_shared<TRecordingBrowser>(pump_.Loop());
    TCouchSettings settings = CouchSettingsFromEnvironment();
    if (!root.empty()) settings.rootURL = root;
    overview_ = std::make_unique<TShopOverview>(
        pump_.Loop(), browser_,
        TShopOverviewSettings{[settings]() -> std::shared_ptr<ICouchDB> {
                                return std::make_shared<TCouchDBIndy>(settings.rootURL, settings);
                              },
                              "http://central.example:5984",
                              staleAfter,
                              {}});
    browser_->SetCallHandler(
        [this](const std::string& name, const std::string& p1, const std::string& p2) {
          overview_->HandlePageCall(name, p1, p2);
        });
  }

  // The last tiles sent.
  JsonValue LastTiles() const {
    JsonValue last;
    for (const JsonValue& message : browser_->Messages())
      if (GetText(message, "_commit") == page::kCommitSetTiles) last = message;
    return last;
  }

  const JsonValue* Tile(const JsonValue& tiles, const std::string& press) const {
    const JsonValue* presses = FindMember(tiles, "presses");
    if (presses && presses->is_array())
      for (const JsonValue& tile : *presses)
        if (GetText(tile, "press") == press) return &tile;
    return nullptr;
  }

  // Runs the main loop until the last tiles sent satisfy `holds`.
  bool TilesUntil(const std::function<bool(const JsonValue&)>& holds) {
    return pump_.RunUntil([&] {
      const JsonValue tiles = LastTiles();
      return !tiles.is_null() && holds(tiles);
    });
  }

  // Plays a page call and runs the main loop until its answer `commit` has come.
  JsonValue Call(const std::string& name, const std::string& p1, const std::string& p2,
                 const std::string& commit) {
    browser_->ClearRecords();
    browser_->CallFromPage(name, p1, p2);
    JsonValue answer;
    pump_.RunUntil([&] {
      for (const JsonValue& message : browser_->Messages())
        if (GetText(message, "_commit") == commit || GetText(message, "_event") == commit)
          answer = message;
      return !answer.is_null();
    });
    return answer;
  }

  std::shared_ptr<ICouchDB> couch_;
  test::TMainLoopPump pump_;
  std::shared_ptr<TRecordingBrowser> browser_;
  std::unique_ptr<TShopOverview> overview_;
};

TEST_F(ShopOverviewTest, TilesFromTheCentralServerFollowedThroughItsFeeds) {
  Start();
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["job"].is_null() && GetText(*halden, "press_name") != "";
  })) << PrintJson(LastTiles());
  const JsonValue first = LastTiles();
  EXPECT_EQ(GetText(first, "central"), "http://central.example:5984");
  EXPECT_EQ(GetText(first, "error"), "") << "a press database not there yet is no error";
  const JsonValue& read = *Tile(first, "halden");
  EXPECT_EQ(GetText(read, "press_id"), "Halden");
  EXPECT_EQ(GetText(read, "press_name"), "Speedmaster XL 106");
  EXPECT_EQ(GetText(read["job"], "name"), "J16-0815 Catalogue");
  EXPECT_EQ(read["sides"]["front"]["sheet"], 12);
  EXPECT_EQ(GetText(read["sides"]["front"], "verdict"), "within");
  EXPECT_EQ(GetText(read["loop_status"], "front"), "Keys updated");
  EXPECT_EQ(GetText(read, "attention"), "ok");
  EXPECT_TRUE(read["stale"].is_null());
  ASSERT_NE(Tile(first, "oslo"), nullptr);
  EXPECT_EQ(GetText((*Tile(first, "oslo"))["stale"], "reason"), "no data");
  EXPECT_EQ(GetText(first["presses"][0], "press"), "oslo") << "stale before the rest";

  // A new scan: its summary comes through the jobs index's feed. Cyan 3.2 is out of the
  // press's 3.0.
  Update("ostrel-jobs-halden", Job(13, 3.2));
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && (*halden)["sides"]["front"]["sheet"] == 13;
  })) << PrintJson(LastTiles());
  EXPECT_EQ(GetText(*Tile(LastTiles(), "halden"), "attention"), "out");
  EXPECT_EQ(GetText(LastTiles()["presses"][0], "press"), "halden") << "out first";

  // A press registered later gets its tile; one removed from the registry loses it.
  Register("bergen", "Bergen");
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) { return Tile(tiles, "bergen"); }));
  couch_->DeleteDocument(kCentralShopDatabase, "press-oslo");
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) { return !Tile(tiles, "oslo"); }));
}

TEST_F(ShopOverviewTest, APressTurnsStaleOnItsTimeAndRecovers) {
  couch_->DeleteDocument(kCentralShopDatabase, "press-oslo");
  Update("ostrel-jobs-halden", [] {
    JsonValue job = Job(12, 1.0);
    job["latest"]["front"]["time"] = NowUtc(60s);
    return job;
  }());
  // A heartbeat just before the start; its time has whole seconds, so it may be up to 1 s old.
  Update("ostrel-press-halden", Status(NowUtc()));
  Start(3s);
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["job"].is_null() && (*halden)["stale"].is_null();
  })) << PrintJson(LastTiles());
  // Nothing changes on the server: the timer sends the tiles when the status turns 3 s old.
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["stale"].is_null();
  }));
  EXPECT_EQ(GetText((*Tile(LastTiles(), "halden"))["stale"], "reason"), "no data");
  EXPECT_EQ(GetText(*Tile(LastTiles(), "halden"), "attention"), "stale");
  // A heartbeat: fresh again.
  Update("ostrel-press-halden", Status(NowUtc()));
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && (*halden)["stale"].is_null();
  })) << PrintJson(LastTiles());
}

TEST_F(ShopOverviewTest, AStatusDocumentInConflictShowsTheDuplicate) {
  // Two cockpits publishing as "halden": the replications bring two revisions of the status.
  JsonValue other = Status(NowUtc());
  other["_rev"] = "1-0000000000000000000000000000beef";
  other["installation"] = "fedcba9876543210fedcba9876543210";
  couch_->SaveReplicated("ostrel-press-halden", JsonValue::array({other}));
  Start();
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["job"].is_null() && !(*halden)["stale"].is_null() &&
           GetText((*halden)["stale"], "reason") != "no data";
  })) << PrintJson(LastTiles());
  const JsonValue stale = (*Tile(LastTiles(), "halden"))["stale"];
  EXPECT_EQ(GetText(stale, "reason"), "duplicate");
  EXPECT_EQ(GetText(stale, "text"),
            "Press id \"Halden\" is published to the central server by another cockpit already: "
            "give each press its own \"press_id\" in \"config-cockpit\".");
}

TEST_F(ShopOverviewTest, AServerAwayIsShownAndTheFeedsResume) {
  const TCouchSettings settings = CouchSettingsFromEnvironment();
  const std::string& root = settings.rootURL;
  const std::size_t colon = root.rfind(':');
  test::TTcpRelay relay(std::stoi(root.substr(colon + 1)));
  Start(300s, relay.RootURL());
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["job"].is_null();
  }));
  relay.Stop();
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) { return GetText(tiles, "error") != ""; }));
  EXPECT_EQ(Tile(LastTiles(), "halden")->at("sides")["front"]["sheet"], 12)
      << "what was read stays shown";
  Update("ostrel-jobs-halden", Job(14, 1.0));  // while the overview cannot see it
  relay.Start();
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return GetText(tiles, "error").empty() && halden && (*halden)["sides"]["front"]["sheet"] == 14;
  })) << PrintJson(LastTiles());
}

TEST_F(ShopOverviewTest, PageCallsReadThePressJobsIndexOnly) {
  Start();
  ASSERT_TRUE(TilesUntil([&](const JsonValue& tiles) {
    const JsonValue* halden = Tile(tiles, "halden");
    return halden && !(*halden)["job"].is_null();
  }));
  const JsonValue jobs = Call(page::kOpLoadJobs, "", "halden", page::kCommitLoadJobs);
  ASSERT_TRUE(jobs["jobs"].is_array()) << PrintJson(jobs);
  ASSERT_EQ(jobs["jobs"].size(), 1U);
  EXPECT_EQ(GetText(jobs["jobs"][0], "_id"), kRunning);
  EXPECT_EQ(GetText(jobs["jobs"][0], "state"), "missing") << "its archive is not on the server";
  EXPECT_EQ(GetText(jobs, "current"), kRunning);

  EXPECT_EQ(GetText(Call(page::kOpLoadJobs, "", "../_users", page::kCommitLoadJobs), "error"),
            "no press \"../_users\" on the central server");
  EXPECT_EQ(
      GetText(Call(page::kOpLoadArchivedJob, "current", "halden", page::kCommitLoadArchivedJob),
              "error"),
      "the archive of \"J16-0815 Catalogue\" is no longer on the server");
  EXPECT_NE(GetText(Call(page::kOpLoadJobReport, "current", "halden", page::kCommitLoadJobReport),
                    "error"),
            "");

  // Anything that would write is refused.
  const JsonValue refused = Call(page::kOpSaveSettings, "{}", "", page::kEventMessageBox);
  EXPECT_NE(GetText(refused, "_value").find("only reads"), std::string::npos) << PrintJson(refused);
}

}  // namespace
}  // namespace qx
