// The report view's calls: a job's colour report for the page, and as a PDF.
#include "app/app_qxcockpit.h"
#include "page/page_protocol.h"
#include "report/report_command.h"
#include "report/report_pdf.h"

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

std::string TAppQXCockpit::ReportPdf(const std::string& id) {
  return ReportPdfBytes(MakeJobReport(*FCouch, id), ReportTexts());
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
