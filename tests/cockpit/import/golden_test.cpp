// Each sample scan file converted as the folder watcher would (read, detect, convert with the
// sample aliases and press documents) and compared member by member with its reviewed expected
// document in tests/data/scans/expected/. Numbers agree to 1e-6 (the documents hold values
// rounded to at most 4 decimals). QX_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "import/scan_front.h"
#include "import/xml_reading.h"
#include "text/text_files.h"

namespace qx::test {

using ::testing::HasSubstr;

namespace {

// Root of the sample scans; the expected documents live in its "expected" subfolder.
const std::filesystem::path kScans = std::filesystem::path(QX_TEST_DATA_DIR) / "scans";
// Numeric members may differ by up to this much and still match.
constexpr double kTolerance = 1e-6;

std::string Sample(const std::string& name) {
  return ReadTextFile((kScans / name).string());
}
JsonValue SampleJson(const std::string& name) {
  return ParseJson(Sample(name));
}

// Differences between two documents, one line per member, named by its path.
void Compare(const JsonValue& actual, const JsonValue& expected, const std::string& path,
             std::vector<std::string>& differences) {
  // Once more than 20 differences are recorded, further calls return at once, so a badly wrong
  // document gives a short report.
  if (differences.size() > 20) return;
  // Numbers are handled before the kind check, so any two numeric values are compared by size. For
  // example, 1.3000004 against 1.3 differs by 4e-7 and passes, while 1.3001 fails.
  if (actual.is_number() && expected.is_number()) {
    if (std::fabs(actual.get<double>() - expected.get<double>()) > kTolerance)
      differences.push_back(path + ": " + PrintJson(actual) + " != " + PrintJson(expected));
    return;
  }
  // Values of different kinds are reported with each printed form cut to 80 characters.
  if (actual.type() != expected.type()) {
    differences.push_back(path + ": " + PrintJson(actual).substr(0, 80) +
                          " is not of the kind of " + PrintJson(expected).substr(0, 80));
    return;
  }
  // The members of actual are walked in step with those of expected, so member order is part of
  // the contract. At the first missing or misplaced name the object is abandoned, because every
  // later member would be misaligned too.
  if (expected.is_object()) {
    auto a = actual.items().begin();
    for (const auto& [name, value] : expected.items()) {
      if (a == actual.items().end() || a.key() != name) {
        differences.push_back(path + "/" + name + ": missing or out of order");
        return;
      }
      Compare(a.value(), value, path + "/" + name, differences);
      ++a;
    }
    // After all expected members, only the first surplus member of actual is reported.
    if (a != actual.items().end()) differences.push_back(path + "/" + a.key() + ": unexpected");
  } else if (expected.is_array()) {
    // A length mismatch is recorded, yet the shared prefix is still compared element by element,
    // with the index added to the path.
    if (actual.size() != expected.size())
      differences.push_back(path + ": " + std::to_string(actual.size()) + " elements, expected " +
                            std::to_string(expected.size()));
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
      Compare(actual[i], expected[i], path + "/" + std::to_string(i), differences);
  } else if (actual != expected) {
    // Strings, booleans and null must be exactly equal.
    differences.push_back(path + ": " + PrintJson(actual) + " != " + PrintJson(expected));
  }
}

// One sample file, with the type detection must report and the type the conversion uses.
struct GoldenCase {
  const char* file;
  const char* detected;   // what DetectScanType says
  const char* convertAs;  // the type the watcher converts with (".tdf" forces TDF)
};

// Parameterised over GoldenCase, so each sample becomes a test named after its file.
class GoldenSample : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

// Detection and conversion are checked apart. job_back.tdf must be detected as TVF and is
// converted as TDF.
TEST_P(GoldenSample, ConvertsToTheReviewedDocument) {
  const GoldenCase& c = GetParam();
  const std::string text = Sample(c.file);
  EXPECT_EQ(DetectScanType(text), c.detected);
  const JsonValue document = ConvertScanDocument(text, c.convertAs, SampleJson("aliases.json"),
                                                 SampleJson("press-halden.json"));
  const auto expectedPath = kScans / "expected" / (std::string(c.file) + ".json");
  // Only the exact value "1" rewrites; any other value, or none, compares against the stored file.
  if (const char* update = std::getenv("QX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::filesystem::create_directories(expectedPath.parent_path());
    // The document is written indented with tabs and ending in a newline, and the parent folder is
    // created first in case it is absent.
    WriteTextFile(expectedPath.string(), document.dump(1, '\t') + "\n");
    // The test is skipped after rewriting, because comparing against the file it just wrote proves
    // nothing.
    GTEST_SKIP() << "rewrote " << expectedPath;
  }
  std::vector<std::string> differences;
  // The path starts empty, so top-level members are reported as "/Inks" and the like.
  Compare(document, ParseJson(ReadTextFile(expectedPath.string())), "", differences);
  // The failure message lists every recorded difference.
  EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
}

INSTANTIATE_TEST_SUITE_P(Samples, GoldenSample,
                         ::testing::Values(GoldenCase{"job_front.svf", "SVF", "SVF"},
                                           GoldenCase{"job_front_cp1252.svf", "SVF", "SVF"},
                                           GoldenCase{"job_front.tvf", "TVF", "TVF"},
                                           GoldenCase{"job_back.tdf", "TVF", "TDF"},
                                           GoldenCase{"job_back.xml", "XRite XML", "XRite XML"},
                                           GoldenCase{"expresso.jmf", "ExPresso XML",
                                                      "ExPresso XML"},
                                           GoldenCase{"presssign.jmf", "Bodoni XML", "Bodoni XML"}),
                         [](const auto& param) {
                           // The test name is the file name with every character that is not a
                           // letter or digit replaced, so "job_front.svf" becomes "job_front_svf".
                           // gtest accepts only letters, digits and underscores in parameter
                           // names.
                           std::string name = param.param.file;
                           // The unsigned char cast keeps isalnum defined for bytes above 127.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// What a support engineer would check first in each converted sample.
TEST(GoldenSamples, KeyFacts) {
  const JsonValue aliases = SampleJson("aliases.json"), press = SampleJson("press-halden.json");
  const JsonValue svf = ConvertScanDocument(Sample("job_front.svf"), "SVF", aliases, press);
  // Process inks come out lower-case, and the spot name is given as the alias resolves it.
  EXPECT_EQ(PrintJson(svf["Inks"]), R"(["black","cyan","magenta","yellow","PANTONE 485 C"])");
  EXPECT_EQ(GetText(svf, "Timestamp"), "2016-05-20T14:03:09");
  EXPECT_EQ(GetText(svf, "Mode"), "MakeReady");
  // 28 × 7 − 4 = 192 patches are expected.
  EXPECT_EQ(svf["Patches"].size(), 28u * 7 - 4);
  for (const auto& patch : svf["Patches"]) {
    // ASSERT ends the test at the first patch without 31 remission values, instead of checking the
    // rest.
    ASSERT_EQ(patch["Remission"].size(), 31u);
    // Only patches whose original type is "Overprint2+3" must carry the ink name "cm".
    if (GetText(patch, "PatchTypeOriginal") == "Overprint2+3") {
      EXPECT_EQ(GetText(patch, "InkName"), "cm");
    }
  }
  const JsonValue cp1252 =
      ConvertScanDocument(Sample("job_front_cp1252.svf"), "SVF", aliases, press);
  // The expected name is written as UTF-8 bytes, so the converted text must come out in UTF-8.
  EXPECT_EQ(GetText(cp1252, "JobName"), "J16-0815 Gr\xc3\xbcn");  // read through Windows-1252

  const JsonValue tvf = ConvertScanDocument(Sample("job_front.tvf"), "TVF", aliases, press);
  const JsonValue& spot = tvf["Inks"][4];
  EXPECT_EQ(GetText(spot, "InkName"), "PANTONE 485 C");  // "Spot 485" through the alias
  EXPECT_EQ(spot["Targets"][0], 0.0);                    // no solid patch at key 1
  EXPECT_EQ(spot["Targets"][2], 1.5);
  // Index 9 is key 10, the first key of the heavier range.
  EXPECT_EQ(tvf["Inks"][0]["Targets"][9], 1.85);  // heavier black in keys 10..18
  EXPECT_EQ(GetText(tvf["SheetInformation"], "Scanside"), "Top");

  const JsonValue tdf = ConvertScanDocument(Sample("job_back.tdf"), "TDF", aliases, press);
  EXPECT_EQ(GetText(tdf["SheetInformation"], "Scanside"), "Bottom");
  // All 28 targets of the fourth ink are 1.3.
  EXPECT_EQ(tdf["Inks"][3]["Targets"], JsonValue(std::vector<double>(28, 1.3)));

  const JsonValue xml = ConvertScanDocument(Sample("job_back.xml"), "XRite XML", aliases, press);
  EXPECT_EQ(GetText(xml, "Side"), "Back");  // from the "(2." best-match labels
  EXPECT_EQ(GetText(xml, "Illuminant"), "D65");
  EXPECT_EQ(GetText(xml, "Observer"), "O10");
  EXPECT_EQ(GetText(xml, "DensityFilter"), "ISO_T");
  for (const auto& patch : xml["Patches"]) {
    if (GetText(patch, "InkName") == "black" && GetInteger(patch, "Key") == 7) {
      EXPECT_EQ(GetNumber(patch, "DensityBestMatch"), 0);  // zone written "07"
    }
  }

  const JsonValue pressSign =
      ConvertScanDocument(Sample("presssign.jmf"), "Bodoni XML", aliases, press);
  // "Process Black" -> "BLACK" by a simple alias: only the exact spelling "Black" is lower-cased.
  EXPECT_EQ(PrintJson(pressSign["Inks"]), R"(["cyan","magenta","yellow","BLACK","Orange 021 C"])");
  // The spot ink without a unit in the press assignment is listed as missing.
  EXPECT_EQ(PrintJson(pressSign["MissingSpots"]), R"(["Orange 021 C"])");
  EXPECT_TRUE(GetBool(pressSign, "ColorimetricPolarizationFilter"));
}

// pressSIGN may write a spectrum in square brackets: the file converts to the same numbers as
// the one written without them.
TEST(GoldenSamples, BracketedSpectraReadAsPlainOnes) {
  const JsonValue aliases = SampleJson("aliases.json"), press = SampleJson("press-halden.json");
  const std::string bracketed = Sample("presssign_bracketed.jmf");
  // Guards that the sample really holds the bracketed form, so the test cannot pass against a
  // plain file.
  ASSERT_NE(bracketed.find("RemissionColorimetric=\"  [0."), std::string::npos);
  const JsonValue plain =
      ConvertScanDocument(Sample("presssign.jmf"), "Bodoni XML", aliases, press);
  const JsonValue fromBrackets = ConvertScanDocument(bracketed, "Bodoni XML", aliases, press);
  // ASSERT stops here if the bracketed file produced an error member.
  ASSERT_EQ(GetText(fromBrackets, "error"), "");
  // Whole-document equality without tolerance: stripping the brackets must give exactly the same
  // parsed numbers.
  EXPECT_TRUE(fromBrackets == plain);
  EXPECT_EQ(fromBrackets["Patches"][0]["Remission"].size(), 31u);
}

// Each file is detected, then converted with the detected type and empty aliases and press
// documents, and any EImportError message is captured. Files of no type are converted with the
// empty type and must not throw.
TEST(BrokenSamples, ClearErrorsOrNoType) {
  struct Case {
    const char* file;
    const char* type;     // as detected
    const char* message;  // of the conversion, empty when it converts
  };
  // One empty object serves as both the aliases and the press document.
  const JsonValue none = JsonValue::object();
  for (const Case& c : {
           Case{"broken_ink_label.svf", "SVF", "Ink label \"Black\" has no unit number"},
           Case{"broken_more_ink_names.svf", "SVF", "\"InkNames:\" names 6 inks"},
           Case{"broken_no_meas_density.svf", "SVF", "but no \"Meas. Density\" (line 27)"},
           Case{"broken_truncated.svf", "SVF", "columns need field"},
           Case{"broken_unit_text.svf", "SVF", "printing unit \"u2\" is not an integer"},
           Case{"wide_columns.svf", "SVF", ""},
           Case{"broken_short_ink_line.tvf", "TVF", "7 are needed"},
           Case{"broken_not_well_formed.xml", "", ""},  // not XML: no type, an empty result
           Case{"broken_integer.xml", "XRite XML", "\"28.0\" is not an integer"},
           Case{"xml_bomb.xml", "XRite XML", ""},
           Case{"empty.svf", "", ""},
           Case{"binary_garbage.svf", "", ""},
       }) {
    const std::string text = Sample(c.file);
    EXPECT_EQ(DetectScanType(text), c.type) << c.file;
    std::string message;
    try {
      ConvertScanDocument(text, c.type, none, none);
    } catch (const EImportError& e) {
      message = e.what();
    }
    // An empty expected message means the conversion must finish without throwing.
    if (*c.message)
      EXPECT_THAT(message, HasSubstr(c.message)) << c.file;
    else
      EXPECT_EQ(message, "") << c.file;
  }
  // This file makes detection itself throw, while empty.svf and the garbage file only give an
  // empty type.
  EXPECT_THROW(DetectScanType(Sample("broken_short.svf")), EImportError);
  // Converted as X-Rite XML all the same (a folder of that type), it names the line.
  try {
    // With a forced type the XML error surfaces with its line, unlike the silent empty result of
    // undetected input.
    ConvertScanDocument(Sample("broken_not_well_formed.xml"), "XRite XML", none, none);
    ADD_FAILURE();
  } catch (const EImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("XML is not well formed: Start-end tags mismatch at line 5"));
  }
  // This conversion reports the missing element through an "error" member instead of throwing.
  const JsonValue noZones =
      ConvertScanDocument(Sample("broken_no_zones.jmf"), "ExPresso XML", none, none);
  EXPECT_THAT(GetText(noZones, "error"), HasSubstr("OstrelCalculationParams"));
}

}  // namespace qx::test
