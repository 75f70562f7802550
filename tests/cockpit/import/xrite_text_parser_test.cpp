/*
 * Tests the text parsers of TProviderXRite. GetSVFUnitName and GetSVFUnitNumber split ink labels,
 * ParseSVF reads measurement files into sheet, press, ink and patch records, and ParseTVF reads
 * targets files into per-ink target lists. Input is line-based, with tab-separated fields under
 * bracketed section headings. The tests fix which lines change state, which value wins when a key
 * repeats, how numbers with a decimal comma are read, and that errors are EImportError messages
 * naming the offending line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/provider_xrite.h"
#include "import/xml_reading.h"

namespace qx::test {

using ::testing::HasSubstr;

namespace {

// Joins lines with CR LF, as the instruments write them.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines)
    text += line + "\r\n";
  return text;
}

// Runs the parse and returns the EImportError message, or "no error" when nothing is thrown; other
// exception types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& parse) {
  try {
    parse();
  } catch (const EImportError& e) {
    return e.what();
  }
  return "no error";
}

// Repeated keys check which occurrence wins: the last JobName, and a NumberKeys whose middle value
// is not a number. KeySize uses a decimal comma, and an unknown key and a key without a value
// raise no error.
const std::string kSheet =
    Lines({"[Sheet Information]", "JobName:\tFirst", "JobName:\tJ-1", "SheetNumber:\t12",
           "Mode:\tMakeready", "NumberKeys:\t6", "NumberKeys:\tsix?", "NumberKeys:\t6",
           "KeySize (mm):\t32,5", "Scanside:\tTop", "Unknown:\tx", "PressName:"});

}  // namespace

TEST(UnitLabels, NameAndUnitNumber) {
  struct Case {
    const char* label;
    const char* name;
    int unit;  // -1: the label has no unit number
  };
  // The unit number is the integer after the dot in the last parenthesised group, so "Black(1.10)"
  // gives 10, and "Magenta(2.3)(1.4)" gives 4 with the earlier group kept in the name. The name
  // drops the space before the group. A missing, unclosed, doubly closed or non-numeric group
  // makes the number throw.
  for (const Case& c : {Case{"Spot 485 C(2.7)", "Spot 485 C", 7}, Case{"Black(1.10)", "Black", 10},
                        Case{"Cyan (1.2)", "Cyan", 2}, Case{"Magenta(2.3)(1.4)", "Magenta(2.3)", 4},
                        Case{"Black", "Bla", -1}, Case{"Cyan(1.2))", "Cyan", -1},
                        Case{"Cyan(1.x)", "Cyan", -1}, Case{"", "", -1}, Case{"(1.", "", -1}}) {
    EXPECT_EQ(TProviderXRite::GetSVFUnitName(c.label), c.name) << c.label;
    if (c.unit >= 0)
      EXPECT_EQ(TProviderXRite::GetSVFUnitNumber(c.label), c.unit) << c.label;
    else
      EXPECT_THROW(TProviderXRite::GetSVFUnitNumber(c.label), EImportError) << c.label;
  }
}

TEST(ParseSVF, SheetInksAndPatchTable) {
  // Spectral values use a decimal comma and run from 10,5 up to 40,5.
  std::vector<std::string> spectrum;
  for (int i = 0; i < 31; ++i)
    spectrum.push_back(std::to_string(10 + i) + ",5");
  std::string spectral;
  for (const auto& v : spectrum)
    spectral += "\t" + v;
  const std::string text =
      kSheet +
      Lines({"[Ink Information]", "JobName:\tstill sheet",  // no section of an SVF file
             "[Colorbar Information]", "NumberOfInks:\t2", "PrintingUnit:\t1\t2",
             "InkNames:\tBlack(1.1)\tSpot 485 C(2.7)", "[Patch Information]",
             "1\t1\t5\tSolid\t1\tFalse\tV\t0.1\t1\t2\t3\t4",  // before any heading: no values
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one long row in two literals
             "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tDen Diff\tTarget Density\t\t\t\t"
             "Meas. Density\t\t\t\tTarget Color\t\t\tMeas. Color\t\t\tMeas. Spectral\t",
             "\t\t\t\t\t\t\t\tV\tC\tM\tY",  // second heading row: no patch
             "2\t3\t12,5\tSolid\t7\tfalse\tV\t0\t1,80\t0.1\t0.2\t0.3\t1.75\t0.11\t0.21\t0.31\t"
             "16\t0\t0\t17\t1\t-1" +
                 spectral,
             "3\t3\t20\tTint40\t2\tTrue\tC\t0\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t50\t60",
             "0\t3\t20\tSolid\t1\tFalse\tV\t0\tx", "x\t3\t20\tSolid\t1\tFalse\tV\t0"});
  const TBaseMeasurementXRite m = TProviderXRite::ParseSVF(text);
  // "[Ink Information]" switches no section: the key after it is still a sheet key, and the last
  // occurrence wins.
  EXPECT_EQ(m.SheetInformation.JobName, "still sheet");
  EXPECT_EQ(m.SheetInformation.SheetNumber, "12");
  EXPECT_EQ(m.PressInformation.NumberKeys, 6);
  EXPECT_DOUBLE_EQ(m.PressInformation.KeySize, 32.5);
  // PrintingUnit and InkNames pair by position, so the second ink gets unit 2 from one line and 7
  // after the dot from its label.
  EXPECT_EQ(m.InkInformation.NumberOfInks, 2);
  ASSERT_EQ(m.InkInformation.Inks.size(), 2u);
  EXPECT_EQ(m.InkInformation.Inks[1].InkName, "Spot 485 C");
  EXPECT_EQ(m.InkInformation.Inks[1].PrintingUnit, 2);
  EXPECT_EQ(m.InkInformation.Inks[1].UnitNumberAfterDot, 7);

  // Three patches come out: the row before the heading, patch 2 and patch 3. The second heading
  // row and the rows numbered 0 or "x" add none, and the short row with "x" raises no error.
  ASSERT_EQ(m.Patches.size(), 3u);
  EXPECT_EQ(m.Patches[0].TargetDensity, (TPatchDensity{}));
  const TPatchInformation& p = m.Patches[1];
  EXPECT_EQ(p.PatchNumber, 2);
  EXPECT_EQ(p.Key, 3);
  // 12,5 is read as 12.5, like 1,80 in the Target Density column.
  EXPECT_DOUBLE_EQ(p.Dist, 12.5);
  EXPECT_EQ(p.PatchType, "Solid");
  EXPECT_EQ(p.PrintingUnit, "7");
  // Dud is kept as the file's text, in its own case.
  EXPECT_EQ(p.Dud, "false");
  // Each named heading spans the blank columns after it: Target Density at field 9 takes four
  // values, Target Color and Meas. Color take three each, and Meas. Spectral takes the rest.
  EXPECT_EQ(p.TargetDensity, (TPatchDensity{1.8, 0.1, 0.2, 0.3}));
  EXPECT_EQ(p.MeasuredDensity, (TPatchDensity{1.75, 0.11, 0.21, 0.31}));
  EXPECT_EQ(p.TargetColor, (TLAB{16, 0, 0}));
  EXPECT_EQ(p.MeasuredColor, (TLAB{17, 1, -1}));
  EXPECT_DOUBLE_EQ(p.MeasuredSpectral[0], 10.5);
  EXPECT_DOUBLE_EQ(p.MeasuredSpectral[30], 40.5);
  // BestMatchDensity has no column here and stays 0.
  EXPECT_EQ(p.BestMatchDensity, 0);
  // A short spectrum is padded with 0.
  EXPECT_DOUBLE_EQ(m.Patches[2].MeasuredSpectral[0], 50);
  EXPECT_DOUBLE_EQ(m.Patches[2].MeasuredSpectral[1], 60);
  EXPECT_DOUBLE_EQ(m.Patches[2].MeasuredSpectral[2], 0);
}

TEST(ParseSVF, LineEndingsAndTrailingTabs) {
  // LF, CR and CR LF all end a line, and neither the blank line nor the tab after the last value
  // adds an ink.
  for (const char* newline : {"\n", "\r", "\r\n"}) {
    const std::string text = std::string("[Colorbar Information]") + newline +
                             "PrintingUnit:\t4\t" + newline + newline + "InkNames:\tYellow(1.4)\t" +
                             newline;
    const auto m = TProviderXRite::ParseSVF(text);
    ASSERT_EQ(m.InkInformation.Inks.size(), 1u) << int(newline[0]);
    EXPECT_EQ(m.InkInformation.Inks[0].InkName, "Yellow");
  }
  // Empty text parses without error into an empty record.
  EXPECT_TRUE(TProviderXRite::ParseSVF("").Patches.empty());
}

TEST(ParseSVF, ErrorsNameTheLine) {
  // Target Density spans fields 9 to 12, so Meas. Density needs fields 13 to 16. The last case's
  // row has 14 fields, so the first missing one, field 15, is named in the message.
  const std::string heading =
      "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tDen Diff\tTarget Density\t\t\t\t"
      "Meas. Density";
  struct Case {
    std::string text;
    const char* message;
  };
  // Line numbers in the messages count every line of the text from 1.
  for (const Case& c : {
           // The count check compares InkNames with the PrintingUnit line read before it, so a
           // missing PrintingUnit counts as 0 inks.
           Case{Lines({"[Colorbar Information]", "PrintingUnit:\t1", "InkNames:\tBlack"}),
                "Ink label \"Black\" has no unit number"},
           Case{Lines({"[Colorbar Information]", "PrintingUnit:\t1", "InkNames:\tK(1.1)\tC(1.2)"}),
                "\"InkNames:\" names 2 inks but \"PrintingUnit:\" before it lists 1 (line 3)"},
           Case{Lines({"[Colorbar Information]", "InkNames:\tK(1.1)"}),
                "names 1 inks but \"PrintingUnit:\" before it lists 0 (line 2)"},
           Case{Lines({"[Patch Information]",
                       "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tDen Diff\tTarget Density",
                       "1\t1\t5\tSolid\t1\tFalse\tV\t0\t1\t1\t1\t1"}),
                "\"Target Density\" but no \"Meas. Density\" (line 3)"},
           Case{Lines({"[Patch Information]",
                       "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tDen Diff\tTarget Color\tx\ty",
                       "1\t1\t5\tSolid\t1\tFalse\tV\t0\t1\t1\t1\t1"}),
                "\"Target Color\" but no \"Meas. Color\" (line 3)"},
           Case{Lines({"[Patch Information]", heading,
                       "1\t1\t5\tSolid\t1\tFalse\tV\t0\t1\t1\t1\t1\t1.2\t1"}),
                "the \"Meas. Density\" columns need field 15 but the line has 14 fields (line 3)"},
       })
    EXPECT_THAT(ErrorOf([&] { TProviderXRite::ParseSVF(c.text); }), HasSubstr(c.message));
}

// An ink row's V, C, M and Y values set a default target for every key, and "--" keeps the
// previous default. So Cyan gets Black's 1.45 on all six keys, and Magenta's later 1,35 replaces
// 1.2. Once an ink has solid patch targets, only those keys are filled: Black gets 1.5 on key 3,
// 1.6 on key 4 and 0 elsewhere.
TEST(ParseTVF, DefaultTargetsPatchTargetsAndAliases) {
  // The "-dynamic" member, whose value is an object, sits among the string aliases without
  // disturbing the lookup.
  const JsonValue aliases = ParseJson(R"({"Spot 485":"PANTONE 485 C","-dynamic":{}})");
  const std::string text =
      kSheet + Lines({"[Colorbar Information]",
                      "NumberOfBars:\t1",
                      "ColorbarName:\tBar",
                      "[Ink Information]",
                      "Unit\tInk\tType\tV\tC\tM\tY\tL\ta\tb",
                      "1\tBlack(1.1)\tProcess\t1.45\t--\t--\t--\t16\t0\t0",
                      "2\tCyan(1.2)\tProcess\t--\t--\t--\t--",  // keeps the default before
                      "3\tMagenta(1.3)\tProcess\t1.2\t1,35\t--\t--\t48\t74",  // last value wins
                      "5\tSpot 485(1.7)\tSpot\t--\t--\t1.5\t--\t50\t71\t58",
                      "0\tPaper(1.0)\tx",
                      "[Patch Information]",
                      "Patch\tKey\tDist\tType\tUnit\tDud\tChannel\tV\tC\tM\tY",
                      "1\t3\t5\tSolid\t1\tFalse\tV\t1.50\t0\t0\t0",
                      "2\t4\t5\tSolid\t1\tFalse\tV\t1.55\t0\t0\t0",
                      "3\t4\t5\tSolid\t1\tFalse\tV\t1.60\t0\t0\t0",  // replaces the row before
                      "4\t0\t5\tSolid\t1\tFalse\tV\t9\t0\t0\t0",     // key 0: ignored
                      "5\t7\t5\tSolid\t1\tFalse\tV\t9\t0\t0\t0",     // beyond NumberKeys
                      "6\t2\t5\tTint40\t1\tFalse\tV\t9\t0\t0\t0",    // not a solid
                      "7\t2\t5\tSolid\t7\tFalse\tM\t0\t0\t1.48\t0",  // unit after the point
                      "8\t2\t5\tSolid\t1\tFalse\tX\t9\t9\t9\t9"});   // no column: nothing
  // Patch 7 matches the spot by its unit after the point (7) and reads the M column, which gives
  // 1.48 on key 2.
  const TBaseTargetsXRite t = TProviderXRite::ParseTVF(text, &aliases);
  // The unit-0 paper row adds no ink and, despite having only three fields, raises no error.
  ASSERT_EQ(t.Inks.size(), 4u);
  EXPECT_EQ(t.Inks[0].Targets, (std::vector<double>{0, 0, 1.5, 1.6, 0, 0}));
  EXPECT_EQ(t.Inks[0].LAB, (TLAB{16, 0, 0}));
  EXPECT_EQ(t.Inks[1].Targets, std::vector<double>(6, 1.45));
  EXPECT_EQ(t.Inks[2].Targets, std::vector<double>(6, 1.35));
  EXPECT_EQ(t.Inks[2].LAB, (TLAB{}));  // fewer than ten fields: no colour
  EXPECT_EQ(t.Inks[3].InkName, "PANTONE 485 C");
  EXPECT_EQ(t.Inks[3].UnitNumberAfterDot, 7);
  EXPECT_EQ(t.Inks[3].Targets, (std::vector<double>{0, 1.48, 0, 0, 0, 0}));
  EXPECT_EQ(t.ColorbarInformation.ColorbarName, "Bar");
  // Without aliases, the ink keeps the name from its label.
  EXPECT_EQ(TProviderXRite::ParseTVF(text, nullptr).Inks[3].InkName, "Spot 485");
}

TEST(ParseTVF, ScanSideFromTheColourBarPosition) {
  struct Case {
    const char* side;
    const char* position;
    const char* expected;
  };
  // An upper-case or empty Scanside is replaced using the colour-bar position: "/Front" written in
  // that case gives Top, and anything else gives Bottom. A mixed-case "Front" is kept as given,
  // and the position itself is stored unchanged.
  for (const Case& c : {Case{"FRONT", "X/Back", "Bottom"}, Case{"FRONT", "X/Front", "Top"},
                        Case{"BACK", "X/Front", "Top"}, Case{"", "X", "Bottom"},
                        Case{"", "X/front", "Bottom"}, Case{"Front", "X/Back", "Front"}}) {
    const auto t = TProviderXRite::ParseTVF(
        Lines({"[Sheet Information]", std::string("Scanside:\t") + c.side, "[Colorbar Information]",
               std::string("ColorbarPos:\t") + c.position}),
        nullptr);
    EXPECT_EQ(t.SheetInformation.Scanside, c.expected) << c.side << " " << c.position;
    EXPECT_EQ(t.ColorbarInformation.ColorbarPosition, c.position);
  }
}

TEST(ParseTVF, ErrorsNameTheLine) {
  EXPECT_THAT(ErrorOf([] {
                TProviderXRite::ParseTVF(
                    Lines({"[Ink Information]", "", "1\tBlack(1.1)\tProcess\t1.8\t--"}), nullptr);
              }),
              HasSubstr("ink line has 5 fields; 7 are needed"));
  EXPECT_THAT(ErrorOf([] {
                TProviderXRite::ParseTVF(
                    Lines({"[Ink Information]", "", "1\tBlack(1.1)\tProcess\t1.8\t--"}), nullptr);
              }),
              HasSubstr("(line 3)"));
  // A NumberKeys above 1000 is rejected only when an ink row needs the key count, so the error
  // names the ink line, not the sheet line.
  EXPECT_THAT(ErrorOf([] {
                TProviderXRite::ParseTVF(
                    Lines({"[Sheet Information]", "NumberKeys:\t2000000000", "[Ink Information]",
                           "1\tK(1.1)\tP\t1\t--\t--\t--"}),
                    nullptr);
              }),
              HasSubstr("NumberKeys 2000000000 is more than 1000 ink keys (line 4)"));
  EXPECT_THAT(ErrorOf([] {
                // An ink label without a unit number is an error in ParseTVF as well.
                TProviderXRite::ParseTVF(
                    Lines({"[Ink Information]", "1\tBlack\tProcess\t1.8\t--\t--\t--"}), nullptr);
              }),
              HasSubstr("Ink label \"Black\" has no unit number"));
}

}  // namespace qx::test
