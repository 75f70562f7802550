// A central database readied for publishing against the suite's database server, as
// `setup-database --central` and a publishing cockpit both ready one: created with its
// "_security" and validation design document once; the cockpit's call, which names no admin,
// keeps the setup's admin among the writers; what a shop added to "_security" is kept; a hand-
// edited design document is written again. Who may write what under the function:
// tests/cockpit/install/central_setup_program.test.mjs (pouchdb-server runs it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "central/central_names.h"
#include "central/central_security.h"
#include "couchdb/couchdb.h"

namespace qx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kArchive = "ostrel-job-halden-20261214-044000-catalogue-1a2b";

class CentralSecurityTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_NE(std::getenv("QXCOCKPIT_COUCHDB_URL"), nullptr)
        << "run through ctest (tools/node/with-couchdb.js)";
    couch_ = NewCouchDB();
    for (const char* db : {kArchive, kCentralShopDatabase})
      couch_->DeleteDatabase(db);
  }

  TCentralDatabasePrepared Prepare(const std::string& db, const std::string& press,
                                   const std::string& admin) {
    return PrepareCentralDatabase(*couch_, db, press, admin);
  }
  JsonValue Security(const std::string& db) { return couch_->GetDocument(db, "_security"); }
  JsonValue Design(const std::string& db) {
    return couch_->GetDesignDocument(db, kPublishDesignName);
  }
  static std::vector<std::string> Texts(const JsonValue& list) {
    return list.get<std::vector<std::string>>();
  }

  std::shared_ptr<ICouchDB> couch_;
};

TEST_F(CentralSecurityTest, ReadiedOnceAndTheCockpitsCallKeepsTheSetupsAdmin) {
  const TCentralDatabasePrepared first = Prepare(kArchive, "halden", "admin");
  EXPECT_TRUE(first.created);
  EXPECT_TRUE(first.securityChanged);
  EXPECT_EQ(first.design, TDesignChange::Installed);
  EXPECT_EQ(PrintJson(Security(kArchive)),
            R"({"admins":{"names":[],"roles":[]},)"
            R"("members":{"names":["qxcockpit-press-halden"],"roles":["qxcockpit-reader"]}})");
  const JsonValue design = Design(kArchive);
  EXPECT_THAT(Texts(design["qxcockpit_writers"]), ElementsAre("qxcockpit-press-halden", "admin"));
  EXPECT_EQ(GetText(design, "validate_doc_update"),
            PublishValidationFunction("halden", {"qxcockpit-press-halden", "admin"}));
  EXPECT_THAT(GetText(design, "validate_doc_update"),
              HasSubstr(R"("writers":["qxcockpit-press-halden","admin"],"press":"halden")"));

  // The publishing cockpit names no admin: nothing changes.
  const TCentralDatabasePrepared again = Prepare(kArchive, "halden", "");
  EXPECT_FALSE(again.created);
  EXPECT_FALSE(again.securityChanged);
  EXPECT_EQ(again.design, TDesignChange::Kept);
  EXPECT_EQ(GetText(Design(kArchive), "_rev"), GetText(design, "_rev"));

  // Another admin runs the setup: added, the first one kept.
  EXPECT_EQ(Prepare(kArchive, "halden", "second-admin").design, TDesignChange::Updated);
  EXPECT_THAT(Texts(Design(kArchive)["qxcockpit_writers"]),
              ElementsAre("qxcockpit-press-halden", "admin", "second-admin"));
}

TEST_F(CentralSecurityTest, KeepsWhatTheShopAddedAndPutsBackWhatIsMissing) {
  Prepare(kCentralShopDatabase, "", "admin");
  EXPECT_EQ(
      PrintJson(Security(kCentralShopDatabase)),
      R"({"admins":{"names":[],"roles":[]},"members":{"names":[],"roles":["qxcockpit-reader"]}})");
  EXPECT_THAT(GetText(Design(kCentralShopDatabase), "validate_doc_update"),
              HasSubstr(R"("writers":["admin"],"press":"")"));

  // The shop added an auditor and dropped the reader role; someone replaced the function.
  couch_->CallDatabaseFunction(kCentralShopDatabase, "_security",
                               ParseJson(R"({"admins":{"names":[],"roles":["shop-admins"]},)"
                                         R"("members":{"names":["auditor"],"roles":[]}})"));
  JsonValue edited = Design(kCentralShopDatabase);
  edited["validate_doc_update"] = "function (newDoc, oldDoc, userCtx) { }";
  couch_->SaveDocument(kCentralShopDatabase, edited);

  const TCentralDatabasePrepared done = Prepare(kCentralShopDatabase, "", "");
  EXPECT_FALSE(done.created);
  EXPECT_TRUE(done.securityChanged);
  EXPECT_EQ(done.design, TDesignChange::Updated);
  EXPECT_EQ(PrintJson(Security(kCentralShopDatabase)),
            R"({"admins":{"names":[],"roles":["shop-admins"]},)"
            R"("members":{"names":["auditor"],"roles":["qxcockpit-reader"]}})");
  EXPECT_EQ(GetText(Design(kCentralShopDatabase), "validate_doc_update"),
            PublishValidationFunction("", {"admin"}));
}

}  // namespace
}  // namespace qx
