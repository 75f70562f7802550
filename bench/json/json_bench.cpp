// ParseJson of one object with N members ("k0":0,...), and looking up every member by a name in
// another letter case. Before the member index the parse grew with the square of N (80 000 members:
// 7.2 s); with it both grow linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "json/json.h"

namespace {

std::string ObjectText(int members) {
  std::string text = "{";
  for (int i = 0; i < members; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

// Small objects, both sides of the size where the member index starts (128), large ones.
void MemberCounts(benchmark::internal::Benchmark* b) {
  for (int members : {8, 127, 128, 1000, 80000})
    b->Arg(members);
}

void ParseObject(benchmark::State& state) {
  const std::string text = ObjectText(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(qx::ParseJson(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ParseObject)->Apply(MemberCounts)->Unit(benchmark::kMicrosecond);

void FindEveryMember(benchmark::State& state) {
  const int members = static_cast<int>(state.range(0));
  const qx::JsonValue object = qx::ParseJson(ObjectText(members));
  for (auto _ : state)
    for (int i = 0; i < members; ++i)
      benchmark::DoNotOptimize(qx::FindMember(object, "K" + std::to_string(i)));
  state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(FindEveryMember)->Apply(MemberCounts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
