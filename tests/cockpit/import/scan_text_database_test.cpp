// ConvertScanText reads the aliases and press documents of "ostrel-central" through the caller's
// client. Runs under its own pouchdb-server (ctest label couchdb).
#include <gtest/gtest.h>

#include "couchdb/couchdb.h"
#include "import/scan_front.h"

namespace qx::test {

namespace {

// One front sheet with a single patch of the separation "Gold X" on key 1; both conversions below
// read this same document.
const char* kJmf =
    R"(<JMF SenderID="pressSIGN"><Command Time="T"><ResourceCmdParams JobID="J">)"
    R"(<ColorantControl Side="Front"><ColorantOrder><SeparationSpec Name="Gold X"/>)"
    R"(</ColorantOrder></ColorantControl><PrintCondition><OstrelCalculationParams Zones="3"/>)"
    R"(<ZoneDetails SheetNumber="1"><P Patch="1" Separation="Gold X" Key="1"/></ZoneDetails>)"
    R"(</PrintCondition></ResourceCmdParams></Command></JMF>)";

}  // namespace

TEST(ConvertScanText, ReadsAliasesAndPressFromTheCentralDatabase) {
  // The server address comes from the environment that ctest sets, and without it the test stops
  // here.
  ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr) << "run through ctest";
  std::shared_ptr<ICouchDB> client = NewCouchDB();
  // Removing the database first makes the first conversion run without aliases or press documents.
  client->DeleteDatabase("ostrel-central");
  std::vector<std::string> log;
  auto record = [&](const std::string& line) { log.push_back(line); };

  // Without the database: no rules, no press, the scan still converts.
  JsonValue plain = ConvertScanText(kJmf, "Bodoni XML", *client, record);
  EXPECT_EQ(PrintJson(plain["Inks"]), R"(["Gold X"])");
  EXPECT_EQ(GetInteger(plain["Patches"][0], "UnitNumber"), 1);
  // The callback gets exactly one line, naming the file type.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Processing measurement file type Bodoni XML");

  client->CreateDatabase("ostrel-central");
  // The alias key "Gold%%" is expected to rename "Gold X" to "Gold 871", and the press entry's
  // scanname "gold 871" matches that name despite its case, giving unit 6 instead of 1.
  client->SaveDocument("ostrel-central", ParseJson(R"({"_id":"aliases","Gold%%":"Gold 871"})"));
  client->SaveDocument("ostrel-central",
                       ParseJson(R"({"_id":"press-halden","front":[{"unit":6,"name":"Gold",)"
                                 R"("scanname":"gold 871"}]})"));
  const JsonValue matched = ConvertScanText(kJmf, "Bodoni XML", *client);
  EXPECT_EQ(PrintJson(matched["Inks"]), R"(["Gold 871"])");
  EXPECT_EQ(GetInteger(matched["Patches"][0], "UnitNumber"), 6);
  // An empty type gives an empty object even with the database present.
  EXPECT_EQ(ConvertScanText("x", "", *client), JsonValue::object());
  client->DeleteDatabase("ostrel-central");
}

TEST(ConvertScanText, AServerThatCannotBeReachedStopsTheConversionInsteadOfDroppingTheRules) {
  // Port 9 of this machine: nothing listens there.
  std::shared_ptr<ICouchDB> offline = NewCouchDB();
  offline->SetNewCredentials("http://127.0.0.1:9/", "ostrel", "x");
  // The connection failure surfaces as ECouchError_ServerOff, and the conversion does not go on
  // without aliases and press.
  EXPECT_THROW(ConvertScanText(kJmf, "Bodoni XML", *offline), ECouchError_ServerOff);
}

}  // namespace qx::test
