// Spectrel's colour differences and spectral conversions beside Little CMS.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spectrel.h"
#include "spectrel_internal.h"

namespace {

struct Pair {
  spectrel::Lab m, r;
  cmsCIELab lm, lr;
  std::string tm, tr;
};

std::string LabJson(const spectrel::Lab& c) {
  char buf[128];
  std::snprintf(buf, sizeof buf, R"({"type":"lab","L":%.4f,"a":%.4f,"b":%.4f})", c.L, c.a, c.b);
  return buf;
}

// Sharma, Wu, Dalal (2005), Table 1.
const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> out;
    std::ifstream in(QX_TEST_DATA_DIR "/ciede2000_sharma.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::stringstream ss(line);
      std::string f;
      std::vector<double> v;
      while (std::getline(ss, f, ','))
        v.push_back(std::stod(f));
      if (v.size() < 7) continue;
      Pair p;
      p.m = {v[1], v[2], v[3]};
      p.r = {v[4], v[5], v[6]};
      p.lm = {v[1], v[2], v[3]};
      p.lr = {v[4], v[5], v[6]};
      p.tm = LabJson(p.m);
      p.tr = LabJson(p.r);
      out.push_back(p);
    }
    return out;
  }();
  return pairs;
}

std::string ListJson(bool cmc) {
  std::string s = "[";
  for (const Pair& p : Pairs()) {
    if (s.size() > 1) s += ',';
    s += R"({"labMeasured":)" + p.tm + R"(,"labTarget":)" + p.tr;
    if (cmc) s += R"(,"factorLforDeltaECMC":2,"factorCforDeltaECMC":1)";
    s += '}';
  }
  return s + "]";
}

template <class Fn>
void RunPairs(benchmark::State& state, Fn fn) {
  const auto& pairs = Pairs();
  for (auto _ : state) {
    for (const Pair& p : pairs)
      benchmark::DoNotOptimize(fn(p));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pairs.size()));
}

// (a) formulas
void BM_Formula_CIEDE2000_Spectrel(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return spectrel::DeltaE2000(p.m, p.r); });
}
void BM_Formula_CIEDE2000_LittleCMS(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return cmsCIE2000DeltaE(&p.lm, &p.lr, 1, 1, 1); });
}
void BM_Formula_CIE94_Spectrel(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return spectrel::DeltaE94(p.m, p.r); });
}
void BM_Formula_CIE94_LittleCMS(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return cmsCIE94DeltaE(&p.lm, &p.lr); });
}
void BM_Formula_CMC_Spectrel(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return spectrel::DeltaECmc(p.m, p.r, 2, 1); });
}
void BM_Formula_CMC_LittleCMS(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return cmsCMCdeltaE(&p.lm, &p.lr, 2, 1); });
}

// (b) whole single-pair export: parse two texts, check, compute, format
void BM_Export_DeltaE2000(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return Spectrel_DeltaE2000(p.tm.c_str(), p.tr.c_str()); });
}
void BM_Export_DeltaE94(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return Spectrel_DeltaE94(p.tm.c_str(), p.tr.c_str()); });
}
void BM_Export_DeltaE_CMC(benchmark::State& s) {
  RunPairs(s, [](const Pair& p) { return Spectrel_DeltaE_CMC(p.tm.c_str(), p.tr.c_str(), 2, 1); });
}

// (c) list export, counted per pair
template <class Fn>
void RunList(benchmark::State& state, Fn fn, bool cmc) {
  const std::string list = ListJson(cmc);
  for (auto _ : state)
    benchmark::DoNotOptimize(fn(list.c_str()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Pairs().size()));
}
void BM_List_DeltaE2000(benchmark::State& s) {
  RunList(s, Spectrel_MultipleDeltaE2000, false);
}
void BM_List_DeltaE94(benchmark::State& s) {
  RunList(s, Spectrel_MultipleDeltaE94, false);
}
void BM_List_DeltaE_CMC(benchmark::State& s) {
  RunList(s, Spectrel_MultipleDeltaE_CMC, true);
}

// Spectra: a magenta-like reflectance curve.
std::vector<double> Reflectance() {
  std::vector<double> r(31);
  for (int i = 0; i < 31; ++i)
    r[static_cast<std::size_t>(i)] = (i >= 6 && i < 20) ? 0.05 : 0.85;
  return r;
}
std::string SpectrumJson() {
  std::string s = R"({"type":"spectrum","values":[)";
  char buf[32];
  for (double v : Reflectance()) {
    std::snprintf(buf, sizeof buf, "%.4f,", v);
    s += buf;
  }
  s.back() = ']';
  return s + "}";
}
spectrel::Spectrum SpectrumArray() {
  spectrel::Spectrum s;
  const auto r = Reflectance();
  std::copy(r.begin(), r.end(), s.begin());
  return s;
}

void BM_Spectrum_XYZ_Formula(benchmark::State& state) {
  const spectrel::Spectrum s = SpectrumArray();
  for (auto _ : state)
    benchmark::DoNotOptimize(spectrel::SpectrumToXyz(s, 3, 2));
  state.SetItemsProcessed(state.iterations());
}
void BM_Spectrum_XYZ_Export(benchmark::State& state) {
  const std::string s = SpectrumJson();
  for (auto _ : state)
    benchmark::DoNotOptimize(Spectrel_SpectrumToXYZ(s.c_str(), 3, 2));
  state.SetItemsProcessed(state.iterations());
}
void BM_Spectrum_Density_Formula(benchmark::State& state) {
  const spectrel::Spectrum s = SpectrumArray();
  for (auto _ : state)
    benchmark::DoNotOptimize(spectrel::ChannelDensity(s, 0, 2));
  state.SetItemsProcessed(state.iterations());
}
void BM_Spectrum_Density_Export(benchmark::State& state) {
  const std::string s = SpectrumJson();
  for (auto _ : state)
    benchmark::DoNotOptimize(Spectrel_SpectrumTo_CMYKDensity(s.c_str(), 0, 2));
  state.SetItemsProcessed(state.iterations());
}
void BM_Spectrum_SpectralDensity_Export(benchmark::State& state) {
  const std::string s = SpectrumJson();
  for (auto _ : state)
    benchmark::DoNotOptimize(Spectrel_SpectrumTo_SpectralDensity(s.c_str()));
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_Formula_CIEDE2000_Spectrel);
BENCHMARK(BM_Formula_CIEDE2000_LittleCMS);
BENCHMARK(BM_Formula_CIE94_Spectrel);
BENCHMARK(BM_Formula_CIE94_LittleCMS);
BENCHMARK(BM_Formula_CMC_Spectrel);
BENCHMARK(BM_Formula_CMC_LittleCMS);
BENCHMARK(BM_Export_DeltaE2000);
BENCHMARK(BM_Export_DeltaE94);
BENCHMARK(BM_Export_DeltaE_CMC);
BENCHMARK(BM_List_DeltaE2000);
BENCHMARK(BM_List_DeltaE94);
BENCHMARK(BM_List_DeltaE_CMC);
BENCHMARK(BM_Spectrum_XYZ_Formula);
BENCHMARK(BM_Spectrum_XYZ_Export);
BENCHMARK(BM_Spectrum_Density_Formula);
BENCHMARK(BM_Spectrum_Density_Export);
BENCHMARK(BM_Spectrum_SpectralDensity_Export);

BENCHMARK_MAIN();
