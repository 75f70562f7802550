#pragma once
// What the jobs index says of a job's colour, from the rows of its "trend" view (per sheet and
// ink: solids, mean density, keys with a target, mean deviation, mean ΔE00, largest ΔE00) and
// the tolerances in force. The operator console's verdict rule on the largest ΔE00 of an ink's
// solids: above the ink's tolerance "out", above 80 % of it "close", else "within".

#include <string>

#include "archive/jobs_index.h"
#include "couchdb/couchdb.h"
#include "database/documents.h"

namespace qx {

// An ink's kind by its name: black, the process colours cyan, magenta and yellow, any other a
// spot colour. Names compare without regard to case.
enum class TInkKind { Black, Process, Spot };
TInkKind InkKindOf(const std::string& ink);
// Of three values for black, the process colours and spot colours, the one of the ink's kind.
double ByInkKind(const std::string& ink, double black, double process, double spot);
// The ΔE00 tolerance of an ink by its kind.
double DeltaETolerance(const std::string& ink, const TConfigCockpit& tolerances);
// "within", "close" or "out" of a largest ΔE00 (or any deviation's size) against a tolerance.
std::string DeltaEVerdict(double deMax, double tolerance);
// The worse of two verdicts: "out", "close", "within", "none" (worst first).
std::string WorseVerdict(const std::string& a, const std::string& b);

struct TJobFigures {
  TJobSideCounts sheets;
  TJobOKSheets ok_sheets;
  TJobOKSheets latest;  // each side's latest sheet
  TJobSummary summary;
  TJobVerdicts verdict;
};

// `trendRows`: the view's rows in key order ([side, sheet]). `status`: the job's status, for the
// OK sheet numbers.
TJobFigures SummarizeJob(const JsonValue& trendRows, const TJobStatusDoc& status,
                         const TConfigCockpit& tolerances);

// Writes the figures into a job's document, with the status's name and creation time.
void SetJobFigures(TJobIndexDoc& doc, const TJobStatusDoc& status, const TJobFigures& figures);

// The job's status as stored in `database` (empty when there is none).
TJobStatusDoc ReadJobStatus(ICouchDB& couch, const std::string& database);
// The figures of the job archived in `archive`, from its "trend" view as `viewQuery` asks for it
// (none yet when the archive has no views).
TJobFigures ReadArchiveFigures(ICouchDB& couch, const std::string& archive,
                               const TJobStatusDoc& status, const TConfigCockpit& tolerances,
                               const TQuery& viewQuery = {});

}  // namespace qx
