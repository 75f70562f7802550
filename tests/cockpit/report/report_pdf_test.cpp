// The report drawn as a PDF through the loader and the built module, read back with poppler's
// tools as a reader gets it: its text in layout (pdftotext), page count and size (pdfinfo), fonts
// (pdffonts). The jobs are built by hand: a two-side job with a spot ink, a back whose inks come
// in the reverse order and a long list of sheets outside; a job without an OK sheet; a job of one
// sheet; and the German texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "program_output.h"
#include "report/report_pdf.h"
#include "report/report_texts.h"
#include "temp_folder.h"

namespace qx {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

std::string Output(std::vector<std::string> command) {
  return test::ProgramOutput(std::move(command));
}

TReportOKInk OKInk(const std::string& ink, double de, double deMax, std::int64_t key,
                   double tolerance, const std::string& verdict) {
  TReportOKInk i;
  i.ink = ink;
  i.solids = 28;
  i.has_target_lab = true;
  i.target_lab = {55.12, -37.04, -50.2};
  i.measured_lab = {54.87, -36.51, -49.66};
  i.target_density = 1.45;
  i.measured_density = 1.47;
  i.density_difference = 0.02;
  i.delta_e00 = de;
  i.delta_e00_max = deMax;
  i.delta_e00_max_key = key;
  i.tolerance = tolerance;
  i.verdict = verdict;
  return i;
}

TReportVariationInk Variation(const std::string& ink, std::int64_t sheets, double tolerance,
                              const std::vector<std::int64_t>& outside) {
  TReportVariationInk v;
  v.ink = ink;
  v.sheets = sheets;
  v.delta_e00_mean = 1.23;
  v.delta_e00_p68 = 1.41;
  v.delta_e00_p95 = 2.87;
  v.delta_e00_max = 3.96;
  v.delta_e00_max_sheet = outside.empty() ? 9 : outside.back();
  v.density_mean = 1.51;
  v.density_sd = 0.04;
  v.tolerance = tolerance;
  v.within = sheets - static_cast<std::int64_t>(outside.size());
  v.within_share = static_cast<double>(v.within) / static_cast<double>(sheets);
  v.required_share = 0.95;
  v.verdict = v.within_share >= 0.95 ? "within" : "out";
  for (std::int64_t sheet : outside)
    v.outside.push_back({sheet, "2026-12-14T08:" + std::to_string(10 + sheet % 50) + ":00",
                         tolerance + 0.5 + static_cast<double>(sheet) / 100});
  return v;
}

// A side of `sheets` sheets, its OK sheet `ok` (0: none), the inks' ΔE00 per sheet rising with
// the sheet.
TReportSide Side(const std::string& name, const std::vector<std::string>& inks, std::int64_t sheets,
                 std::int64_t ok) {
  TReportSide side;
  side.side = name;
  side.inks = inks;
  side.sheets = sheets;
  side.production_sheets = ok ? sheets - ok : 0;
  side.first_time = "2026-12-14T07:58:12Z";
  side.last_time = "2026-12-14T09:41:05Z";
  side.ok_sheet = {ok, ok ? "2026-12-14T08:04:30Z" : "", ok ? "Hanna Berg" : "", ok != 0};
  side.ok_verdict = ok ? "within" : "none";
  for (std::int64_t s = 1; s <= sheets; ++s) {
    TReportSheet row;
    row.sheet = s;
    row.production = ok && s > ok;
    for (std::size_t i = 0; i < inks.size(); ++i) {
      row.delta_e00_target.push_back(1.0 + 0.1 * static_cast<double>(i));
      row.delta_e00_ok.push_back(row.production ? 0.4 + 0.05 * static_cast<double>(s % 40) +
                                                      0.3 * static_cast<double>(i)
                                                : -1);
    }
    side.trend.push_back(row);
  }
  if (side.production_sheets > 0) {
    side.distribution.bin_width = 0.5;
    for (std::size_t i = 0; i < inks.size(); ++i)
      side.distribution.counts.push_back({1, 6, 12, 9, 4, static_cast<std::int64_t>(i)});
  }
  return side;
}

TJobReport TwoSideJob() {
  TJobReport r;
  r.job_id = "j-2026-12-14-catalogue";
  r.name = "J16-0815 Catalogue";
  r.customer = "Nordlicht Verlag";
  r.press_id = "press-halden";
  r.press_name = "Halden XL 106";
  r.print_condition = "PC1";
  r.paper = "Gloss coated 115 g";
  r.state = "ended";
  r.first_time = "2026-12-14T07:58:12Z";
  r.last_time = "2026-12-14T09:41:05Z";
  r.created = "2026-12-14T10:00:00Z";
  r.tolerances = {"job-config", 5, 5, 4, 0.1, 3, 3.5, 2.5, 0.95, "ISO 12647-2:2013", "FOGRA51"};
  const std::vector<std::string> front = {"Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"};
  TReportSide f = Side("front", front, 60, 5);
  f.ok_inks = {
      OKInk("Black", 1.11, 1.62, 4, 5, "within"), OKInk("Cyan", 2.34, 4.21, 17, 5, "close"),
      OKInk("Magenta", 0.87, 1.05, 9, 5, "within"), OKInk("Yellow", 1.5, 2.2, 12, 5, "within"),
      OKInk("PANTONE 485 C", 3.08, 4.77, 21, 4, "out")};
  f.ok_verdict = "out";
  std::vector<std::int64_t> spotOutside;
  for (std::int64_t s = 21; s <= 60; ++s)
    spotOutside.push_back(s);
  f.variation = {Variation("Black", 55, 3, {}), Variation("Cyan", 55, 3.5, {14, 33}),
                 Variation("Magenta", 55, 3.5, {}), Variation("Yellow", 55, 3.5, {}),
                 Variation("PANTONE 485 C", 55, 2.5, spotOutside)};
  f.variation_verdict = "out";
  f.print.sheet = 5;
  f.print.grey_paper = "measured";
  TReportTviInk cyan{"Cyan", 1.45, {}, "within"};
  cyan.tints.push_back({40, 2, 0.52, true, 53.4, 13.4, 12.0, 1.4, 3, "within"});
  cyan.tints.push_back({80, 2, 1.02, true, 91.9, 11.9, 14.0, -2.1, 3, "within"});
  f.print.tvi = {cyan};
  f.print.grey = {{50, 2, 0.61, -0.93, 0.5, -1.2, 0.11, 0.27, 0.29, 1.5, "within"}};
  f.print.paper = {3, {95.12, 1.03, -4.21}, {95, 1, -4}, {3, 2, 2}, 0.12, 0.03, -0.21, "within"};
  f.print.verdict = "within";
  TReportSide b = Side("back", {"Yellow", "Magenta", "Cyan", "Black"}, 58, 4);
  for (const std::string& ink : b.inks) {
    b.ok_inks.push_back(OKInk(ink, 0.66, 0.98, 26, 5, "within"));
    b.variation.push_back(Variation(ink, 54, ink == "Black" ? 3 : 3.5, {}));
  }
  b.variation_verdict = "within";
  r.sides = {f, b};
  r.verdict = "does_not_conform";
  r.reasons = {{"ok_sheet_out", "front", "PANTONE 485 C", 0, 4.77, 4},
               {"variation_out", "front", "PANTONE 485 C", 0, 15.0 / 55, 0.95}};
  return r;
}

TJobReport NoOKSheetJob() {
  TJobReport r;
  r.job_id = "current";
  r.name = "J17-0042 Flyer";
  r.tolerances = {"config-cockpit", 5, 5, 4, 0.1, 3, 3.5, 2.5, 0.95, "ISO 12647-2:2013", ""};
  r.sides = {Side("front", {"Black", "Cyan", "Magenta", "Yellow"}, 14, 0)};
  r.verdict = "not_assessed";
  r.reasons = {{"no_ok_sheet", "front", "", 0, 0, 0}};
  return r;
}

// One sheet, saved as the OK sheet: nothing in production yet.
TJobReport OneSheetJob() {
  TJobReport r;
  r.job_id = "current";
  r.name = "J17-0043 Card";
  r.tolerances = {"config-cockpit", 5, 5, 4, 0.1, 3, 3.5, 2.5, 0.95, "ISO 12647-2:2013", ""};
  TReportSide side = Side("front", {"Black"}, 1, 1);
  side.ok_inks = {OKInk("Black", 0.42, 0.61, 8, 5, "within")};
  r.sides = {side};
  r.verdict = "conforms";
  return r;
}

class ReportPdf : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QXCOCKPIT_REPORT_PDF_MODULE", QX_REPORT_PDF_MODULE, 1); }

