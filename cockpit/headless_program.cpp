#include "headless_program.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/app_qxcockpit.h"
#include "host/headless_bridge.h"
#include "install/page_address_file.h"
#include "install/service_notify.h"
#include "program_setup.h"
#include "runtime/main_loop.h"
#include "runtime/platform_paths.h"
#include "served_page.h"

namespace qx {

namespace {

// Test hook for benchmarks only: QXCOCKPIT_TEST_SCAN_POLL_MS shortens the folder watcher's poll
// (3000 ms) so that a thousand scans fit in minutes. Never set in operation.
TAppOptions BenchOptions() {
  TAppOptions options;
  if (const char* poll = std::getenv("QXCOCKPIT_TEST_SCAN_POLL_MS")) {
    const long ms = std::strtol(poll, nullptr, 10);
    if (ms > 0) {
      options.timings.scanPoll = std::chrono::milliseconds(ms);
      std::cerr << "qxcockpit: test hook: folders polled every " << ms << " ms" << std::endl;
    }
  }
  return options;
}

}  // namespace

int RunHeadlessCockpit(int port) {
  TProgramStart start = BeginProgramStart();
  if (start.exitCode != 0) return start.exitCode;
  TCockpitEnvironment environment;
  environment.cockpitFolder = start.cockpitFolder;
  environment.documentsFolder = start.documentsFolder;
  environment.headless = true;

  GMainLoop* mainLoop = g_main_loop_new(nullptr, FALSE);
  const guint sigint = g_unix_signal_add(SIGINT, &QuitMainLoopOnSignal, mainLoop);
  const guint sigterm = g_unix_signal_add(SIGTERM, &QuitMainLoopOnSignal, mainLoop);
  std::shared_ptr<IMainLoop> loop = NewGlibMainLoop();
  auto bridge = std::make_shared<THeadlessBridge>(loop);
  bridge->SetBaseRoamingPath(environment.cockpitFolder);

  int exitCode = kExitOk;
  {
    std::unique_ptr<TAppQXCockpit> app;
    try {
      app = std::make_unique<TAppQXCockpit>(
          bridge, loop, environment, [mainLoop] { g_main_loop_quit(mainLoop); }, BenchOptions());
      bridge->SetCallHandler(
          [&app](const std::string& name, const std::string& p1, const std::string& p2) {
            if (app) app->HandleJSCallback(name, p1, p2);
          });
      bridge->SetSupportPackageSource([&app](THeadlessBridge::TPackageDone done) {
        if (app)
          app->SupportPackageForDownload(std::move(done));
        else
          done({}, "the cockpit is closing");
      });
      bridge->SetDownloadSource([&app](const std::string& what, const std::string& id,
                                       THeadlessBridge::TDownloadDone done) -> std::string {
        if (!app) return "the cockpit is closing";
        return app->DownloadForPage(what, id, std::move(done));
      });
      // Listening starts once the application can answer the page's first InitialLoad.
      bridge->Start(environment.cockpitFolder + "ui", port);
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: " << e.what() << std::endl;
      exitCode = kExitStartFailed;
    }
    if (exitCode == kExitOk) {
      const std::string address = bridge->PageAddress();
      AnnouncePageAddress({"Cockpit page", kPageAddressFile, "page"}, address);
      g_main_loop_run(mainLoop);
      NotifyServiceManager("STOPPING=1");
      std::cerr << "qxcockpit: closing" << std::endl;
      RemovePageAddressFile(address);
    }
    // The application goes first (its tasks stop, its timers go), then the bridge.
    bridge->SetCallHandler(nullptr);
    bridge->SetSupportPackageSource(nullptr);
    bridge->SetDownloadSource(nullptr);
    app.reset();
  }
  loop->Shutdown();
  bridge->Stop();
  bridge.reset();
  g_source_remove(sigint);
  g_source_remove(sigterm);
  g_main_loop_unref(mainLoop);
  return exitCode;
}

}  // namespace qx
