// The cockpit's background tasks at work, against the server at QXCOCKPIT_COUCHDB_URL (run through
// tools/node/with-couchdb.js, see README.md):
//   BM_CommandToCallback  a command document written by another client until the command
//                         handler's callback runs on the main thread (median and p90 as counters)
//   BM_WatcherRestartStall  the longest the main thread stands still when the watcher is replaced
//   BM_IdleTasksCpu       process CPU time while the three kinds of tasks idle: both folder
//                         watchers (3000 ms polls), the commands long-poll and the sheet counter
//                         (1000 ms polls of a device in a child process)
#include <benchmark/benchmark.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tasks/command_handler.h"
#include "tasks/scan_fetch.h"
#include "tasks/sheet_counter.h"
#include "text/dates.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

class TMain {
 public:
  TMain() : context_(g_main_context_new()), loop_(qx::NewGlibMainLoop(context_)) {}
  ~TMain() {
    loop_->Shutdown();
    g_main_context_unref(context_);
  }
  const std::shared_ptr<qx::IMainLoop>& Loop() { return loop_; }
  // Runs the loop until done() or the deadline. The thread sleeps in the loop while nothing
  // happens: only the deadline's own timer wakes it besides the tasks' posts.
  bool RunUntil(const std::function<bool()>& done, Clock::duration limit) {
    bool timedOut = false;
    GSource* deadline = g_timeout_source_new(
        static_cast<guint>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
    g_source_set_callback(
        deadline,
        [](gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &timedOut, nullptr);
    g_source_attach(deadline, context_);
    while (!done() && !timedOut)
      g_main_context_iteration(context_, TRUE);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    return done();
  }

 private:
  GMainContext* context_;
  std::shared_ptr<qx::IMainLoop> loop_;
};

void BM_CommandToCallback(benchmark::State& state) {
  TMain main;
  std::atomic<bool> started{false};
  std::string last;
  qx::TQXCommandHandler::TOptions options;
  options.consoleLog = [&](const std::string& line) {
    if (line.rfind("Using watch start sequence", 0) == 0) started = true;
  };
  qx::TQXCommandHandler handler(
      "QXCockpit", [&](const qx::JsonValue& row) { last = qx::GetText(row, "id"); }, main.Loop(),
      options);
  if (!main.RunUntil([&] { return started.load(); }, 30s)) {
    state.SkipWithError("the watcher did not start");
    return;
  }
  main.RunUntil([] { return false; }, 300ms);
  auto writer = qx::NewCouchDB();
  std::vector<double> latencies;
  int n = 0;
  for (auto _ : state) {
    std::string id = "QXCockpit_" + qx::NowText(true) + "_KeysUpdated_" + std::to_string(++n);
    auto t0 = Clock::now();
    writer->SaveDocument("ostrel-commands", qx::ParseJson(R"({"_id":")" + id + R"("})"));
    if (!main.RunUntil([&] { return last == id; }, 30s)) {
      state.SkipWithError("no callback within 30 s");
      return;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    latencies.push_back(seconds * 1000.0);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["p90_ms"] = latencies[latencies.size() * 9 / 10];
  state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_CommandToCallback)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

// How long the main thread stands still while the handler replaces its watcher (the old watcher
// sits in a long-poll it cannot leave before the bounded wait ends).
void BM_WatcherRestartStall(benchmark::State& state) {
  TMain main;
  qx::TQXCommandHandler::TOptions options;
  options.restartInterval = 3000ms;
  qx::TQXCommandHandler handler(
      "QXCockpit", [](const qx::JsonValue&) {}, main.Loop(), options);
  Clock::time_point last = Clock::now();
  Clock::duration worst{};
  auto probe = main.Loop()->NewTimer(10ms, [&] {
    auto now = Clock::now();
    worst = std::max(worst, now - last);
    last = now;
  });
  main.RunUntil([] { return false; }, 1500ms);
  probe->Start();
  last = Clock::now();
  for (auto _ : state) {
    main.RunUntil([] { return false; }, 4s);  // one restart
    state.SetIterationTime(std::chrono::duration<double>(worst).count());
  }
  state.counters["max_stall_ms"] = std::chrono::duration<double, std::milli>(worst).count();
}
BENCHMARK(BM_WatcherRestartStall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A sheet counter device in a child process, so its CPU time is not the cockpit's.
class TDeviceProcess {
 public:
  TDeviceProcess() {
    static const char* script =
        "import http.server\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "  def do_GET(s):\n"
        "    s.send_response(200); s.send_header('Content-Length', '8'); s.end_headers()\n"
        "    s.wfile.write(b'CDM;1;1\\n')\n"
        "  def log_message(s, *a): pass\n"
        "srv = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
        "print(srv.server_port, flush=True)\n"
        "srv.serve_forever()\n";
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>("-c"),
                    const_cast<char*>(script), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    // The first line is the port.
    char line[32] = {};
    const bool gotLine = out && std::fgets(line, sizeof line, out);
    if (pid_ &&
        (!gotLine || std::from_chars(line, line + std::strlen(line), port_).ec != std::errc()))
      port_ = 0;
    if (out) std::fclose(out);
  }
  ~TDeviceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TDeviceProcess(const TDeviceProcess&) = delete;
  TDeviceProcess& operator=(const TDeviceProcess&) = delete;
  int Port() const { return port_; }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

void BM_IdleTasksCpu(benchmark::State& state) {
  fs::path root = fs::temp_directory_path() / ("qx-bench-tasks-" + std::to_string(::getpid()));
  fs::create_directories(root / "in");
  fs::create_directories(root / "programdata/X-Rite/IntelliTrax/LogFiles");
  std::ofstream(root / "programdata/X-Rite/IntelliTrax/LogFiles/LogFile_1.log") << "log";
  ::setenv("PROGRAMDATA", (root / "programdata").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  TDeviceProcess device;
  if (!device.Port()) {
    state.SkipWithError("python3 device did not start");
    return;
  }
  TMain main;
  int readings = 0, scans = 0;
  qx::TQXCommandHandler handler(
      "QXCockpit", [](const qx::JsonValue&) {}, main.Loop());
  qx::TSheetCounter counter([&](std::int32_t, std::int32_t, bool) { ++readings; }, main.Loop());
  counter.Initialize(true, "127.0.0.1:" + std::to_string(device.Port()), "", 1000);
  qx::TScanFetch::TOptions options;
  options.converterFactory = [] { return std::unique_ptr<qx::IScanConverter>(); };
  qx::TScanFetch fetch(
      3000, [&](const qx::JsonValue&, const std::shared_ptr<qx::TPendingClaim>&) { ++scans; },
      main.Loop(), options);
  fetch.StartFolderWatch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  main.RunUntil([] { return false; }, 4s);  // everything started and polling

  const auto window = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    double cpu0 = ProcessCpuSeconds();
    auto t0 = Clock::now();
    main.RunUntil([] { return false; }, window);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = ProcessCpuSeconds() - cpu0;
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
  }
  state.counters["counter_readings"] = readings;
  state.counters["trigger_reports"] = scans;
  fs::remove_all(root);
}
BENCHMARK(BM_IdleTasksCpu)->Arg(30)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
