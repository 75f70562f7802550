// A report's words: the language file read without regard to letter case, English for what it
// lacks, the language's decimal separator, and a broken file named in the error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "report/report_texts.h"
#include "temp_folder.h"

namespace qx {
namespace {

using ::testing::HasSubstr;

TEST(ReportTexts, TranslatedWithoutRegardToCaseElseEnglish) {
  const TReportTexts german = ReportTextsOf(QX_LANG_DIR, "de");
  EXPECT_EQ(german.t("Out of tolerance"), "Außer Toleranz");
  EXPECT_EQ(german.t("out of TOLERANCE"), "Außer Toleranz");
  EXPECT_EQ(german.t("No such text here"), "No such text here");
  EXPECT_EQ(german.decimal_separator, ',');
  // English when there is no file of the language or the name is no file name.
  for (const char* language : {"", "xx", "../lang/de", ".."}) {
    const TReportTexts texts = ReportTextsOf(QX_LANG_DIR, language);
    EXPECT_EQ(texts.t("Out of tolerance"), "Out of tolerance") << language;
    EXPECT_EQ(texts.decimal_separator, '.') << language;
  }
}

TEST(ReportTexts, DecimalSeparatorOfTheLanguage) {
  const struct {
    const char* language;
    char separator;
  } cases[] = {{"en", '.'}, {"en-GB", '.'}, {"de", ','}, {"de_AT", ','}, {"fr", ','}, {"ja", '.'}};
  for (const auto& c : cases)
    EXPECT_EQ(DecimalSeparatorOf(c.language), c.separator) << c.language;
}

TEST(ReportTexts, ABrokenLanguageFileIsNamed) {
  const test::TTempFolder folder("qx-report-texts");
  const struct {
    const char* content;
    const char* says;
  } cases[] = {{"{\"Job\": ", "is no JSON"},
               {"[\"Job\"]", "holds no object of texts"},
               {"{\"Job\": 3}", "gives no text for \"Job\""}};
  for (const auto& c : cases) {
    const std::string path = (folder.Path() / "xx.json").string();
    std::ofstream(path) << c.content;
    try {
      ReportTextsOf(folder.Path().string(), "xx");
      ADD_FAILURE() << c.content;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(path)) << c.content;
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.content;
    }
  }
}

}  // namespace
}  // namespace qx
