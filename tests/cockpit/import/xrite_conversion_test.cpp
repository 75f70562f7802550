/*
 * Tests how TProviderXRite turns parsed instrument records into the common measurement record and
 * merges targets into an OK-sheet JSON document. Sample() builds one sheet with five inks and
 * seven patches of different types. The tests check sheet-level text mapping, per-patch ink names,
 * types, units, densities and colour values, and the error for a bad unit. They also check how
 * successive ConvertToOKSheet calls on one document add sides, RGB colours and missing spot names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "colour/colors.h"
#include "import/provider_xrite.h"
#include "import/xml_reading.h"

namespace qx::test {

namespace {

// An ink whose PrintingUnit and UnitNumberAfterDot are the same number, with no targets or colour.
TInk Ink(const std::string& name, int unitAfterDot) {
  TInk ink;
  ink.InkName = name;
  ink.PrintingUnit = unitAfterDot;
  ink.UnitNumberAfterDot = unitAfterDot;
  return ink;
}

// Patch geometry follows the number (Key = number + 1, Dist = number × 6.5, so patch 1 sits on key
// 2 at 6.5), and densities and colours are fixed. Spectral value i is 50 + i/3, so value 1 is
// 50.333, and the measured and target Lab values differ by 1 in both a and b.
TPatchInformation Patch(int number, const std::string& type, const std::string& unit,
                        const std::string& channel = "V") {
  TPatchInformation p;
  p.PatchNumber = number;
  p.Key = number + 1;
  p.Dist = number * 6.5;
  p.PatchType = type;
  p.PrintingUnit = unit;
  p.Dud = "False";
  p.Channel = channel;
  p.MeasuredDensity = {1.8, 1.4, 1.3, 1.2};
  p.TargetDensity = {1.85, 1.45, 1.35, 1.25};
  p.MeasuredColor = {55, -36, -49};
  p.TargetColor = {55, -37, -50};
  for (std::size_t i = 0; i < 31; ++i)
    p.MeasuredSpectral[i] = 50 + static_cast<double>(i) / 3;
  return p;
}

// Five inks, one of them a spot colour, and seven patches covering solid, spot, tint, overprint,
// gray, paper and an unknown type; the second patch is marked as a dud.
TBaseMeasurementXRite Sample() {
  TBaseMeasurementXRite m;
  m.SheetInformation.SheetNumber = "12";
  m.SheetInformation.JobName = "J-1";
  m.SheetInformation.Mode = "Makeready";
  m.SheetInformation.Ill_Obs = "D65/10";
  m.SheetInformation.ScanDate = "05/20/2016";
  m.SheetInformation.ScanTime = "2:03:09 PM";
  m.SheetInformation.Polarization = "No";
  m.PressInformation = {"XL 106", 28, 5, 32.5};
  m.InkInformation.Inks = {Ink("Cyan", 2), Ink("Magenta", 3), Ink("Orange 021", 5),
                           Ink("Schwarz", 1), Ink("Yellow", 4)};
  m.Patches = {Patch(1, "Solid", "2", "c"),       Patch(2, "Solid", "5", "M"),
               Patch(3, "Tint40", "3", "m"),      Patch(4, "Overprint3+2", "3+2"),
               Patch(5, "Gray50-40-40", "2+3+4"), Patch(6, "Paper", "0"),
               Patch(7, "Slur", "9", "Q")};
  m.Patches[1].Dud = "True";
  return m;
}

}  // namespace

TEST(ConvertToBaseMeasurement, SheetLevel) {
  // The alias key is lower case while the ink is "Schwarz", and the converted name shows up as
  // "black".
  const JsonValue aliases = ParseJson(R"({"schwarz":"BLACK"})");
  const TBaseMeasurement m = TProviderXRite::ConvertToBaseMeasurement(Sample(), &aliases);
  EXPECT_EQ(m._id, "measurement_12");
  EXPECT_EQ(m.Number, 12);
  EXPECT_EQ(m.JobName, "J-1");
  // Makeready becomes MakeReady here, yet the mapping cases below keep "makeready" unchanged, so
  // the mode is matched with case.
  EXPECT_EQ(m.Mode, "MakeReady");
  EXPECT_EQ(m.Illuminant, "D65");
  EXPECT_EQ(m.Observer, "O10");
  // DensityStatus and Scanside are unset in the sample, so the defaults ISO_E and Front apply.
  EXPECT_EQ(m.DensityFilter, "ISO_E");
  EXPECT_FALSE(m.ColorimetricPolarizationFilter);
  EXPECT_EQ(m.PressName, "XL 106");
  EXPECT_EQ(m.PressKeys, 28);
  EXPECT_EQ(m.Side, "Front");
  // A month/day/year date and a 12-hour time become one timestamp, with PM turning hour 2 into 14.
  EXPECT_EQ(m.Timestamp, "2016-05-20T14:03:09");
  // Process inks come out lower case while the spot "Orange 021" keeps its case. InksOriginal
  // keeps the file's spelling in file order, and InksUnits maps each converted name to its unit.
  EXPECT_EQ(m.Inks, (std::vector<std::string>{"cyan", "magenta", "Orange 021", "black", "yellow"}));
  EXPECT_EQ(m.InksOriginal,
            (std::vector<std::string>{"Cyan", "Magenta", "Orange 021", "Schwarz", "Yellow"}));
  EXPECT_EQ(PrintJson(m.InksUnits),
            R"({"cyan":[2],"magenta":[3],"Orange 021":[5],"black":[1],"yellow":[4]})");
  EXPECT_EQ(m.MissingSpots, JsonValue::array());
  EXPECT_EQ(RecordToJson(m)["type"], "measurement");
}

TEST(ConvertToBaseMeasurement, SheetTextMapping) {
  struct Case {
    const char* sheetNumber;
    const char* mode;
    const char* illObs;
    const char* status;
    const char* side;
    const char* polarization;
    int number;
    const char* expectedMode;
    const char* illuminant;
    const char* observer;
    const char* filter;
    const char* expectedSide;
    bool polarized;
  };
  for (const Case& c : {
           // Text that is not a number, or empty text, gives sheet 1. Ill_Obs written with "_" or
           // "/" both split into illuminant and observer, and an empty one gives D50 with O2.
           // Lower-case "iso_t" is not taken as ISO_T, BOTTOM and back give Back, and an empty
           // polarization counts as polarized.
           Case{"A", "makeready", "F11_2", "StatusT", "BOTTOM", "NO", 1, "makeready", "F11", "O2",
                "ISO_T", "Back", false},
           Case{"3", "Print", "", "Status T", "Top", "yes", 3, "Production", "D50", "O2", "ISO_T",
                "Front", true},
           Case{"", "OKSheet", "D65_10", "ISO_T", "back", "", 1, "OKSheet", "D65", "O10", "ISO_T",
                "Back", true},
           Case{"4", "", "D55/D75", "iso_t", "", "No", 4, "", "D75", "O2", "ISO_E", "Front", false},
       }) {
    TBaseMeasurementXRite x;
    x.SheetInformation.SheetNumber = c.sheetNumber;
    x.SheetInformation.Mode = c.mode;
    x.SheetInformation.Ill_Obs = c.illObs;
    x.SheetInformation.DensityStatus = c.status;
    x.SheetInformation.Scanside = c.side;
    x.SheetInformation.Polarization = c.polarization;
    const auto m = TProviderXRite::ConvertToBaseMeasurement(x, nullptr);
    EXPECT_EQ(m.Number, c.number) << c.sheetNumber;
    EXPECT_EQ(m._id, "measurement_" + std::to_string(c.number));
    EXPECT_EQ(m.Mode, c.expectedMode);
    EXPECT_EQ(m.Illuminant, c.illuminant) << c.illObs;
    EXPECT_EQ(m.Observer, c.observer) << c.illObs;
    EXPECT_EQ(m.DensityFilter, c.filter) << c.status;
    EXPECT_EQ(m.Side, c.expectedSide) << c.side;
    EXPECT_EQ(m.ColorimetricPolarizationFilter, c.polarized) << c.polarization;
  }
}

TEST(ConvertToBaseMeasurement, PatchLevel) {
  const auto m = TProviderXRite::ConvertToBaseMeasurement(Sample(), nullptr);
  ASSERT_EQ(m.Patches.size(), 7u);
  struct Expected {
    const char* ink;
    const char* type;
    int unit;
    int tviPosition;
    double density;
  };
  // Solids take the ink of their unit and the density of their channel column: c picks C = 1.4 and
  // M picks M = 1.3. The spot on unit 5 becomes type Spot, and Tint40 and Gray50-40-40 give TVI
  // positions 40 and 50. Overprint and gray names are built from their inks' initials (cm, cmy)
  // and use the V density 1.8. The unknown Slur type becomes NU with no ink, unit or density.
  const Expected expected[] = {{"cyan", "Solid", 2, 0, 1.4},
                               {"Orange 021", "Spot", 5, 0, 1.3},
                               {"magenta", "TVI", 3, 40, 1.3},
                               {"cm", "Overprint", 0, 0, 1.8},
                               {"cmy", "Gray", 0, 50, 1.8},
                               {"paper", "Paper", 0, 0, 1.8},
                               {"", "NU", 0, 0, 0}};
  for (std::size_t i = 0; i < 7; ++i) {
    const TBasePatch& p = m.Patches[i];
    EXPECT_EQ(p.InkName, expected[i].ink) << i;
    EXPECT_EQ(p.PatchType, expected[i].type) << i;
    EXPECT_EQ(p.UnitNumber, expected[i].unit) << i;
    EXPECT_EQ(p.TVIPosition, expected[i].tviPosition) << i;
    EXPECT_DOUBLE_EQ(p.Density, expected[i].density) << i;
    // PatchTypeOriginal keeps the file's type text for every patch.
    EXPECT_EQ(p.PatchTypeOriginal, Sample().Patches[i].PatchType);
    ASSERT_EQ(p.Remission.size(), 31u);
  }
  const TBasePatch& cyan = m.Patches[0];
  EXPECT_TRUE(cyan.IsValid);
  // The patch whose Dud is "True" is not valid.
  EXPECT_FALSE(m.Patches[1].IsValid);
  EXPECT_EQ(cyan.Number, 1);
  EXPECT_EQ(cyan.Key, 2);
  EXPECT_DOUBLE_EQ(cyan.Position, 6.5);
  EXPECT_DOUBLE_EQ(cyan.TargetDensity, 1.45);
  // CMYK reorders the four densities so that the V value comes last, as K.
  EXPECT_EQ(cyan.CMYK, (TCMYK{1.4, 1.3, 1.2, 1.8}));
  EXPECT_EQ(cyan.TargetCMYK, (TCMYK{1.45, 1.35, 1.25, 1.85}));
  EXPECT_DOUBLE_EQ(cyan.Remission[1], 0.5033);  // 50.333 % -> 0.5033
  EXPECT_DOUBLE_EQ(cyan.SpectralDensity, TColors::SpectrumToSpectralDensity(cyan.Remission));
  // RGB comes from the target Lab {55, -37, -50}, not from the measured one.
  EXPECT_EQ(cyan.RGB, TColors::XYZToRGB(TColors::LABToXYZ({55, -37, -50})));
  EXPECT_DOUBLE_EQ(cyan.DeltaE76, 1.41);  // sqrt(2)
  EXPECT_GT(cyan.DeltaE2000, 0);
  EXPECT_GT(cyan.DeltaE94, 0);
  EXPECT_GT(cyan.DeltaECMC, 0);
  // DeltaE is left at 0; only the named formulas are filled.
  EXPECT_EQ(cyan.DeltaE, 0);
  EXPECT_EQ(PrintJson(m.InksRGB["cyan"]), PrintJson(RecordToJson(cyan.RGB)));
  EXPECT_TRUE(HasMember(m.InksRGB, "Orange 021"));
  EXPECT_FALSE(HasMember(m.InksRGB, "magenta"));  // tints give no ink colour
}

TEST(ConvertToBaseMeasurement, NoSpectrumGivesThirtyOneZeros) {
  TBaseMeasurementXRite x;
  x.Patches.push_back(TPatchInformation{});
  const auto m = TProviderXRite::ConvertToBaseMeasurement(x, nullptr);
  // Even an empty patch gets 31 remission values.
  EXPECT_EQ(m.Patches[0].Remission, std::vector<double>(31, 0.0));
  EXPECT_EQ(m.Patches[0].SpectralDensity, 4.0);  // nothing reflected: the density floor
}

// Only colour patches need an integer unit; the sample's overprint accepts "3+2".
TEST(ConvertToBaseMeasurement, NonIntegerUnitOfAColourPatchFails) {
  TBaseMeasurementXRite x = Sample();
  x.Patches = {Patch(9, "Tint80", "3+2")};
  try {
    TProviderXRite::ConvertToBaseMeasurement(x, nullptr);
    FAIL();
  } catch (const EImportError& e) {
    EXPECT_STREQ(e.what(), "Patch 9 (Tint80): printing unit \"3+2\" is not an integer");
  }
}

// Each call updates the given OK-sheet JSON in place and keeps unrelated members such as keep and
// the existing rgb entries.
TEST(ConvertToOKSheet, SidesRgbAndMissingSpots) {
  TBaseTargetsXRite front;
  front.SheetInformation.Mode = "Reference";
  front.SheetInformation.Scanside = "Top";
  TInk cyan = Ink("cyan", 2);
  cyan.Targets = {1.45, 1.5};
  cyan.LAB = {55, -37, -50};
  TInk spot = Ink("PANTONE 485 C", 5);
  spot.Targets = {1.5, 0};
  front.Inks = {cyan, spot};
  TBaseTargetsXRite back = front;
  back.SheetInformation.Scanside = "Bottom";
  back.Inks[0].InkName = "Cyan";

  JsonValue ok = ParseJson(R"({"_id":"ok_sheet","keep":1,"rgb":{"old":{}}})");
  const JsonValue press = ParseJson(R"({"front":[{"unit":2,"scanname":"CYAN"},
      {"unit":6,"scanname":"  "}],"back":[]})");
  // Top maps to side front, and each ink's Targets list becomes its density_names entry under that
  // side.
  TProviderXRite::ConvertToOKSheet(front, ok, nullptr, "", &press);
  EXPECT_EQ(GetText(ok, "side"), "front");
  EXPECT_EQ(GetText(ok, "xrite_mode"), "Reference");
  EXPECT_EQ(PrintJson(ok["density_names"]),
            R"({"front":{"cyan":[1.45,1.5],"PANTONE 485 C":[1.5,0.0]}})");
  // cyan has a press entry and the spot has none, so only the spot is listed as missing.
  EXPECT_EQ(PrintJson(ok["missing_spots"]), R"(["PANTONE 485 C"])");
  const JsonValue existing = ParseJson(R"(["PANTONE 485 C"])");
  // The back side starts from the existing list, and the front entry of density_names is kept.
  TProviderXRite::ConvertToOKSheet(back, ok, &existing, "", &press);
  EXPECT_EQ(GetText(ok, "side"), "back");
  EXPECT_TRUE(HasMember(ok["density_names"], "front"));
  EXPECT_TRUE(HasMember(ok["density_names"]["back"], "Cyan"));
  // The back has no press entries, but the names already missing are known.
  EXPECT_EQ(PrintJson(ok["missing_spots"]), R"(["PANTONE 485 C","Cyan"])");
  EXPECT_EQ(ok["rgb"].size(), 3u);  // old, cyan (one member whatever the case), 485
  EXPECT_EQ(ok["rgb"]["cyan"], RecordToJson(TColors::XYZToRGB(TColors::LABToXYZ(cyan.LAB))));
  EXPECT_EQ(GetInteger(ok, "keep"), 1);

  // A forced side wins; without a press assignment every ink is missing, even twice.
  TProviderXRite::ConvertToOKSheet(front, ok, &existing, "BACK", nullptr);
  EXPECT_EQ(GetText(ok, "side"), "back");
  EXPECT_EQ(PrintJson(ok["missing_spots"]), R"(["PANTONE 485 C","cyan","PANTONE 485 C"])");
}

}  // namespace qx::test