  std::string Write(const TJobReport& report, const TReportTexts& texts,
                    const std::string& paper = "a4") {
    std::string path = (folder_.Path() / "report.pdf").string();
    WriteReportPdf(report, texts, path, paper);
    // QX_REPORT_PDF_LOOK=<folder> keeps each PDF there, to be looked at.
    if (const char* look = std::getenv("QX_REPORT_PDF_LOOK")) {
      const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
      std::filesystem::copy_file(
          path,
          std::filesystem::path(look) /
              (std::string(test->name()) + "-" + texts.language + "-" + paper + ".pdf"),
          std::filesystem::copy_options::overwrite_existing);
    }
    return path;
  }
  // The text as laid out, its runs of white space one space: a wrapped line reads on.
  static std::string Text(const std::string& pdf, int page = 0) {
    std::vector<std::string> command = {"pdftotext", "-layout"};
    if (page > 0)
      command.insert(command.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    command.insert(command.end(), {pdf, "-"});
    std::string text;
    for (const char c : Output(command)) {
      const bool space = c == ' ' || c == '\n' || c == '\f';
      if (!space || (!text.empty() && text.back() != ' ')) text += space ? ' ' : c;
    }
    return text;
  }
  static std::string Info(const std::string& pdf) { return Output({"pdfinfo", pdf}); }

  test::TTempFolder folder_{"qx-report-pdf"};
};

TEST_F(ReportPdf, ATwoSideJobShowsItsVerdictFiguresAndSheetsOutsideOnA4) {
  const std::string pdf = Write(TwoSideJob(), TReportTexts{});
  const std::string text = Text(pdf);
  EXPECT_THAT(text, HasSubstr("✘ Does not conform: Front, PANTONE 485 C: OK sheet ΔE00 4.77 > "
                              "4.00; Front, PANTONE 485 C: 27 % of the sheets within the "
                              "tolerance, 95 % required"));
  // The header: job, customer, press, who saved the OK sheet, tolerances and their source.
  EXPECT_THAT(text, AllOf(HasSubstr("Nordlicht Verlag"), HasSubstr("Halden XL 106"),
                          HasSubstr("Hanna Berg"), HasSubstr("Ended"),
                          HasSubstr("the job's own settings"), HasSubstr("ISO 12647-2:2013"),
                          HasSubstr("5.00 / 5.00 / 4.00"), HasSubstr("3.00 / 3.50 / 2.50")));
  // Per ink the OK sheet's figures and verdict, then the production variation's (rows read
  // across their cells).
  EXPECT_THAT(text,
              AllOf(HasSubstr("55.12 -37.04 -50.20 1.45 54.87 -36.51 -49.66 1.47 3.08 4.77 (21) "
                              "+0.02 4.00 ✘ Out of"),
                    HasSubstr("1.47 2.34 4.21 (17) +0.02 5.00 ! Close to the limit")));
  EXPECT_THAT(text, AllOf(HasSubstr("55 1.23 1.41 2.87 3.96 (60) 1.51 ± 0.04 2.50 27 % 95 % ✘ Out "
                                    "of tolerance"),
                          HasSubstr("55 1.23 1.41 2.87 3.96 (33) 1.51 ± 0.04 3.50 96 % 95 % ✔ "
                                    "Within tolerance")));
  // The sheets outside: Cyan's two, the spot's first; the print figures.
  EXPECT_THAT(text, AllOf(HasSubstr("Cyan 14 2026-12-14 08:24:00 4.14 3.50"),
                          HasSubstr("Cyan 33 2026-12-14 08:43:00 4.33 3.50"),
                          HasSubstr("PANTONE 485 C 21 2026-12-14 08:31:00 3.21 2.50")));
  EXPECT_THAT(text, AllOf(HasSubstr("Cyan 80 % 1.02 11.9 14.0 -2.1 ± 3.0 ✔ Within tolerance"),
                          HasSubstr("50 % 0.61 -0.93 0.50 -1.20 +0.11 +0.27 0.29 1.50"),
                          HasSubstr("95.12 1.03 -4.21 95.00 1.00 -4.00 3.00 2.00 2.00 +0.12 "
                                    "+0.03 -0.21")));
  // Both sides; the charts with the tolerances named by their inks.
  EXPECT_THAT(text,
              AllOf(HasSubstr("Front: 60 sheets measured"), HasSubstr("Back: 58 sheets measured"),
                    HasSubstr("ΔE00 trend over the production sheets"),
                    HasSubstr("tolerance 2.50 (PANTONE 485 C)"),
                    HasSubstr("tolerance 3.50 (Cyan, Magenta, Yellow)"),
                    HasSubstr("tolerance 3.50 (Yellow, Magenta, Cyan)"),
                    HasSubstr("ΔE00 distribution in production")));

  const std::string info = Info(pdf);
  EXPECT_THAT(info, HasSubstr("Page size:       595.276 x 841.89 pts (A4)"));
  const std::string pages = info.substr(info.find("Pages:"), 30);
  const int count = std::stoi(pages.substr(6));
  EXPECT_GE(count, 4) << info;
  EXPECT_THAT(text, HasSubstr("Page " + std::to_string(count) + " of " + std::to_string(count)));
  // Fonts embedded (subsets), none left to the reader: "emb" is the fifth column from the end.
  std::istringstream fonts(Output({"pdffonts", pdf}));
  std::vector<std::string> embedded;
  std::string line;
  std::getline(fonts, line);  // the header
  std::getline(fonts, line);  // its rule
  while (std::getline(fonts, line)) {
    std::istringstream columns(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(columns), {}};
    ASSERT_GE(words.size(), 7U) << line;
    EXPECT_EQ(words[words.size() - 5], "yes") << line;
    embedded.push_back(words.front());
  }
  EXPECT_THAT(embedded, Contains(HasSubstr("+DejaVuSans")));
}

TEST_F(ReportPdf, ALongTableGoesOnOnTheNextPageUnderItsHeaderRow) {
  const std::string pdf = Write(TwoSideJob(), TReportTexts{});
  // The spot's 40 sheets outside do not fit below the front's other tables: the page after the
  // one with the table's heading starts with the header row again and ends the list.
  int page = 1;
  while (page < 5 && Text(pdf, page).find("Sheets outside the tolerance") == std::string::npos)
    ++page;
  const std::string next = Text(pdf, page + 1);
  EXPECT_EQ(next.rfind("Ink Sheet Time ΔE00 Tolerance PANTONE 485 C", 0), 0) << next;
  EXPECT_THAT(next, HasSubstr("PANTONE 485 C 60 2026-12-14 08:20:00 3.60 2.50"));
}

TEST_F(ReportPdf, JobsWithoutOKSheetSheetsOrProductionSayWhyAndDrawWhatTheyHave) {
  const std::string none = Text(Write(NoOKSheetJob(), TReportTexts{}));
  EXPECT_THAT(none, AllOf(HasSubstr("– Not assessed: Front, no OK sheet"),
                          HasSubstr("No OK sheet was saved on this side."),
                          HasSubstr("No production sheets after the OK sheet"),
                          HasSubstr("the cockpit's settings")));
  EXPECT_THAT(none, Not(HasSubstr("ΔE00 trend")));
  TJobReport empty;
  empty.job_id = "current";
  empty.reasons = {{"no_sheets", "", "", 0, 0, 0}};
  EXPECT_THAT(Text(Write(empty, TReportTexts{})),
              AllOf(HasSubstr("Colour report: current"),
                    HasSubstr("– Not assessed: no sheets measured"), HasSubstr("Page 1 of 1")));
  // More reasons than the verdict's line holds: the first three there, all of them below.
  TJobReport many = NoOKSheetJob();
  many.verdict = "does_not_conform";
  many.reasons = {{"ok_sheet_out", "front", "Cyan", 0, 5.61, 5},
                  {"tvi_out", "front", "Magenta", 50, -4.2, 3},
                  {"grey_out", "front", "", 50, 2.31, 1.5},
                  {"paper_out", "back", "", 0, 3.4, 3},
                  {"variation_out", "back", "Black", 0, 0.9, 0.95}};
  EXPECT_THAT(
      Text(Write(many, TReportTexts{})),
      AllOf(HasSubstr("Front, Magenta 50 %: TVI deviation -4.2, tolerance ±3.0; Front, Grey "
                      "balance 50 %: ΔCh 2.31 > 1.50; … (2 further reasons)"),
            HasSubstr("Reasons • Front, Cyan: OK sheet ΔE00 5.61 > 5.00"),
            HasSubstr("• Back, Paper white: 3.40 > 3.00 • Back, Black: 90 % of the sheets within "
                      "the tolerance, 95 % required")));
  const std::string one = Text(Write(OneSheetJob(), TReportTexts{}));
  EXPECT_THAT(one, AllOf(HasSubstr("✔ Conforms"), HasSubstr("Front: 1 sheets measured"),
                         HasSubstr("0.61 (8)"), HasSubstr("Page 1 of 1")));
}

TEST_F(ReportPdf, GermanTextsAndDecimalCommas) {
  const TReportTexts german = ReadReportTexts(QX_LANG_DIR "/de.json", "de");
  const std::string text = Text(Write(TwoSideJob(), german));
  EXPECT_THAT(
      text,
      AllOf(HasSubstr("✘ Nicht konform: Schöndruck, PANTONE 485 C"), HasSubstr("4,77 > 4,00"),
            HasSubstr("55,12 -37,04 -50,20"), HasSubstr("1,51 ± 0,04"), HasSubstr("Außer Toleranz"),
            HasSubstr("Widerdruck"), HasSubstr("Bogen außerhalb der Toleranz"),
            HasSubstr("Beendet"), HasSubstr("Tonwertzunahme"), HasSubstr("Seite 1 von")));
  EXPECT_THAT(text, Not(HasSubstr("4.77")));
}

TEST_F(ReportPdf, PaperSizes) {
  const struct {
    std::string paper, size;
  } cases[] = {{"a4", "595.276 x 841.89 pts (A4)"}, {"letter", "612 x 792 pts (letter)"}};
  for (const auto& c : cases)
    EXPECT_THAT(Info(Write(OneSheetJob(), TReportTexts{}, c.paper)), HasSubstr(c.size)) << c.paper;
}

// Each failure says what went wrong and where; nothing is written.
TEST_F(ReportPdf, FailuresSayWhatWentWrong) {
  const std::string target = (folder_.Path() / "report.pdf").string();
  const auto message = [&](const std::string& path, const std::string& paper) {
    try {
      WriteReportPdf(OneSheetJob(), TReportTexts{}, path, paper);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_THAT(message(target, "a3"), HasSubstr("unknown paper \"a3\" (a4 or letter)"));
  EXPECT_THAT(message((folder_.Path() / "missing" / "report.pdf").string(), "a4"),
              AllOf(HasSubstr("Error writing file"), HasSubstr("missing/report.pdf")));
  setenv("QXCOCKPIT_REPORT_PDF_MODULE", (folder_.Path() / "gone.so").c_str(), 1);
  EXPECT_THAT(message(target, "a4"),
              AllOf(HasSubstr("PDF module was not found at"), HasSubstr("gone.so")));
  setenv("QXCOCKPIT_REPORT_PDF_MODULE", "build/gone.so", 1);
  EXPECT_THAT(message(target, "a4"), HasSubstr("must be an absolute path"));
  // Not set: looked for beside the test program, which has none.
  unsetenv("QXCOCKPIT_REPORT_PDF_MODULE");
  EXPECT_THAT(message(target, "a4"),
              AllOf(HasSubstr("qxcockpit-report-pdf.so was not found (looked for "),
                    HasSubstr("/libexec/qxcockpit/qxcockpit-report-pdf.so")));
  // A file that is no module.
  const std::string bogus = (folder_.Path() / "bogus.so").string();
  std::FILE* file = std::fopen(bogus.c_str(), "w");
  std::fputs("not a library", file);
  std::fclose(file);
  setenv("QXCOCKPIT_REPORT_PDF_MODULE", bogus.c_str(), 1);
  EXPECT_THAT(message(target, "a4"), HasSubstr("Cannot load the report's PDF module " + bogus));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace qx
