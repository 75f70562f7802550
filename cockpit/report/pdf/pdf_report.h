#pragma once
// A job's colour report laid out on pages: the header with the job's verdict, then per side the
// OK sheet against the reference, the production variation, the sheets outside, the print
// figures and the two charts.

#include <string>

#include "report/job_report.h"
#include "report/report_texts.h"

namespace qx::pdf {

// The PDF of `report` on `paper` ("a4" or "letter"). Raises std::invalid_argument for another
// paper, std::runtime_error with cairo's status when the drawing fails.
std::string DrawReportPdf(const TJobReport& report, const TReportTexts& texts,
                          const std::string& paper);

}  // namespace qx::pdf
