// The CGATS.17 text of one measurement: the sample with spectra (tests/data/scans/expected/
// job_front.svf.json, 192 patches, 31 bands each), from the typed record, and from the stored
// document as the export reads it. One call per repetition: the median and p95 are per file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "import/measurement.h"
#include "records/record.h"
#include "report/cgats_export.h"
#include "text/text_files.h"

namespace {

using namespace qx;

const JsonValue& Document() {
  static const JsonValue doc = ParseJson(ReadTextFile(QX_CGATS_SAMPLE));
  return doc;
}

double P95(const std::vector<double>& values) {
  std::vector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  return sorted.empty() ? 0 : sorted[(sorted.size() * 95 + 99) / 100 - 1];
}

void CgatsOfRecord(benchmark::State& state) {
  const TBaseMeasurement m = RecordFromJson<TBaseMeasurement>(Document());
  const TCgatsContext context{"current", "", "", ""};
  for (auto _ : state) {
    const std::string text = CgatsText(m, context);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["patches"] = static_cast<double>(m.Patches.size());
}

void CgatsOfDocument(benchmark::State& state) {
  const TCgatsContext context{"current", "", "", ""};
  for (auto _ : state) {
    const std::string text = CgatsText(RecordFromJson<TBaseMeasurement>(Document()), context);
    benchmark::DoNotOptimize(text.data());
  }
}

BENCHMARK(CgatsOfRecord)
    ->Iterations(1)
    ->Repetitions(500)
    ->ComputeStatistics("p95", P95)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CgatsOfDocument)
    ->Iterations(1)
    ->Repetitions(500)
    ->ComputeStatistics("p95", P95)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
