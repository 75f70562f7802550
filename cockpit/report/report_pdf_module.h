#pragma once
// The one entry point of the report's PDF module (pdf/), which the loader (report_pdf.h) finds by
// name. The module is built with the program by the same compiler from the same record types,
// so it takes the records themselves; nothing else crosses, and no exception does.

#include <string>

#include "report/job_report.h"
#include "report/report_texts.h"

namespace qx {

inline constexpr const char* kReportPdfModuleFile = "qxcockpit-report-pdf.so";
inline constexpr const char* kReportPdfEntryName = "qx_draw_report_pdf";

// Draws `report` on `paper` ("a4" or "letter"): true with the PDF in `pdf`, false with the
// reason in `error`.
using TDrawReportPdf = bool (*)(const TJobReport* report, const TReportTexts* texts,
                                const char* paper, std::string* pdf, std::string* error) noexcept;

}  // namespace qx
