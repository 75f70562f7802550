/*
 * Tests TProviderXRite::ParseXML on PostScan XML built by string helpers. Document wraps a sheet
 * block, a fixed press and ink block, a best-match block and a list of patches, and Patch builds
 * one patch element for that list. The cases check decimal commas, ink labels whose parenthesised
 * number picks the unit and the scan side, and best-match densities joined to solid patches by
 * unit and by zone text. They also check error messages that carry the element path or the parse
 * position, and that entity definitions never yield expanded text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/provider_xrite.h"
#include "import/xml_reading.h"

namespace qx::test {

using ::testing::HasSubstr;

namespace {

// Builds one patch with PatchNumber, Key, Type and PrintingUnit; `extra` is appended raw inside
// the element, so callers can add measurements.
std::string Patch(int number, int key, const std::string& type, const std::string& unit,
                  const std::string& extra = "") {
  return "<Patch><PatchNumber>" + std::to_string(number) + "</PatchNumber><Key>" +
         std::to_string(key) + "</Key><Type>" + type + "</Type><PrintingUnit>" + unit +
         "</PrintingUnit>" + extra + "</Patch>";
}

// The press block gives 28 keys and a key size with a decimal comma. Of the two inks only the
// first has a PrintingUnit. A Comment element without PatchNumber ends the patch list, and the
// tests expect it to be skipped, not read as a patch.
std::string Document(const std::string& sheet, const std::string& bestMatch,
                     const std::string& patches) {
  return "<?xml version=\"1.0\"?>\n<PostScan><SheetInformation>" + sheet +
         "</SheetInformation><PressInformation><PressName>XL</PressName><NumberKeys>28"
         "</NumberKeys><KeySize>32,5</KeySize></PressInformation><InkInformation>"
         "<NumberOfInks>2</NumberOfInks><Ink><InkName>Cyan(1.3)</InkName><PrintingUnit>2"
         "</PrintingUnit></Ink><Ink><InkName>Lonely</InkName></Ink></InkInformation>"
         "<BestMatchInformation>" +
         bestMatch + "</BestMatchInformation><PatchInformation><Colorbar><Patches>" + patches +
         "<Comment>no patch number</Comment></Patches></Colorbar></PatchInformation></PostScan>";
}

// Returns the EImportError message, or the text "no error" when parsing succeeds, so HasSubstr can
// match either outcome; any other exception type propagates.
std::string ErrorOf(std::string_view text) {
  try {
    TProviderXRite::ParseXML(text);
  } catch (const EImportError& e) {
    return e.what();
  }
  return "no error";
}

// Zone 5 of the label Cyan(1.3) holds 1.42 and zone 6 holds 1,40. The later zone "05" with 9, and
// the zone under Orphan, which is outside any Ink, must not reach a patch.
const std::string kBestMatch =
    "<Ink><InkName>Cyan(1.3)</InkName><Zone><ZoneNum>5</ZoneNum><RequiredDensity>1.42"
    "</RequiredDensity></Zone><Zone><ZoneNum>6</ZoneNum><RequiredDensity>1,40</RequiredDensity>"
    "</Zone><Zone><ZoneNum>05</ZoneNum><RequiredDensity>9</RequiredDensity></Zone></Ink>"
    "<Orphan><Zone><ZoneNum>7</ZoneNum><RequiredDensity>8</RequiredDensity></Zone></Orphan>";

}  // namespace

TEST(ParseXML, BlocksAndBestMatchDensities) {
  // Builds 33 values 0,5 through 32,5, so index i reads back as i + 0.5.
  const std::string spectral = "<MeasuredSpectral>" + [] {
    std::string s;
    for (int i = 0; i < 33; ++i)
      s += "<V>" + std::to_string(i) + ",5</V>";
    return s;
  }() + "</MeasuredSpectral>";
  // Patches 2 to 5 each differ from patch 1 in one way: key 7 has no zone, a Spot type, key 6, and
  // unit 2.
  const auto m = TProviderXRite::ParseXML(Document(
      "<JobName>J</JobName><SheetNumber>7</SheetNumber><Ill_Obs>D50/2</Ill_Obs>", kBestMatch,
      Patch(1, 5, "Solid", "3",
            "<Dist>12,5</Dist><Dud>False</Dud><Channel>C</Channel><TargetDensity><V>1</V><C>1.45"
            "</C></TargetDensity><MeasuredDensity><C>1.40</C></MeasuredDensity><MeasuredColor><L>"
            "55</L><a>-37</a><b>-50</b></MeasuredColor>" +
                spectral) +
          Patch(2, 7, "Solid", "3") + Patch(3, 5, "Spot", "3") + Patch(4, 6, "Solid", "3") +
          Patch(5, 5, "Solid", "2")));
  EXPECT_EQ(m.SheetInformation.JobName, "J");
  EXPECT_EQ(m.SheetInformation.Polarization, "");
  EXPECT_EQ(m.SheetInformation.Scanside, "Top");  // from the first best-match label
  EXPECT_EQ(m.PressInformation.NumberKeys, 28);
  EXPECT_DOUBLE_EQ(m.PressInformation.KeySize, 32.5);
  ASSERT_EQ(m.InkInformation.Inks.size(), 1u);  // an ink without printing unit is no ink
  EXPECT_EQ(m.InkInformation.Inks[0].InkName, "Cyan");
  EXPECT_EQ(m.InkInformation.Inks[0].PrintingUnit, 2);
  // UnitNumberAfterDot takes the 3 after the dot in the label Cyan(1.3), while PrintingUnit 2
  // comes from the ink's own element.
  EXPECT_EQ(m.InkInformation.Inks[0].UnitNumberAfterDot, 3);
  EXPECT_TRUE(m.InkInformation.Inks[0].Targets.empty());

  ASSERT_EQ(m.Patches.size(), 5u);
  const auto& p = m.Patches[0];
  EXPECT_DOUBLE_EQ(p.Dist, 12.5);
  EXPECT_EQ(p.Channel, "C");
  EXPECT_EQ(p.TargetDensity, (TPatchDensity{1, 1.45, 0, 0}));
  EXPECT_EQ(p.MeasuredColor, (TLAB{55, -37, -50}));
  EXPECT_DOUBLE_EQ(p.MeasuredSpectral[30], 30.5);  // 33 values: the first 31 are kept
  // Patch 1 is a solid on unit 3, key 5. Unit 3 matches the label Cyan(1.3) and key 5 matches
  // ZoneNum 5, so its density is 1.42, not the 9 of zone "05".
  EXPECT_DOUBLE_EQ(p.BestMatchDensity, 1.42);
  EXPECT_EQ(m.Patches[1].BestMatchDensity, 0);           // unit 3 has no key 7
  EXPECT_EQ(m.Patches[2].BestMatchDensity, 0);           // not a solid
  EXPECT_DOUBLE_EQ(m.Patches[3].BestMatchDensity, 1.4);  // decimal comma
  EXPECT_EQ(m.Patches[4].BestMatchDensity, 0);           // unit 2 has no best match
}

TEST(ParseXML, ZoneNumbersAreMatchedAsText) {
  const std::string bestMatch =
      "<Ink><InkName>Cyan(1.3)</InkName><Zone><ZoneNum>05</ZoneNum><RequiredDensity>1.42"
      "</RequiredDensity></Zone></Ink>";
  // Zone "05" does not match key 5 because zone numbers are compared as text, so the patch gets no
  // best-match density.
  const auto m = TProviderXRite::ParseXML(Document("", bestMatch, Patch(1, 5, "Solid", "3")));
  EXPECT_EQ(m.Patches[0].BestMatchDensity, 0);
}

TEST(ParseXML, ScanSideFromBestMatchLabelOnlyWhenTheSheetHasNone) {
  struct Case {
    const char* sheet;
    const char* label;
    const char* expected;
  };
  // The number before the dot picks the side: 1 gives Top and 2 gives Bottom. The sheet's own
  // Scanside wins, and with two parenthesised groups the number is read from the (2.4) group.
  for (const Case& c : {Case{"", "Black(2.1)", "Bottom"}, Case{"", "Black(1.1)", "Top"},
                        Case{"<Scanside>Front</Scanside>", "Black(2.1)", "Front"},
                        Case{"", "Spot (x)(2.4)", "Bottom"}}) {
    const auto m = TProviderXRite::ParseXML(
        Document(c.sheet, std::string("<Ink><InkName>") + c.label + "</InkName></Ink>", ""));
    EXPECT_EQ(m.SheetInformation.Scanside, c.expected) << c.label;
  }
  // Only the sheet block: no inks, no patches.
  const auto bare = TProviderXRite::ParseXML(
      "<PostScan><SheetInformation><Mode>Print</Mode>"
      "</SheetInformation></PostScan>");
  EXPECT_EQ(bare.SheetInformation.Mode, "Print");
  EXPECT_TRUE(bare.InkInformation.Inks.empty());
  EXPECT_TRUE(bare.Patches.empty());
}

TEST(ParseXML, ErrorsNameTheElement) {
  struct Case {
    std::string text;
    const char* message;
  };
  // The second case finds "<PrintingUnit>2" (15 characters) in a document without patches and
  // replaces it at that offset in one with a patch. The offset carries over because everything
  // before the patch list is the same in both.
  for (const Case& c : {
           // An integer field refuses a value with a decimal point, and the message gives the path
           // from the root element.
           Case{"<PostScan><PressInformation><NumberKeys>28.0</NumberKeys></PressInformation>"
                "</PostScan>",
                "Element PostScan/PressInformation/NumberKeys: \"28.0\" is not an integer"},
           Case{Document("", "", Patch(1, 5, "Solid", "3"))
                    .replace(Document("", "", "").find("<PrintingUnit>2"), 15, "<PrintingUnit>x"),
                "InkInformation/Ink/PrintingUnit: \"x\" is not an integer"},
           Case{"<PostScan><InkInformation><Ink><InkName>Black</InkName><PrintingUnit>1"
                "</PrintingUnit></Ink></InkInformation></PostScan>",
                "Ink label \"Black\" has no unit number (expected a label such as Cyan(1.2)) in "
                "element PostScan/InkInformation/Ink/InkName"},
           Case{"<PostScan><PatchInformation><Colorbar><Patches><P><PatchNumber>1</PatchNumber>"
                "<Key>five</Key></P></Patches></Colorbar></PatchInformation></PostScan>",
                "Element PostScan/PatchInformation/Colorbar/Patches/P/Key: \"five\""},
           Case{"<PostScan>\n<SheetInformation>\n</SheetInfo>", "XML is not well formed:"},
           Case{"<PostScan>\n<SheetInformation>\n</SheetInfo>", "at line 3, column"},
           Case{"", "XML is not well formed"},
           Case{"[Sheet Information]", "XML is not well formed"},
       })
    EXPECT_THAT(ErrorOf(c.text), HasSubstr(c.message)) << c.text;
}

// The DOCTYPE defines lol2 as eight copies of lol. The test passes if parsing throws EImportError,
// or if JobName holds no run of expanded text.
TEST(ParseXML, EntitiesAreNotExpanded) {
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
      "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><PostScan><SheetInformation><JobName>"
      "&lol2;</JobName></SheetInformation></PostScan>";
  // Either refused or read without expansion; never a text of expanded entities.
  try {
    const auto m = TProviderXRite::ParseXML(bomb);
    EXPECT_EQ(m.SheetInformation.JobName.find("lollol"), std::string::npos);
  } catch (const EImportError&) {
  }
}

}  // namespace qx::test
