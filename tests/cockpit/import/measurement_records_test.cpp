/*
 * Checks that measurement and targets records turn into JSON with fixed member names, order and
 * default values, and that RecordFromJson gives back an equal record. Member order is pinned by
 * joining the names from items() in iteration order, so renaming, reordering or adding a field
 * fails these tests. Reading is also checked against member names written in any letter case,
 * including inside nested patches.
 */
#include <gtest/gtest.h>

#include "import/measurement.h"

namespace qx::test {

TEST(MeasurementRecords, MemberNamesOrderAndType) {
  TBaseMeasurement m;
  m._id = "measurement_3";
  m.Number = 3;
  m.Patches.push_back(TBasePatch{});
  const JsonValue json = RecordToJson(m);
  // Each name is followed by a comma, so the expected string ends in one and fixes both the set
  // and the order of members.
  std::string names;
  for (const auto& [name, value] : json.items())
    names += name + ",";
  EXPECT_EQ(names,
            "_id,_rev,type,JobName,Inks,InksOriginal,InksRGB,InksUnits,Number,Side,Timestamp,Mode,"
            "Illuminant,Observer,DensityFilter,ColorimetricPolarizationFilter,PressName,PressKeys,"
            "Patches,MissingSpots,");
  // _type was never set, yet the record writes "measurement"; setting _type at the end of the test
  // replaces it.
  EXPECT_EQ(json["type"], "measurement");
  // Empty containers keep their JSON kind: InksRGB prints as an empty object and MissingSpots as
  // an empty array.
  EXPECT_EQ(PrintJson(json["InksRGB"]), "{}");
  EXPECT_EQ(PrintJson(json["MissingSpots"]), "[]");
  std::string patchNames;
  for (const auto& [name, value] : json["Patches"][0].items())
    patchNames += name + ",";
  EXPECT_EQ(patchNames,
            "Number,Position,Remission,CMYK,TargetCMYK,Density,TargetDensity,SpectralDensity,LAB,"
            "TargetLAB,RGB,DeltaE,DeltaE76,DeltaE2000,DeltaE94,DeltaECMC,IsValid,Key,UnitNumber,"
            "InkName,PatchType,PatchTypeOriginal,TVIPosition,TVICalculatedValue,TVIZone,GrayCode,"
            "DensityBestMatch,DeltaEBestMatch,");
  // Default CMYK values print as doubles with a trailing .0, while RGB channels print as integers.
  EXPECT_EQ(PrintJson(json["Patches"][0]["CMYK"]), R"({"C":0.0,"M":0.0,"Y":0.0,"K":0.0})");
  EXPECT_EQ(PrintJson(json["Patches"][0]["RGB"]), R"({"R":0,"G":0,"B":0})");

  m._type = "targets";
  EXPECT_EQ(RecordToJson(m)["type"], "targets");
}

TEST(MeasurementRecords, RoundTripAndCaseInsensitiveReading) {
  TBaseMeasurement m;
  m._id = "measurement_12";
  m._type = "measurement";
  m.JobName = "J";
  m.Inks = {"cyan", "Orange"};
  m.InksOriginal = {"Cyan", "Orange"};
  m.InksRGB = ParseJson(R"({"cyan":{"R":0,"G":150,"B":220}})");
  m.InksUnits = ParseJson(R"({"cyan":[2],"Orange":[5,6]})");
  m.Number = 12;
  m.ColorimetricPolarizationFilter = true;
  TBasePatch p;
  p.Remission = TRemission(31, 0.5);
  p.CMYK = {1.4, 0.1, 0.05, 0.3};
  p.LAB = {55, -37, -50};
  p.RGB = {0, 150, 220};
  p.IsValid = true;
  p.InkName = "cyan";
  p.DeltaE2000 = 1.25;
  m.Patches = {p, p};
  // Two equal patches and the nested JSON members InksRGB and InksUnits must survive the round
  // trip unchanged.
  EXPECT_EQ(RecordFromJson<TBaseMeasurement>(RecordToJson(m)), m);

  // Member names in upper, lower or mixed case, at the top level and inside patches and their CMYK
  // object, are all matched to the record fields.
  const JsonValue shouted =
      ParseJson(R"({"JOBNAME":"J2","number":4,"patches":[{"inkname":"magenta","cmyk":{"m":1.3},)"
                R"("ISVALID":true}],"TYPE":""})");
  const auto read = RecordFromJson<TBaseMeasurement>(shouted);
  EXPECT_EQ(read.JobName, "J2");
  EXPECT_EQ(read.Number, 4);
  // An empty "TYPE" still reads back as "measurement".
  EXPECT_EQ(read._type, "measurement");
  ASSERT_EQ(read.Patches.size(), 1u);
  EXPECT_EQ(read.Patches[0].InkName, "magenta");
  EXPECT_EQ(read.Patches[0].CMYK.M, 1.3);
  EXPECT_TRUE(read.Patches[0].IsValid);
  // A patch without Remission reads back with an empty list, not a padded one.
  EXPECT_TRUE(read.Patches[0].Remission.empty());
}

TEST(MeasurementRecords, TargetsDocumentShape) {
  TBaseTargetsXRite t;
  TInk ink;
  ink.PrintingUnit = 2;
  ink.InkName = "cyan";
  ink.UnitNumberAfterDot = 2;
  ink.Targets = {1.45, 1.5};
  t.Inks = {ink};
  // The targets record starts with SheetInformation; only the first 21 characters of the printed
  // text are compared.
  EXPECT_EQ(PrintJson(RecordToJson(t)).substr(0, 21), R"({"SheetInformation":{)");
  EXPECT_EQ(PrintJson(RecordToJson(t)["Inks"]),
            R"([{"PrintingUnit":2,"InkName":"cyan","UnitNumberAfterDot":2,"Targets":[1.45,1.5],)"
            R"("LAB":{"L":0.0,"a":0.0,"b":0.0}}])");
  std::string names;
  const JsonValue json = RecordToJson(t);
  for (const auto& [name, value] : json.items())
    names += name + ",";
  EXPECT_EQ(names, "SheetInformation,PressInformation,ColorbarInformation,Inks,");
  EXPECT_EQ(RecordFromJson<TBaseTargetsXRite>(RecordToJson(t)), t);
}

}  // namespace qx::test
