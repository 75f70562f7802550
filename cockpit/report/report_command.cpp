#include "report/report_command.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "archive/archive_names.h"
#include "couchdb/couch_errors.h"
#include "database/documents.h"
#include "report/report_figures.h"
#include "report/report_pdf.h"
#include "report/report_source.h"

namespace qx {

namespace {
constexpr int kExitNotFound = 2;
constexpr int kExitFailed = 3;

std::string Fixed(double value, int decimals = 2) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string Percent(double share) {
  return Fixed(share * 100, 0) + " %";
}

std::string VerdictWords(const std::string& verdict) {
  if (verdict == "conforms") return "Conforms";
  if (verdict == "does_not_conform") return "Does not conform";
  if (verdict == "within") return "within";
  if (verdict == "close") return "close to the limit";
  if (verdict == "out") return "out of tolerance";
  if (verdict == "none") return "-";
  return "Not assessed";
}

std::string ReasonWords(const TReportReason& r) {
  const std::string where = r.side + (r.ink.empty() ? "" : " " + r.ink);
  if (r.code == "no_sheets") return "no sheets measured";
  if (r.code == "no_ok_sheet") return "no OK sheet on the " + r.side;
  if (r.code == "ok_sheet_out")
    return "OK sheet " + where + ": dE00 " + Fixed(r.value) + " > " + Fixed(r.limit);
  if (r.code == "variation_out")
    return "production " + where + ": " + Percent(r.value) + " of sheets within, " +
           Percent(r.limit) + " required";
  if (r.code == "tvi_out")
    return "tone value " + where + " " + std::to_string(r.tint) + " %: " + Fixed(r.value, 1) +
           " beyond +/-" + Fixed(r.limit, 1);
  if (r.code == "grey_out")
    return "grey balance " + r.side + " " + std::to_string(r.tint) + " %: dCh " + Fixed(r.value) +
           " > " + Fixed(r.limit);
  if (r.code == "paper_out")
    return "paper white " + r.side + ": " + Fixed(r.value) + " > " + Fixed(r.limit);
  return r.code;
}
}  // namespace

TReportTexts ReportTextsFrom(const std::vector<std::string>& folders, const std::string& language) {
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (!language.empty() &&
        std::filesystem::is_regular_file(folder + "/" + language + ".json", ec))
      return ReportTextsOf(folder, language);
  }
  return ReportTextsOf("", "");
}

TJobReport MakeJobReport(ICouchDB& couch, const std::string& job, const TReportPlace& place) {
  const TReportSource source = ReadReportSource(couch, job, place);
  return ComputeJobReport(
      source, [&](std::int64_t number) { return ReadMeasurement(couch, source.database, number); },
      UtcText(std::chrono::system_clock::now()));
}

std::string ReportSummaryText(const TJobReport& report) {
  std::ostringstream out;
  out << report.name << " (" << report.job_id << ")\n";
  out << "  " << VerdictWords(report.verdict);
  for (std::size_t i = 0; i < report.reasons.size(); ++i)
    out << (i == 0 ? ": " : "; ") << ReasonWords(report.reasons[i]);
  out << "\n";
  if (!report.press_id.empty()) out << "  press: " << report.press_id << "\n";
  if (!report.first_time.empty())
    out << "  sheets from " << report.first_time << " to " << report.last_time << "\n";
  out << "  tolerances: " << report.tolerances.standard << " (" << report.tolerances.source
      << ")\n";
  for (const TReportSide& side : report.sides) {
    out << "  " << side.side << ": " << side.sheets << " sheets, OK sheet ";
    if (side.ok_sheet.measured)
      out << side.ok_sheet.number << " (" << side.ok_sheet.time << "), " << side.production_sheets
          << " production sheets\n";
    else
      out << "none\n";
    for (const TReportOKInk& ink : side.ok_inks)
      out << "    OK sheet " << ink.ink << ": dE00 " << Fixed(ink.delta_e00) << ", largest "
          << Fixed(ink.delta_e00_max) << " (key " << ink.delta_e00_max_key << "), "
          << VerdictWords(ink.verdict) << "\n";
    for (const TReportVariationInk& ink : side.variation) {
      out << "    production " << ink.ink << ": dE00 mean " << Fixed(ink.delta_e00_mean)
          << ", 95th percentile " << Fixed(ink.delta_e00_p95) << ", largest "
          << Fixed(ink.delta_e00_max) << "; " << Percent(ink.within_share) << " of " << ink.sheets
          << " sheets within " << Fixed(ink.tolerance) << ", " << VerdictWords(ink.verdict);
      if (!ink.outside.empty()) {
        out << "; outside:";
        for (const TReportSheetFigure& sheet : ink.outside)
          out << " " << sheet.sheet;
      }
      out << "\n";
    }
  }
  return out.str();
}

int RunReportCommand(ICouchDB& couch, const TReportCommand& command, std::ostream& out,
                     std::ostream& err) {
  TJobReport report;
  try {
    report = MakeJobReport(couch, command.job);
  } catch (const std::invalid_argument& e) {
    err << "qxcockpit: report: " << e.what() << "\n";
    return kExitNotFound;
  } catch (const std::exception& e) {
    err << "qxcockpit: report " << command.job << ": " << e.what() << "\n";
    return kExitFailed;
  }
  if (!command.pdfFile.empty()) {
    try {
      std::string language;
      try {
        language = GetText(couch.GetDocument(kCentralDatabase, kConfigCockpitId), "language");
      } catch (const ECouchError_NotFound&) {
        // no configuration yet: English
      }
      WriteReportPdf(report, ReportTextsFrom(command.languageFolders, language), command.pdfFile);
    } catch (const std::exception& e) {
      err << "qxcockpit: report " << command.job << ": the PDF: " << e.what() << "\n";
      return kExitFailed;
    }
  }
  if (command.json) {
    out << PrintJson(RecordToJson(report)) << "\n";
  } else if (command.pdfFile.empty()) {
    out << ReportSummaryText(report);
  }
  return 0;
}

}  // namespace qx
