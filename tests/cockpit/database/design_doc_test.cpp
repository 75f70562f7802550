// Design documents: what the helpers write, and the job design document installed into a real
// database and queried through its view.
#include <gtest/gtest.h>

#include "database/design_doc.h"
#include "database/documents.h"

namespace qx {
namespace {

TEST(DesignDoc, AViewOnlyDocumentHasTheDefaultsAndEmptyFunctionTables) {
  TDesignDoc doc;
  doc.id = "_design/x";
  AddView(doc, "by_name", "function (doc) { emit(doc.name, null); }");
  EXPECT_EQ(PrintJson(RecordToJson(doc)),
            R"({"_id":"_design/x","_rev":"","language":"javascript","version":1,)"
            R"("views":{"by_name":{"map":"function (doc) { emit(doc.name, null); }"}},)"
            R"("lists":{},"updates":{},"shows":{},"lib":{},)"
            R"("validate_doc_update":"function (newDoc, oldDoc, userCtx) { return true; }"})");
}

TEST(DesignDoc, ViewsWithAndWithoutReduceAndReplacedByName) {
  TDesignDoc doc;
  AddView(doc, "plain", "m1");
  AddView(doc, "sum", "m2", "_sum");
  AddView(doc, "plain", "m3");
  EXPECT_EQ(PrintJson(doc.views), R"({"sum":{"map":"m2","reduce":"_sum"},"plain":{"map":"m3"}})");
  AddList(doc, "l", "s1");
  AddShow(doc, "s", "s2");
  AddUpdate(doc, "u", "s3");
  AddLibrary(doc, "lib1", "s4");
  SetValidation(doc, "v");
  JsonValue json = RecordToJson(doc);
  EXPECT_EQ(GetText(json["lists"], "l"), "s1");
  EXPECT_EQ(GetText(json["shows"], "s"), "s2");
  EXPECT_EQ(GetText(json["updates"], "u"), "s3");
  EXPECT_EQ(GetText(json["lib"], "lib1"), "s4");
  EXPECT_EQ(GetText(json, "validate_doc_update"), "v");
}

TEST(JobDesignDoc, TheMapFunctionIsKeptVerbatim) {
  EXPECT_EQ(JobMeasurementsMap(),
            R"(function (doc) { if (doc.type === "measurement") { emit(doc.Number, )"
            R"({n: doc.RealNumber || doc.Number, ts: doc.Timestamp, s: doc.Side}); } })");
  TDesignDoc doc = JobDesignDoc();
  EXPECT_EQ(doc.id, "_design/job");
  EXPECT_EQ(PrintJson(doc.views),
            PrintJson(ParseJson(
                R"({"measurements":{"map":)" + PrintJson(JsonValue(JobMeasurementsMap())) +
                R"(},"trend":{"map":)" + PrintJson(JsonValue(JobTrendMap())) + "}}")));
}

TEST(JobDesignDoc, ListsMeasurementsByNumberWithTheSheetNumberAsScanned) {
  auto couch = NewCouchDB();
  const std::string db = "qx-design-test";
  couch->DeleteDatabase(db);
  couch->CreateDatabase(db);
  InstallDesignDoc(*couch, db, JobDesignDoc());
  couch->SaveDocument(db, ParseJson(R"({"_id":"measurement_7","type":"measurement","Number":7,
      "Side":"Front","Timestamp":"2023-10-16T12:11:29"})"));
  couch->SaveDocument(db, ParseJson(R"({"_id":"measurement_10007","type":"measurement",
      "Number":10007,"RealNumber":7,"Side":"Back","Timestamp":"2023-10-16T12:12:00"})"));
  couch->SaveDocument(db, ParseJson(R"({"_id":"status","Number":3})"));
  JsonValue rows = couch->GetView(db, "job", "measurements");
  ASSERT_EQ(rows.size(), 2u) << PrintJson(rows);
  EXPECT_EQ(AsInteger(rows[0]["key"]), 7);
  EXPECT_EQ(PrintJson(rows[0]["value"]), R"({"n":7,"ts":"2023-10-16T12:11:29","s":"Front"})");
  EXPECT_EQ(AsInteger(rows[1]["key"]), 10007);
  EXPECT_EQ(PrintJson(rows[1]["value"]), R"({"n":7,"ts":"2023-10-16T12:12:00","s":"Back"})");

  // The trend: per side and sheet as scanned, each ink's valid solids (a dud, a patch without
  // key, "N/A", a tone value patch and paper left out; the later patch of a key wins), at the
  // end the key farthest from its target (of equals the first) and its difference.
  couch->SaveDocument(db, ParseJson(R"({"_id":"measurement_8","type":"measurement","Number":8,
      "Side":"Front","Timestamp":"t8","Patches":[
      {"Key":1,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":1.5,
       "TargetDensity":1.4,"DeltaE2000":2.0},
      {"Key":2,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":9,
       "TargetDensity":1.4,"DeltaE2000":9},
      {"Key":2,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":1.3,
       "TargetDensity":1.4,"DeltaE2000":4.0},
      {"Key":6,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":1.2,
       "TargetDensity":1.4,"DeltaE2000":3.0},
      {"Key":7,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":1.6,
       "TargetDensity":1.4,"DeltaE2000":3.0},
      {"Key":3,"InkName":"cyan","PatchType":"Solid","IsValid":false,"Density":3,
       "TargetDensity":1.4,"DeltaE2000":30},
      {"Key":0,"InkName":"cyan","PatchType":"Solid","IsValid":true,"Density":3},
      {"Key":4,"InkName":"N/A","PatchType":"Solid","IsValid":true,"Density":3},
      {"Key":4,"InkName":"cyan","PatchType":"TVI","IsValid":true,"Density":0.5},
      {"Key":4,"InkName":"paper","PatchType":"Paper","IsValid":true,"Density":0.05},
      {"Key":5,"InkName":"Orange","PatchType":"Spot","IsValid":true,"Density":1.2,
       "TargetDensity":0,"DeltaE2000":1.25}]})"));
  rows = couch->GetView(db, "job", "trend");
  ASSERT_EQ(rows.size(), 1u) << PrintJson(rows);
  EXPECT_EQ(PrintJson(rows[0]["key"]), R"(["front",8])");
  EXPECT_EQ(PrintJson(rows[0]["value"]),
            R"({"n":8,"ts":"t8","inks":[["cyan",4,1.4,4,0,3,4,-0.2,6],)"
            R"(["Orange",1,1.2,0,null,1.25,1.25,null,null]]})");

  // Installed again over a stored copy: the server's conflict.
  EXPECT_THROW(InstallDesignDoc(*couch, db, JobDesignDoc()), ECouchError_Conflict);
  couch->DeleteDatabase(db);
}

TEST(JobDesignDoc, AnOlderStoredCopyIsReplacedAndTheSameOneLeftAlone) {
  auto couch = NewCouchDB();
  const std::string db = "qx-design-update-test";
  couch->DeleteDatabase(db);
  couch->CreateDatabase(db);
  const JsonValue current = RecordToJson(JobDesignDoc());
  // None yet: written.
  EXPECT_TRUE(UpdateDesignDoc(*couch, db, current));
  const std::string first = couch->GetDocumentRevision(db, kJobDesignId);
  EXPECT_FALSE(UpdateDesignDoc(*couch, db, current));
  EXPECT_EQ(couch->GetDocumentRevision(db, kJobDesignId), first) << "the same one is not written";

  // A job database of an older cockpit: its trend view gives the ink entries without the worst
  // key. Replaced, the view gives them with it from the next query on.
  TDesignDoc old = JobDesignDoc();
  old.rev = first;
  AddView(old, "trend",
          R"(function (doc) { if (doc.type === "measurement") emit([doc.Side, doc.Number], 1); })");
  InstallDesignDoc(*couch, db, old);
  couch->SaveDocument(db, ParseJson(R"({"_id":"measurement_3","type":"measurement","Number":3,
      "Side":"Front","Patches":[{"Key":2,"InkName":"cyan","PatchType":"Solid","Density":1.3,
      "TargetDensity":1.4,"DeltaE2000":1}]})"));
  EXPECT_EQ(PrintJson(couch->GetView(db, "job", "trend")[0]["value"]), "1");
  EXPECT_TRUE(UpdateDesignDoc(*couch, db, current));
  EXPECT_EQ(PrintJson(couch->GetDocument(db, kJobDesignId)["views"]), PrintJson(current["views"]));
  EXPECT_EQ(PrintJson(couch->GetView(db, "job", "trend")[0]["value"]["inks"]),
            R"([["cyan",1,1.3,1,-0.1,1,1,-0.1,2]])");
  EXPECT_FALSE(UpdateDesignDoc(*couch, db, current));
  couch->DeleteDatabase(db);
}

}  // namespace
}  // namespace qx
