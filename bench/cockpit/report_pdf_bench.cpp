// The colour report of a 500-sheet job as a PDF (report_pdf.h, the module built beside the
// program): both sides, 5 inks on the front (one a spot colour) and 4 on the back, 28 keys,
// trend rows of every sheet, 20 sheets outside the tolerance per ink, print figures. The goal
// is under 2 s a PDF.
//   BM_FirstReportPdf  the first PDF of a process: opening the module, fontconfig's set-up; the
//                      resident memory before and after
//   BM_ReportPdf       every further one (English, A4), and in German on Letter
// QX_REPORT_PDF_BENCH_OUT=<file> writes the PDF there as well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "report/report_pdf.h"
#include "report/report_texts.h"

namespace {

using namespace qx;

constexpr std::int64_t kSheets = 500;
constexpr std::int64_t kKeys = 28;
constexpr std::int64_t kOutsidePerInk = 20;
constexpr std::int64_t kOKSheet = 12;

// A sheet's ΔE00 for ink i, in [0, 3.5): a slow drift as a press run has, with some noise.
double Wobble(std::int64_t s, std::size_t i) {
  const auto x = static_cast<std::uint64_t>(s) * 2654435761u + i * 40503u;
  const double noise = static_cast<double>((x >> 7) % 1000) / 1000.0;
  const double drift = std::sin(static_cast<double>(s) / 45.0 + static_cast<double>(i));
  return std::clamp(1.3 + 0.9 * drift + 0.6 * noise + 0.15 * static_cast<double>(i), 0.0, 3.49);
}

TReportSide Side(const std::string& name, const std::vector<std::string>& inks) {
  TReportSide side;
  side.side = name;
  side.inks = inks;
  side.sheets = kSheets;
  side.production_sheets = kSheets - kOKSheet;
  side.first_time = "2026-12-14T06:00:00Z";
  side.last_time = "2026-12-14T11:59:00Z";
  side.ok_sheet = {kOKSheet, "2026-12-14T06:20:00Z", "Hanna Berg", true};
  side.ok_verdict = "within";
  side.variation_verdict = "out";
  side.distribution.bin_width = 0.25;
  for (std::size_t i = 0; i < inks.size(); ++i) {
    const bool spot = inks[i].rfind("PANTONE", 0) == 0;
    TReportOKInk ok;
    ok.ink = inks[i];
    ok.solids = kKeys;
    ok.has_target_lab = true;
    ok.target_lab = {50 + static_cast<double>(i), -20, 10};
    ok.measured_lab = {50.4 + static_cast<double>(i), -19.5, 10.8};
    ok.target_density = 1.4;
    ok.measured_density = 1.43;
    ok.density_difference = 0.03;
    ok.delta_e00 = 0.9;
    ok.delta_e00_max = 2.1;
    ok.delta_e00_max_key = static_cast<std::int64_t>(i) * 5 % kKeys + 1;
    ok.tolerance = spot ? 4 : 5;
    ok.verdict = "within";
    side.ok_inks.push_back(ok);
    TReportVariationInk v;
    v.ink = inks[i];
    v.sheets = side.production_sheets;
    v.delta_e00_mean = 1.1;
    v.delta_e00_p68 = 1.3;
    v.delta_e00_p95 = 2.9;
    v.delta_e00_max = 4.2;
    v.delta_e00_max_sheet = 377;
    v.density_mean = 1.42;
    v.density_sd = 0.05;
    v.tolerance = spot ? 2.5 : 3.5;
    v.within = v.sheets - kOutsidePerInk;
    v.within_share = static_cast<double>(v.within) / static_cast<double>(v.sheets);
    v.required_share = 0.95;
    v.verdict = "within";
    for (std::int64_t k = 0; k < kOutsidePerInk; ++k)
      v.outside.push_back({kOKSheet + 20 + k * 23, "2026-12-14T09:00:00Z", v.tolerance + 0.3});
    side.variation.push_back(v);
    std::vector<std::int64_t> counts(20, 0);
    for (std::int64_t s = kOKSheet + 1; s <= kSheets; ++s)
      ++counts[static_cast<std::size_t>(Wobble(s, i) / 0.25)];
    side.distribution.counts.push_back(counts);
    TReportTviInk tvi{inks[i], 1.4, {}, "within"};
    for (const std::int64_t tint : {25, 50, 75})
      tvi.tints.push_back({tint, 2, 0.4, true, 40, 14, 13, 1, 3, "within"});
    side.print.tvi.push_back(tvi);
  }
  side.print.sheet = kOKSheet;
  side.print.grey = {{25, 2, 0.5, -1, 0.4, -0.9, 0.1, -0.1, 0.14, 1.5, "within"},
                     {50, 2, 0.7, -1.4, 0.5, -1.2, 0.2, -0.2, 0.28, 1.5, "within"},
                     {75, 2, 0.9, -1.6, 0.6, -1.5, 0.3, -0.1, 0.32, 1.5, "within"}};
  side.print.paper = {3, {95.1, 1.0, -4.2}, {95, 1, -4}, {3, 2, 2}, 0.1, 0, -0.2, "within"};
  side.print.verdict = "within";
  for (std::int64_t s = 1; s <= kSheets; ++s) {
    TReportSheet row{s, "2026-12-14T08:00:00Z", s > kOKSheet, {}, {}};
    for (std::size_t i = 0; i < inks.size(); ++i) {
      row.delta_e00_target.push_back(1 + Wobble(s, i));
      row.delta_e00_ok.push_back(row.production ? Wobble(s, i) : -1);
    }
    side.trend.push_back(row);
  }
  return side;
}

TJobReport LongJob() {
  TJobReport r;
  r.job_id = "j-bench";
  r.name = "J16-0815 Catalogue";
  r.customer = "Nordlicht Verlag";
  r.press_id = "press-halden";
  r.press_name = "Halden XL 106";
  r.first_time = "2026-12-14T06:00:00Z";
  r.last_time = "2026-12-14T11:59:00Z";
  r.created = "2026-12-14T12:00:00Z";
  r.tolerances = {"job-config", 5, 5, 4, 0.1, 3, 3.5, 2.5, 0.95, "ISO 12647-2:2013", "FOGRA51"};
  r.sides = {Side("front", {"Black", "Cyan", "Magenta", "Yellow", "PANTONE 485 C"}),
             Side("back", {"Black", "Cyan", "Magenta", "Yellow"})};
  r.verdict = "conforms";
  return r;
}

void Draw(benchmark::State& state, const TReportTexts& texts, const std::string& paper) {
  setenv("QXCOCKPIT_REPORT_PDF_MODULE", QX_REPORT_PDF_MODULE, 0);
  const TJobReport report = LongJob();
  std::size_t bytes = 0;
  for (auto _ : state)
    bytes = ReportPdfBytes(report, texts, paper).size();
  state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024;
  // QX_REPORT_PDF_BENCH_OUT=<file>: the PDF written there, to be looked at.
  if (const char* out = std::getenv("QX_REPORT_PDF_BENCH_OUT"))
    WriteReportPdf(report, texts, out, paper);
}

// The process's resident memory in MB (VmRSS of /proc/self/status).
double ResidentMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

void BM_FirstReportPdf(benchmark::State& state) {
  const double before = ResidentMB();
  Draw(state, TReportTexts{}, "a4");
  state.counters["rss_before_MB"] = before;
  state.counters["rss_after_MB"] = ResidentMB();
}
BENCHMARK(BM_FirstReportPdf)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReportPdf(benchmark::State& state) {
  Draw(state, TReportTexts{}, "a4");
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportPdfGermanLetter(benchmark::State& state) {
  Draw(state, ReadReportTexts(QX_LANG_DIR "/de.json", "de"), "letter");
}
BENCHMARK(BM_ReportPdfGermanLetter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
