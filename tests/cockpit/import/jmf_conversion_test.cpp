/*
 * Tests TScanConversion::ConvertXML_ExPresso on small messages built in memory. Jmf wraps patch
 * elements in a fixed job, with a three-colorant order and back-side nesting. Its conditions and
 * zones fragments can be replaced or emptied to reach the error paths. Convert passes the text
 * with a fixed two-entry alias table and a press assignment that defaults to an empty object. The
 * tests cover sheet and ink fields, units from the press assignment, density choice per patch,
 * colour and spectrum values, whitespace inside number lists, and failures, which come back as a
 * document holding only "error".
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "colour/colors.h"
#include "import/measurement.h"
#include "import/scan_conversion.h"

namespace qx::test {

using ::testing::HasSubstr;

namespace {

// By default the message has valid conditions and 28 zones. Passing "" for conditions or zones
// leaves that element out.
std::string Jmf(const std::string& patches,
                const std::string& conditions =
                    R"(<ColorMeasurementConditions Illumination="D50" Observer="2" )"
                    R"(Colorimetric_Polarization_Filter="y" Density_Filter="StatusT"/>)",
                const std::string& zones = R"(<OstrelCalculationParams Zones="28"/>)") {
  // Side appears only on the middle of three nested ColorantControl elements, and SheetNumber
  // gives the measurement number.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<JMF SenderID="pressSIGN"><Command Time="2023-10-16T13:05:09">
<ResourceCmdParams JobID="J-9"><ColorantControl><ColorantControl Side="Back">
<ColorantControl><ColorantOrder><SeparationSpec Name="Cyan"/><SeparationSpec Name="Process Magenta"/>
<SeparationSpec Name="Orange 021"/></ColorantOrder></ColorantControl></ColorantControl></ColorantControl>
<PrintCondition>)" +
         conditions + zones + R"(<ZoneDetails SheetNumber="9" Mode="Makeready">)" + patches +
         R"(</ZoneDetails></PrintCondition></ResourceCmdParams></Command></JMF>)";
}

JsonValue Convert(const std::string& text, const JsonValue& press = JsonValue::object()) {
  // The tests expect "Process Magenta" to become "magenta" and "Orange 021" to become "Orange 021
  // C" through this table.
  const JsonValue aliases = ParseJson(R"({"Process %%":"MAGENTA","Orange%%":"Orange 021 C"})");
  return TScanConversion().ConvertXML_ExPresso(text, aliases, press);
}

}  // namespace

// Sheet 9 gives the id "measurement_9" and number 9. "Makeready" is read as "MakeReady", observer
// "2" as "O2", and "StatusT" as "ISO_T".
TEST(ConvertXMLExPresso, SheetAndInks) {
  const JsonValue m = Convert(Jmf(""));
  ASSERT_FALSE(HasMember(m, "error")) << PrintJson(m);
  EXPECT_EQ(GetText(m, "type"), "measurement");
  EXPECT_EQ(GetText(m, "_id"), "measurement_9");
  EXPECT_EQ(GetInteger(m, "Number"), 9);
  EXPECT_EQ(GetText(m, "Timestamp"), "2023-10-16T13:05:09");
  EXPECT_EQ(GetText(m, "JobName"), "J-9");
  EXPECT_EQ(GetText(m, "Side"), "Back");  // from the nearest nesting level that has it
  EXPECT_EQ(GetText(m, "Mode"), "MakeReady");
  EXPECT_EQ(GetText(m, "Illuminant"), "D50");
  EXPECT_EQ(GetText(m, "Observer"), "O2");
  EXPECT_FALSE(GetBool(m, "ColorimetricPolarizationFilter"));  // "y" is not "Y"
  EXPECT_EQ(GetText(m, "DensityFilter"), "ISO_T");
  EXPECT_EQ(GetInteger(m, "PressKeys"), 28);
  EXPECT_EQ(PrintJson(m["InksOriginal"]), R"(["Cyan","Process Magenta","Orange 021"])");
  EXPECT_EQ(PrintJson(m["Inks"]), R"(["cyan","magenta","Orange 021 C"])");
  // With an empty press assignment no spot can be missing.
  EXPECT_EQ(PrintJson(m["MissingSpots"]), "[]");  // empty press assignment: nothing missing
}

// The side is Back, so only the "back" list matters. Cyan matches scanname "CYAN" and gets unit 4.
// "Orange 021 C" is assigned only on the front, so it gets unit 0 and is listed as missing. An
// unknown separation gets an empty InkName.
TEST(ConvertXMLExPresso, UnitsFromThePressAssignment) {
  const JsonValue press = ParseJson(R"({"back":[{"unit":4,"scanname":"CYAN"},
      {"unit":2,"scanname":"magenta"}],"front":[{"unit":9,"scanname":"Orange 021 C"}]})");
  const std::string patches = R"(<P Patch="1" Separation="Cyan" Key="1" Density="1.4"/>)"
                              R"(<P Patch="2" Separation="Orange 021" Key="1" Density="1.3"/>)"
                              R"(<P Patch="3" Separation="Unknown" Key="2" Density="1"/>)";
  const JsonValue m = Convert(Jmf(patches), press);
  EXPECT_EQ(PrintJson(m["MissingSpots"]), R"(["Orange 021 C"])");
  EXPECT_EQ(GetInteger(m["Patches"][0], "UnitNumber"), 4);
  EXPECT_EQ(GetInteger(m["Patches"][1], "UnitNumber"), 0);
  EXPECT_EQ(GetText(m["Patches"][2], "InkName"), "");
  // Without press assignment the units are the positions in the colorant order.
  const JsonValue plain = Convert(Jmf(patches));
  // Positions start at 1, so Cyan is 1 and "Orange 021", the third colorant, is 3.
  EXPECT_EQ(GetInteger(plain["Patches"][0], "UnitNumber"), 1);
  EXPECT_EQ(GetInteger(plain["Patches"][1], "UnitNumber"), 3);
}

TEST(ConvertXMLExPresso, DensitySelectionAndPatchTypes) {
  struct Case {
    std::string attributes;
    const char* type;
    double density;
    int tviPosition;
    double spectralDensity;
    bool hasCMYK;
  };
  // The first non-zero Screen value picks the density index and becomes TVIPosition: "0 0 40 0"
  // picks the third density, 0.55. A single density is used as is. An index past the list gives 0
  // and position 0. TargetFilter picks by colour, with Magenta taking the second of four and Black
  // the fourth. A spot filter gives a single density that is also the spectral density. The patch
  // type is case-sensitive: "CM" stays, "cm" becomes "NU".
  for (
      const Case& c : {
          Case{
              R"(Separation="Cyan" PatchType="DP" Screen="0 0 40 0" Density="0.01 0.02 0.55 0.03")",
              "TVI", 0.55, 40, 0, true},
          Case{R"(Separation="Process Magenta" TargetFilter="Magenta" Screen="100" )"
               R"(Density="1.1 1.4 1.0 1.6")",
               "Solid", 1.4, 0, 0, true},
          Case{R"(Separation="Cyan" TargetFilter="Black" Density="0.1 0.2 0.3 1.7")", "Solid", 1.7,
               0, 0, true},
          Case{R"(Separation="Orange 021" TargetFilter="Orange 021" Density="1.25")", "Spot", 1.25,
               0, 1.25, false},
          Case{R"(Separation="Cyan" PatchType="GB" Screen="50 40 x 40" Density="0.5 0.4 0.4 0.1")",
               "Gray", 0.5, 50, 0, true},
          Case{R"(Separation="Cyan" PatchType="DP" Screen="0 80" Density="0.5")", "TVI", 0.5, 80, 0,
               true},
          // A screen position without a density: the selection gives 0.
          Case{R"(Separation="Cyan" PatchType="DP" Screen="0 0 0 80" Density="0.5 0.6")", "TVI", 0,
               0, 0, true},
          Case{R"(Separation="Cyan" PatchType="cm" Density="0.5")", "NU", 0.5, 0, 0, true},
          Case{R"(Separation="Cyan" PatchType="CM" Density="0.5")", "CM", 0.5, 0, 0, true},
      }) {
    // Each case becomes a single patch at key 3.
    const JsonValue m = Convert(Jmf(R"(<P Patch="1" Key="3" )" + c.attributes + "/>"));
    ASSERT_FALSE(HasMember(m, "error")) << PrintJson(m);
    const JsonValue& p = m["Patches"][0];
    EXPECT_EQ(GetText(p, "PatchType"), c.type) << c.attributes;
    EXPECT_DOUBLE_EQ(GetNumber(p, "Density"), c.density) << c.attributes;
    EXPECT_EQ(GetInteger(p, "TVIPosition"), c.tviPosition) << c.attributes;
    EXPECT_DOUBLE_EQ(GetNumber(p, "SpectralDensity"), c.spectralDensity) << c.attributes;
    // Process filters (or none) keep the density set as CMYK; a spot filter keeps none.
    const auto from = c.attributes.find("Density=\"") + 9;
    const std::string densities = c.attributes.substr(from, c.attributes.find('"', from) - from);
    // A spot filter must leave the default, empty TCMYK.
    EXPECT_EQ(RecordFromJson<TCMYK>(p["CMYK"]),
              c.hasCMYK ? TColors::MapCMYKToObject(densities, -1) : TCMYK{})
        << c.attributes;
    EXPECT_TRUE(GetBool(p, "IsValid"));
    EXPECT_EQ(GetInteger(p, "Key"), 3);
  }
}

// The last 16 remission values use a decimal comma, as does Center "12,5". Both must read as
// decimal points, giving 0.05 and 12.5.
TEST(ConvertXMLExPresso, ColoursSpectraAndInkColours) {
  std::string remission;
  for (int i = 0; i < 31; ++i)
    remission += (i ? " " : "") + std::string(i < 15 ? "0.6" : "0,05");
  const JsonValue m = Convert(Jmf(
      R"(<P Patch="4" Center="12,5" Separation="Cyan" Key="2" PatchType="SD" Density="1.4 0 0 0" )"
      R"(Lab="55 -36 -49" TargetLab="55 -37 -50" RemissionColorimetric=")" +
      remission +
      R"("/><P Patch="5" Separation="Cyan" Key="2" PatchType="DP" Lab="70 -20 -25" )"
      R"(TargetLab="70 -20 -26" Screen="0 50 0 0"/>)"));
  const JsonValue& solid = m["Patches"][0];
  EXPECT_DOUBLE_EQ(GetNumber(solid, "Position"), 12.5);
  EXPECT_EQ(solid["Remission"].size(), 31u);
  TRemission expected(31, 0.05);
  std::fill(expected.begin(), expected.begin() + 15, 0.6);
  EXPECT_EQ(RecordFromJson<TBasePatch>(solid).Remission, expected);
  EXPECT_DOUBLE_EQ(GetNumber(solid, "SpectralDensity"),
                   TColors::SpectrumToSpectralDensity(expected));
  // The measured and target Lab differ by 1 in a and in b, so ΔE76 = √2 ≈ 1.414, stored as 1.41.
  EXPECT_DOUBLE_EQ(GetNumber(solid, "DeltaE76"), 1.41);
  EXPECT_GT(GetNumber(solid, "DeltaE2000"), 0);
  // The RGB comes from the target Lab, not the measured one.
  const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ({55, -37, -50}));
  EXPECT_EQ(solid["RGB"], RecordToJson(rgb));
  // Only solids and spots give the ink colour.
  EXPECT_EQ(PrintJson(m["InksRGB"]), R"({"cyan":)" + PrintJson(RecordToJson(rgb)) + "}");
  // Only b differs, by 1, so ΔE76 is 1.
  EXPECT_EQ(GetNumber(m["Patches"][1], "DeltaE76"), 1);
}

// Attribute values as XML reads them (1.0, 3.3.3): line breaks, carriage returns and tabs are
// blanks, so numbers wrapped onto lines or separated by tabs read as written.
TEST(ConvertXMLExPresso, NumberListsWrappedOrWithTabs) {
  // A line break and indentation replace the separator before the 17th value.
  std::string remission;
  for (int i = 0; i < 31; ++i)
    remission += (i == 0    ? ""
                  : i == 16 ? "\n        "
                            : " ") +
                 std::string(i < 15 ? "0.6" : "0.05");
  struct TCase {
    const char* name;
    std::string attributes;
  } cases[] = {
      {"line feed", "Lab=\"50.00\n60.00 -10.00\" Density=\"0.1 0.2\n0.3 1.7\""},
      {"carriage return and line feed",
       "Lab=\"50.00\r\n60.00\r\n-10.00\" Density=\"0.1\r\n0.2 0.3 1.7\""},
      {"tabs", "Lab=\"50.00\t60.00\t-10.00\" Density=\"0.1\t0.2\t0.3\t1.7\""},
      {"indented lines",
       "Lab=\"\n    50.00\n    60.00\n    -10.00\n  \" Density=\" 0.1  0.2\t 0.3 1.7 \""},
      {"character references", "Lab=\"50.00&#10;60.00&#9;-10.00\" Density=\"0.1 0.2 0.3 1.7\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JsonValue m =
        Convert(Jmf(R"(<P Patch="4" Separation="Cyan" Key="2" PatchType="SD" )"
                    R"(TargetFilter="Black" TargetLab="51 61 -9" )" +
                    c.attributes + " RemissionColorimetric=\"" + remission + "\"/>"));
    // In every case Lab 50 60 −10 against target 51 61 −9 gives ΔE76 = √3 ≈ 1.73. The Black filter
    // picks 1.7, the fourth density.
    ASSERT_FALSE(HasMember(m, "error")) << PrintJson(m);
    const JsonValue& p = m["Patches"][0];
    const TLAB lab = RecordFromJson<TLAB>(p["LAB"]);
    EXPECT_DOUBLE_EQ(lab.L, 50);
    EXPECT_DOUBLE_EQ(lab.a, 60);
    EXPECT_DOUBLE_EQ(lab.b, -10);
    EXPECT_DOUBLE_EQ(GetNumber(p, "DeltaE76"), 1.73);
    EXPECT_DOUBLE_EQ(GetNumber(p, "Density"), 1.7);
    EXPECT_EQ(RecordFromJson<TCMYK>(p["CMYK"]), TColors::MapCMYKToObject("0.1 0.2 0.3 1.7", -1));
    TRemission expected(31, 0.05);
    std::fill(expected.begin(), expected.begin() + 15, 0.6);
    EXPECT_EQ(RecordFromJson<TBasePatch>(p).Remission, expected);
  }
}

// Each case must give a document whose only member is "error". The cases cover empty text, wrong
// content, a missing zones element, a missing or non-integer Zones, a missing Patch, a non-integer
// Key, malformed number lists and text that is not well formed.
TEST(ConvertXMLExPresso, ErrorDocuments) {
  struct Case {
    std::string text;
    const char* message;
  };
  for (const Case& c : {
           Case{"", "Cannot read scan file"},
           Case{R"(<JMF SenderID="pressSIGN"><Signal/></JMF>)",
                "Invalid measurement format, expected ExPresso XML"},
           Case{Jmf("", "", ""),
                "Missing element JMF/Command/ResourceCmdParams/PrintCondition/"
                "OstrelCalculationParams"},
           Case{Jmf("", "", "<OstrelCalculationParams/>"),
                "OstrelCalculationParams: attribute Zones is missing"},
           Case{Jmf("", "", R"(<OstrelCalculationParams Zones="28.5"/>)"),
                "attribute Zones \"28.5\" is not an integer"},
           Case{Jmf(R"(<P Separation="Cyan" Key="1"/>)"), "attribute Patch is missing"},
           Case{Jmf(R"(<P Patch="1" Separation="Cyan" Key="k"/>)"),
                "attribute Key \"k\" is not an integer"},
           Case{Jmf(R"(<P Patch="1" Separation="Cyan" Key="1" Lab="50 n/a -10"/>)"),
                "ZoneDetails/P: attribute Lab \"50 n/a -10\" is not a list of numbers"},
           Case{Jmf(R"(<P Patch="1" Separation="Cyan" Key="1" Lab="1 2 3" TargetLab="1;2;3"/>)"),
                "attribute TargetLab \"1;2;3\" is not a list of numbers"},
           Case{Jmf(R"(<P Patch="1" Separation="Cyan" Key="1" Density="1.4 -"/>)"),
                "attribute Density \"1.4 -\" is not a list of numbers"},
           Case{Jmf(R"(<P Patch="1" Separation="Cyan" Key="1" RemissionColorimetric="0.5 x"/>)"),
                "attribute RemissionColorimetric \"0.5 x\" is not a list of numbers"},
           Case{"<JMF><Command>", "XML is not well formed"},
           Case{"\"quoted\" \\ text", "XML is not well formed"},
       }) {
    const JsonValue m = Convert(c.text);
    ASSERT_TRUE(HasMember(m, "error")) << c.text;
    EXPECT_EQ(m.size(), 1u);
    EXPECT_THAT(GetText(m, "error"), HasSubstr(c.message)) << c.text;
    // The error text survives printing and reading as JSON.
    EXPECT_EQ(ParseJson(PrintJson(m)), m);
  }
}

}  // namespace qx::test
