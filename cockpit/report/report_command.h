#pragma once
// `qxcockpit report JOB [--pdf FILE] [--json]`: a job's colour report for scripts and installers.
// JOB is an id of `qxcockpit jobs list` or "current" for the job on press. Without options a
// summary in words; --json every figure (the record of job_report.h); --pdf the PDF. Exit codes:
// 0 done, 2 no such job, 3 the database server or the PDF failed.

#include <iosfwd>
#include <string>
#include <vector>

#include "couchdb/couchdb.h"
#include "report/job_report.h"
#include "report/report_source.h"
#include "report/report_texts.h"

namespace qx {

struct TReportCommand {
  std::string job;
  std::string pdfFile;
  bool json = false;
  // Where the PDF's words are looked for, first first: the first folder with a file for the
  // configured language ("config-cockpit"), else English.
  std::vector<std::string> languageFolders;
};

// Reads and computes the report of `job` ("current" or an archive's id); the errors of
// ReadReportSource.
TJobReport MakeJobReport(ICouchDB& couch, const std::string& job, const TReportPlace& place = {});

// The words for a drawn report in `language`, from the first of `folders` that has its file.
TReportTexts ReportTextsFrom(const std::vector<std::string>& folders, const std::string& language);

// The summary in words: the verdict and its reasons, per side the OK sheet and the production
// variation per ink.
std::string ReportSummaryText(const TJobReport& report);

int RunReportCommand(ICouchDB& couch, const TReportCommand& command, std::ostream& out,
                     std::ostream& err);

}  // namespace qx
