#pragma once
// A job's colour report as a PDF. The drawing (cairo and pango) lives in a module of its own,
// qxcockpit-report-pdf.so, loaded at the first PDF asked for and kept: the cockpit at rest
// never loads cairo, pango or fontconfig. The module is looked for at
// $QXCOCKPIT_REPORT_PDF_MODULE (an absolute path) when set, else where the program's companion
// files lie (runtime/platform_paths.h: <prefix>/libexec/qxcockpit/ beside an installed program,
// next to it in a build folder).

#include <string>

#include "report/job_report.h"
#include "report/report_texts.h"

namespace qx {

// `paper`: "a4" or "letter". Raise std::runtime_error saying what failed: the module not found
// (and where it was looked for) or not loadable, the drawing (cairo's status), the paper, or
// (WriteReportPdf) the file not writable.
std::string ReportPdfBytes(const TJobReport& report, const TReportTexts& texts,
                           const std::string& paper = "a4");
void WriteReportPdf(const TJobReport& report, const TReportTexts& texts, const std::string& path,
                    const std::string& paper = "a4");

}  // namespace qx
