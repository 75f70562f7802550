#pragma once
// A job's colour report from its documents (report_source.h): pure, so a hand-computed job
// checks every figure.

#include <functional>
#include <optional>
#include <string>

#include "import/measurement.h"
#include "report/job_report.h"
#include "report/report_source.h"

namespace qx {

// `printSheet` gives the measurement of a side's print-figure sheet by its number (nullopt: none).
using TMeasurementReader = std::function<std::optional<TBaseMeasurement>(std::int64_t number)>;

TJobReport ComputeJobReport(const TReportSource& source, const TMeasurementReader& printSheet,
                            const std::string& createdUtc);

// Nearest-rank percentile of `values` (any order): the smallest value with at least p % of the
// values at or below it; 0 for none.
double NearestRankPercentile(std::vector<double> values, double percent);

}  // namespace qx
