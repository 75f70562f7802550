// The module's one visible symbol (report_pdf_module.h); no exception leaves it.
#include <exception>

#include "pdf_report.h"
#include "report/report_pdf_module.h"

extern "C" __attribute__((visibility("default"))) bool qx_draw_report_pdf(
    const qx::TJobReport* report, const qx::TReportTexts* texts, const char* paper,
    std::string* pdf, std::string* error) noexcept {
  try {
    *pdf = qx::pdf::DrawReportPdf(*report, *texts, paper ? paper : "a4");
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "unknown failure";
  }
  return false;
}

// The entry matches the type the loader takes.
static_assert(std::is_same_v<decltype(&qx_draw_report_pdf), qx::TDrawReportPdf>);
