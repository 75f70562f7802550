// Sequential GetDocument and SaveDocument on one client (one keep-alive connection) against the
// server at QXCOCKPIT_COUCHDB_URL. Run through bench/couchdb/compare, which starts a server and
// runs the same work with the Node.js client nano beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "couchdb/couchdb.h"

namespace {

constexpr const char* kDb = "qx-bench";

qx::JsonValue SampleDocument() {
  // A measurement-sized document: a few members and an array of patches.
  qx::JsonValue doc = qx::ParseJson(R"({"type":"measurement","JobName":"Bench job","Side":"Front"})");
  auto& patches = qx::MemberArray(doc, "Patches");
  for (int i = 0; i < 20; ++i)
    patches.push_back(qx::ParseJson(R"({"InkName":"Cyan","Density":1.42,"L":55.1,"a":-37.2,"b":-50.3})"));
  return doc;
}

void SetUpDatabase() {
  qx::TCouchDBIndy client(qx::CouchSettingsFromEnvironment().rootURL);
  client.DeleteDatabase(kDb);
  client.CreateDatabase(kDb);
  qx::JsonValue doc = SampleDocument();
  doc["_id"] = "read-me";
  client.SaveDocument(kDb, doc);
}

void BM_GetDocument(benchmark::State& state) {
  qx::TCouchDBIndy client(qx::CouchSettingsFromEnvironment().rootURL);
  for (auto _ : state) benchmark::DoNotOptimize(client.GetDocument(kDb, "read-me"));
  state.SetItemsProcessed(state.iterations());
}

void BM_SaveDocument(benchmark::State& state) {
  qx::TCouchDBIndy client(qx::CouchSettingsFromEnvironment().rootURL);
  qx::JsonValue doc = SampleDocument();
  for (auto _ : state) benchmark::DoNotOptimize(client.SaveDocument(kDb, doc));  // new id each time
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_GetDocument)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveDocument)->UseRealTime()->MinTime(3.0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QXCOCKPIT_COUCHDB_URL")) {
    std::cerr << "bench_couchdb: QXCOCKPIT_COUCHDB_URL is not set (use bench/couchdb/compare)\n";
    return 2;
  }
  SetUpDatabase();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
