// Conversion of each sample format as the folder watcher does it: detect the type, parse,
// convert, render the document as JSON. items_per_second is files per second. The colour
// difference benchmarks repeat only the CIE76/CIEDE2000/CIE94/CMC calls that converting the SVF
// sample makes, so their time over the SVF conversion time is the share of colour differences.
#include <benchmark/benchmark.h>

#include "colour/colors.h"
#include "import/provider_xrite.h"
#include "import/scan_front.h"
#include "text/text_files.h"

namespace {

using namespace qx;

std::string Sample(const char* name) {
  return ReadTextFile(std::string(QX_SCANS_DIR) + "/" + name);
}

const JsonValue& Aliases() {
  static const JsonValue aliases = ParseJson(Sample("aliases.json"));
  return aliases;
}
const JsonValue& Press() {
  static const JsonValue press = ParseJson(Sample("press-halden.json"));
  return press;
}

void ConvertFile(benchmark::State& state, const char* file, const char* forcedType) {
  const std::string text = Sample(file);
  for (auto _ : state) {
    const std::string type = forcedType ? forcedType : DetectScanType(text);
    const std::string json = PrintJson(ConvertScanDocument(text, type, Aliases(), Press()));
    benchmark::DoNotOptimize(json.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK_CAPTURE(ConvertFile, svf_28_keys_192_patches, "job_front.svf", nullptr);
BENCHMARK_CAPTURE(ConvertFile, tvf_targets, "job_front.tvf", nullptr);
BENCHMARK_CAPTURE(ConvertFile, tdf_targets, "job_back.tdf", "TDF");
BENCHMARK_CAPTURE(ConvertFile, xrite_xml_best_match, "job_back.xml", nullptr);
BENCHMARK_CAPTURE(ConvertFile, expresso_jmf, "expresso.jmf", nullptr);
BENCHMARK_CAPTURE(ConvertFile, presssign_jmf, "presssign.jmf", nullptr);

// The colour differences of one SVF conversion (4 per patch, 3 of them through libspectrel).
void ColourDifferencesOfSvf(benchmark::State& state) {
  const TBaseMeasurementXRite parsed = TProviderXRite::ParseSVF(Sample("job_front.svf"));
  for (auto _ : state) {
    double sum = 0;
    for (const TPatchInformation& p : parsed.Patches) {
      sum += TColors::DeltaE76(p.MeasuredColor, p.TargetColor, -2);
      sum += TColors::DeltaE2000(p.MeasuredColor, p.TargetColor);
      sum += TColors::DeltaE94(p.MeasuredColor, p.TargetColor);
      sum += TColors::DeltaE(p.MeasuredColor, p.TargetColor, "CMC", -2);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ColourDifferencesOfSvf);

// One CIEDE2000 difference through the library's JSON texts.
void DeltaE2000Call(benchmark::State& state) {
  const TLAB measured{55.2, -36.8, -49.1}, reference{55, -37, -50};
  for (auto _ : state)
    benchmark::DoNotOptimize(TColors::DeltaE2000(measured, reference));
}
BENCHMARK(DeltaE2000Call);

void ParseSvfOnly(benchmark::State& state) {
  const std::string text = Sample("job_front.svf");
  for (auto _ : state)
    benchmark::DoNotOptimize(TProviderXRite::ParseSVF(text).Patches.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseSvfOnly);

// The stages of one SVF conversion after parsing.
void ConvertSvfOnly(benchmark::State& state) {
  const TBaseMeasurementXRite parsed = TProviderXRite::ParseSVF(Sample("job_front.svf"));
  for (auto _ : state)
    benchmark::DoNotOptimize(TProviderXRite::ConvertToBaseMeasurement(parsed, &Aliases()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ConvertSvfOnly);

void SvfRecordToJson(benchmark::State& state) {
  const TBaseMeasurement m = TProviderXRite::ConvertToBaseMeasurement(
      TProviderXRite::ParseSVF(Sample("job_front.svf")), &Aliases());
  for (auto _ : state)
    benchmark::DoNotOptimize(RecordToJson(m));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SvfRecordToJson);

void SvfPrintJson(benchmark::State& state) {
  const JsonValue document = RecordToJson(TProviderXRite::ConvertToBaseMeasurement(
      TProviderXRite::ParseSVF(Sample("job_front.svf")), &Aliases()));
  for (auto _ : state)
    benchmark::DoNotOptimize(PrintJson(document));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SvfPrintJson);

}  // namespace

BENCHMARK_MAIN();
