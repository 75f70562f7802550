/*
 * Checks how colour values are read from text and how patch names are sorted into patch kinds.
 * Covers half-to-even rounding, splitting blank-separated Lab, CMYK, LCh and XYZ strings that must
 * have exactly the expected number of parts, and cutting remission lists to 31 values. Also covers
 * mapping SVF and XML patch type codes and ink names onto categories such as Solid, Spot, TVI or
 * Gray. Each test feeds literal text to static TColors members or the free rounding functions and
 * compares with hand-worked answers, so the tests share no state.
 */
#include <gtest/gtest.h>

#include "colour/colors.h"
#include "colour/rounding.h"

namespace qx::test {

// Ties go to the even neighbour (50.5 gives 50, 51.5 gives 52). 2.675 is no tie, since its binary
// value lies just below. A negative decimals count rounds left of the point: 1234.5678 at -2 gives
// 1200.
TEST(Rounding, HalfToEvenAtDecimals) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  for (const Case& c :
       {Case{50.5, 0, 50}, Case{51.5, 0, 52}, Case{-0.5, 0, -0.0}, Case{1.125, 2, 1.12},
        Case{0.125, 2, 0.12}, Case{0.375, 2, 0.38},
        Case{2.675, 2, 2.67} /* 2.67499999... in binary */, Case{1234.5678, -2, 1200}})
    EXPECT_DOUBLE_EQ(RoundDecimals(c.value, c.decimals), c.expected)
        << c.value << " " << c.decimals;
  // RoundTo reads the sign the other way round: -2 here means two places after the point, so
  // 3.14159 gives 3.14.
  EXPECT_DOUBLE_EQ(RoundTo(3.14159, -2), 3.14);
  // A NaN is passed through, not turned into 0.
  EXPECT_TRUE(std::isnan(RoundDecimals(std::nan(""), 2)));
}

TEST(MapToObject, BlankSeparatedValuesWithExactPartCounts) {
  // The text is split on single blanks, and the part count must match exactly; any other count
  // gives a default-constructed object.
  EXPECT_EQ(TColors::MapLABToObject("50 10 -20", -1), (TLAB{50, 10, -20}));
  // Two blanks make an empty part: four parts, so nothing is read.
  EXPECT_EQ(TColors::MapLABToObject("50  10 -20", -1), (TLAB{}));
  // Unlike the CMYK parser below, Lab text is trimmed of leading and trailing blanks and tabs
  // first.
  EXPECT_EQ(TColors::MapLABToObject("  50 10 -20\t", -1), (TLAB{50, 10, -20}));
  // A comma counts as a decimal point: "50,5" is read as 50.5, and at 0 decimals that rounds
  // half-to-even to 50.
  EXPECT_EQ(TColors::MapLABToObject("50,5 10 -20", 0), (TLAB{50, 10, -20}));
  // An unreadable part becomes 0 without spoiling the others, and 1.26 at one decimal gives 1.3.
  EXPECT_EQ(TColors::MapLABToObject("51,5 x 1.26", 1), (TLAB{51.5, 0, 1.3}));
  // Each channel is rounded to the given decimals: 1.234 at 2 gives 1.23.
  EXPECT_EQ(TColors::MapCMYKToObject("1.234 0,5 0.0 1.6", 2), (TCMYK{1.23, 0.5, 0, 1.6}));
  // With -1 the values are kept as read, unrounded.
  EXPECT_EQ(TColors::MapCMYKToObject("1.234 0,5 0.0 1.6", -1), (TCMYK{1.234, 0.5, 0, 1.6}));
  EXPECT_EQ(TColors::MapCMYKToObject("1 2 3", 2), (TCMYK{}));
  EXPECT_EQ(TColors::MapCMYKToObject(" 1 2 3 4", 2), (TCMYK{}));  // not trimmed: five parts
  // LCh and XYZ take no decimals argument and keep the values as read.
  EXPECT_EQ(TColors::MapLCHToObject("50 20 270"), (TLCH{50, 20, 270}));
  EXPECT_EQ(TColors::MapXYZToObject("95.047 100 108.883"), (TXYZ{95.047, 100, 108.883}));
  EXPECT_EQ(TColors::MapXYZToObject(""), (TXYZ{}));
}

