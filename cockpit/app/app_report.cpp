// The report view's calls: a job's colour report for the page, and as a PDF.
#include <iostream>

#include "app/app_qxcockpit.h"
#include "archive/archive_names.h"
#include "page/page_protocol.h"
#include "report/report_command.h"
#include "report/report_pdf.h"
#include "report/report_source.h"

namespace qx {

void TAppQXCockpit::LoadJobReport(const std::string& id) {
  JsonValue payload = JsonValue::object();
  payload["id"] = id;
  try {
    payload["report"] = RecordToJson(MakeJobReport(*FCouch, id));
  } catch (const std::exception& e) {
    payload["error"] = e.what();
  }
  FBrowser->CommitState(page::kCommitLoadJobReport, payload);
}

TReportTexts TAppQXCockpit::ReportTexts() const {
  return ReportTextsOf(Environment().documentsFolder + "/Varde/lang", FConfigDoc.language);
}

std::string TAppQXCockpit::ReportPdfForPage(const std::string& id, TDownloadDone done) {
  // The id names the job on press or an archive, nothing else (it becomes a database name).
  if (id != kCurrentJob && !IsArchiveName(id)) return "no job " + id;
  serialWork_.Run([this, id, done = std::move(done)] {
    SettleBeforePageCall();
    try {
      const TJobReport report = MakeJobReport(*FCouch, id);
      std::string pdf = ReportPdfBytes(report, ReportTexts());
      const std::string name = NameSlug(report.name.empty() ? id : report.name, 60);
      done(std::move(pdf), "colour-report-" + (name.empty() ? std::string("job") : name) + ".pdf",
           "application/pdf", {});
    } catch (const std::exception& e) {
      std::cerr << "The colour report could not be made: " << e.what() << std::endl;
      done({}, {}, {}, e.what());
    }
  });
  return {};
}

void TAppQXCockpit::SaveReportPdf(const std::string& id) {
  try {
    if (!FWindowHost) {
      ShowMessage("No save dialog is available without a window; the page downloads the PDF.");
      return;
    }
    // Made before the dialog: a job that cannot be reported is said at once.
    const TJobReport report = MakeJobReport(*FCouch, id);
    auto chosen = FWindowHost->PickSaveFile("pdf", "*.pdf");
    if (!chosen) return;
    WriteReportPdf(report, ReportTexts(), *chosen);
    FWindowHost->ShowInFileManager(*chosen);
  } catch (const std::exception& e) {
    ShowMessage(std::string("The colour report could not be made: ") + e.what());
  }
}

}  // namespace qx
