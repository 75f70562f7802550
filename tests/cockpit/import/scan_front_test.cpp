/*
 * Tests how DetectScanType names the kind of a scan file from its raw text, how
 * ConvertScanDocument acts on that kind, and two TScanConversion helpers. Text files are told
 * apart by their Mode line within the sheet information block, and XML files by their root element
 * and SenderID. Unknown input gives an empty type, while a text file too short for its sheet block
 * throws EImportError. ConvertScanDocument returns an empty object for types it does not handle,
 * reports a mismatched document in an "error" member and throws for malformed XML.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "import/scan_conversion.h"
#include "import/scan_front.h"
#include "import/xml_reading.h"

namespace qx::test {

namespace {

// Builds a CR LF text with exactly `lines` lines: the heading, a JobName line, the given mode
// line, then Key4 up to Key<lines>. With the default of 13 this is the shortest text that
// DetectScanType accepts.
std::string XRiteText(const std::string& modeLine, int lines = 13) {
  std::string text = "[Sheet Information]\r\nJobName:\tJ\r\n" + modeLine + "\r\n";
  for (int i = 4; i <= lines; ++i)
    text += "Key" + std::to_string(i) + ":\tx\r\n";
  return text;
}

}  // namespace

TEST(DetectScanType, XRiteTextFilesByMode) {
  struct Case {
    std::string text;
    const char* type;
  };
  for (const Case& c : {
           // The mode value is compared without regard to case, and a blank value also counts as a
           // measurement file. "Target", a missing field and a space before the colon give a
           // targets file. The heading must be the exact first line, so a leading blank line or a
           // lower-case heading gives no type.
           Case{XRiteText("Mode:\tMakeready"), "SVF"},
           Case{XRiteText("Mode:\tPRINT"), "SVF"},
           Case{XRiteText("Mode:\tproduction"), "SVF"},
           Case{XRiteText("Mode:\tOKSheet"), "SVF"},
           Case{XRiteText("Mode:\t "), "SVF"},
           Case{XRiteText("Mode:\t"), "SVF"},  // blank mode after the tab
           Case{XRiteText("Mode:\tTarget"), "TVF"},
           Case{XRiteText("Mode:"), "TVF"},  // no mode field at all
           Case{XRiteText("Mode :\tPrint"), "TVF"},
           Case{XRiteText("JobName:\tx") + "Mode:\tPrint\r\n", "TVF"},  // only lines 2..13 count
           Case{"\r\n" + XRiteText("Mode:\tPrint"), ""},                // a leading blank line
           Case{"[sheet information]\r\nMode:\tPrint\r\n" + XRiteText("", 12), ""},
       })
    EXPECT_EQ(DetectScanType(c.text), c.type) << c.text.substr(0, 60);
}

TEST(DetectScanType, XmlDocumentsByRootAndSender) {
  struct Case {
    const char* text;
    const char* type;
  };
  for (const Case& c : {
           // A PostScan root is recognised with or without an XML declaration, while a JMF root is
           // recognised only by an exact, case-sensitive SenderID. Unknown roots, malformed XML,
           // empty input and binary input give an empty type rather than an exception.
           Case{"<PostScan/>", "XRite XML"},
           Case{"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<PostScan><x/></PostScan>",
                "XRite XML"},
           Case{R"(<JMF SenderID="pressSIGN"/>)", "Bodoni XML"},
           Case{R"(<JMF SenderID="Color Measurement System"><Command/></JMF>)", "ExPresso XML"},
           Case{R"(<JMF SenderID="presssign"/>)", ""},
           Case{"<JMF/>", ""},
           Case{"<postscan/>", ""},
           Case{"<Other/>", ""},
           Case{"<PostScan>", ""},  // not well formed
           Case{"", ""},
           Case{"\x01\x02\xff garbage", ""},
       })
    EXPECT_EQ(DetectScanType(c.text), c.type) << c.text;
}

TEST(DetectScanType, ShortXRiteTextIsAnError) {
  try {
    // Twelve lines are one short of the sheet information block, so detection throws instead of
    // returning an empty type.
    DetectScanType(XRiteText("Mode:\tPrint", 12));
    FAIL();
  } catch (const EImportError& e) {
    EXPECT_STREQ(e.what(),
                 "X-Rite text file has 12 lines; its sheet information needs at least 13");
  }
}

TEST(ConvertScanDocument, ByType) {
  const JsonValue none = JsonValue::object();
  // An empty type and the lower-case "svf" both give an empty object, so type names are matched
  // with case.
  EXPECT_EQ(ConvertScanDocument("whatever", "", none, none), JsonValue::object());
  EXPECT_EQ(ConvertScanDocument("whatever", "svf", none, none), JsonValue::object());
  // The "TDF" type gives a targets document in which Targets is true and the sheet's Mode is
  // copied; this text uses LF line endings only.
  const JsonValue targets =
      ConvertScanDocument("[Sheet Information]\nMode:\tTarget\n", "TDF", none, none);
  EXPECT_TRUE(GetBool(targets, "Targets"));
  EXPECT_EQ(GetText(targets["SheetInformation"], "Mode"), "Target");
  EXPECT_EQ(PrintJson(targets).substr(0, 40), R"({"SheetInformation":{"ProjectName":"","J)");
  const JsonValue measurement =
      ConvertScanDocument("[Sheet Information]\nSheetNumber:\t4\n", "SVF", none, none);
  // The _id is built from SheetNumber, so sheet 4 becomes "measurement_4".
  EXPECT_EQ(GetText(measurement, "_id"), "measurement_4");
  EXPECT_EQ(GetText(measurement, "type"), "measurement");
  // A JMF without the expected sender, given as that XML type, returns an object with an "error"
  // member, while malformed XML for the other XML type throws.
  EXPECT_EQ(GetText(ConvertScanDocument("<JMF/>", "Bodoni XML", none, none), "error"),
            "Invalid measurement format, expected ExPresso XML");
  EXPECT_THROW(ConvertScanDocument("<PostScan>", "XRite XML", none, none), EImportError);
}

TEST(CheckMeasurementProblems, UnitsWithoutTargets) {
  // Press units per side, each with the name the scanner uses for it; the OK sheet lists target
  // ink names per side.
  const JsonValue press = ParseJson(R"({"front":[{"unit":1,"name":"Black","scanname":"black"},
      {"unit":2,"name":"Cyan","scanname":"Cyan"},{"unit":3,"name":"Empty","scanname":"x"},
      {"unit":5,"name":"Orange","scanname":"Orange 021"}],"back":[{"unit":7,"name":"K",
      "scanname":"black"}]})");
  const JsonValue ok = ParseJson(R"({"side":"Front","density_names":{"front":{"cyan":[1],
      "Black":[1]},"back":{}}})");
  TScanConversion conversion;
  // Unit 2's "Cyan" matches "cyan" and unit 1's "black" matches "Black" regardless of case, and
  // the side "Front" selects the "front" list. Unit 5 has no density entry and is reported, while
  // unit 3, named Empty, is not.
  EXPECT_EQ(PrintJson(conversion.CheckMeasurementProblems(press, ok)), "[5]");
  EXPECT_EQ(PrintJson(conversion.CheckMeasurementProblems(
                press, ParseJson(R"({"side":"back","density_names":{}})"))),
            "[7]");
  // With no side, or with no press, the result is an empty array rather than an error.
  EXPECT_EQ(PrintJson(conversion.CheckMeasurementProblems(press, JsonValue::object())), "[]");
  EXPECT_EQ(PrintJson(conversion.CheckMeasurementProblems(JsonValue::object(), ok)), "[]");
}

TEST(CleanXML, RemovesTheFirstDeclarationOnly) {
  // Only the declaration is removed; the newline after it stays.
  EXPECT_EQ(TScanConversion::CleanXML("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<JMF/>"),
            "\n<JMF/>");
  EXPECT_EQ(TScanConversion::CleanXML("<JMF/>"), "<JMF/>");
  // When two declarations follow each other, only the first is removed.
  EXPECT_EQ(TScanConversion::CleanXML("<?xml a?><?xml b?>"), "<?xml b?>");
  // A declaration broken over two lines is left alone.
  EXPECT_EQ(TScanConversion::CleanXML("<?xml version=\"1.0\"\n?><JMF/>"),
            "<?xml version=\"1.0\"\n?><JMF/>");
}

}  // namespace qx::test