// Thirty-six numbered values, 0 to 35, show which end of the list is kept.
TEST(MapToObject, RemissionDropsShortWavelengthsAndKeeps31) {
  std::string text;
  for (int i = 0; i < 36; ++i)
    text += (i ? " " : "") + std::to_string(i);
  // Starting at 400 with the flag off, the first 31 values are kept and the rest dropped.
  auto from400 = TColors::MapRemissionToArray(text, ' ', 400, false);
  ASSERT_EQ(from400.size(), 31u);
  EXPECT_EQ(from400.front(), 0);
  EXPECT_EQ(from400.back(), 30);
  // Starting at 380 with the flag on, the two leading values are dropped first, so the list begins
  // with value 2.
  auto from380 = TColors::MapRemissionToArray(text, ' ', 380, true);
  ASSERT_EQ(from380.size(), 31u);
  EXPECT_EQ(from380.front(), 2);
  // Square brackets are stripped and an unreadable part reads as 0. A list shorter than 31 is
  // returned as it is.
  EXPECT_EQ(TColors::MapRemissionToArray("[0.5,0,25,x]", ',', 400, false),
            (TRemission{0.5, 0, 25, 0}));
  EXPECT_TRUE(TColors::MapRemissionToArray("  ", ' ', 400, false).empty());
  EXPECT_TRUE(TColors::MapRemissionToArray("[", ' ', 400, false).empty());
  // A start of 300 with the flag off yields an empty list.
  EXPECT_TRUE(TColors::MapRemissionToArray("1 2", ' ', 300, false).empty());
}

TEST(MapToObject, SeparationsAndGrays) {
  const std::vector<int> units{1, 2, 12};
  // The numbers are joined with single blanks, and an empty list gives empty text.
  EXPECT_EQ(TColors::MapSeparationArrayToString(units), "1 2 12");
  EXPECT_EQ(TColors::MapSeparationArrayToString({}), "");
  // An unreadable gray keeps its place as 0, so positions stay aligned.
  EXPECT_EQ(TColors::GraysToArray("25 50 x 75"), (TGrayArray{25, 50, 0, 75}));
}

TEST(PatchTypes, SvfMapping) {
  struct Case {
    const char* type;
    const char* ink;
    const char* expected;
  };
  // "Solid" must match case-sensitively, while the ink name does not ("BLACK" still counts as a
  // process ink). A non-process ink turns Solid into Spot, and names that match no rule give NU.
  for (const Case& c :
       {Case{"Solid", "Cyan", "Solid"}, Case{"Solid", "BLACK", "Solid"},
        Case{"Solid", "Pantone 485 C", "Spot"}, Case{"solid", "cyan", "NU"},
        Case{"Tint40", "cyan", "TVI"}, Case{"SolidTint", "x", "TVI"},
        Case{"Overprint3+2", "", "Overprint"}, Case{"3overprint", "", "Gray"},
        Case{"Gray50-40-40", "", "Gray"}, Case{"Paper", "", "Paper"}, Case{"Slur", "", "NU"}})
    EXPECT_EQ(TColors::MapSVFPatchType(c.type, c.ink), c.expected) << c.type << "/" << c.ink;
}

TEST(PatchTypes, XmlMappingIsCaseSensitive) {
  struct Case {
    const char* type;
    const char* ink;
    const char* expected;
  };
  // Two- and three-letter codes compare case-sensitively. Overprint codes such as CM pass through
  // unchanged, and lowercase or empty codes give NU.
  for (const Case& c :
       {Case{"SD", "magenta", "Solid"}, Case{"SD", "Orange", "Spot"}, Case{"DP", "", "TVI"},
        Case{"GB", "", "Gray"}, Case{"CAL", "", "Paper"}, Case{"CM", "", "CM"},
        Case{"MY", "", "MY"}, Case{"CY", "", "CY"}, Case{"cm", "", "NU"}, Case{"", "", "NU"}})
    EXPECT_EQ(TColors::MapXMLPatchType(c.type, c.ink), c.expected) << c.type;
}

TEST(PatchTypes, GrayCodeAndOverprintLetters) {
  // The integer after "Gray", up to the first dash, is the gray position. "Gray" alone gives 0,
  // and text with no readable integer gives 100.
  EXPECT_EQ(TColors::MapSVFGrayCode("Gray50-40-40"), 50);
  EXPECT_EQ(TColors::MapSVFGrayCode("Gray"), 0);
  EXPECT_EQ(TColors::MapSVFGrayCode("Grayx-40"), 100);
  EXPECT_EQ(TColors::MapSVFGrayCode("3overprint"), 100);  // no "Gray" and no integer first
  // Ink names are keyed by unit number. The overprint text names units joined by "+", and each
  // becomes the lowercase first letter of its ink.
  const JsonValue inks = ParseJson(R"({"1":"Black","2":"Cyan","3":"magenta","4":"Yellow"})");
  EXPECT_EQ(TColors::MapSVFOverprint("2+3", inks), "cm");
  EXPECT_EQ(TColors::MapSVFOverprint("4+2", inks), "yc");
  // One unit number missing from the inks makes the whole result empty.
  EXPECT_EQ(TColors::MapSVFOverprint("1+9", inks), "");
}

}  // namespace qx::test
