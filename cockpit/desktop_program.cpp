#include "desktop_program.h"

#include <iostream>
#include <memory>

#include "app/app_qxcockpit.h"
#include "headless_program.h"
#include "host/chrome.h"
#include "host/desktop_session.h"
#include "host/desktop_window.h"
#include "host/page_scheme.h"
#include "host/reactivation.h"
#include "program_setup.h"
#include "records/record.h"
#include "runtime/main_loop.h"
#include "runtime/platform_paths.h"

namespace qx {

namespace {

constexpr unsigned kCloseDelayMs = 500;  // the page call asking to close returns first

}  // namespace

bool OpenDesktopDisplay() {
  return OpenDesktopSession();
}

int RunDesktopCockpit() {
  TProgramStart start = BeginProgramStart();
  // Started again while a cockpit runs: the running one comes to the front, as a user who
  // starts it again expects; this one is done.
  if (start.exitCode == kExitAlreadyRunning && ReactivateWindow("QXCockpit")) {
    std::cerr << "qxcockpit: the running cockpit was asked to come to the front" << std::endl;
    return kExitOk;
  }
  if (start.exitCode != 0) return start.exitCode;
  TCockpitEnvironment environment;
  environment.cockpitFolder = start.cockpitFolder;
  environment.documentsFolder = start.documentsFolder;
  environment.headless = false;

  const TDesktopSignals quitOnSignal;  // until the window and the page are gone
  std::shared_ptr<IMainLoop> loop = NewGlibMainLoop();
  auto chrome = std::make_shared<TChrome>(loop);
  chrome->SetBaseRoamingPath(environment.cockpitFolder);
  auto form = std::make_shared<TChromiumHostForm>(chrome);

  int exitCode = kExitOk;
  {
    std::unique_ptr<TAppQXCockpit> app;
    try {
      TAppOptions options;
      options.windowHost = form;
      app = std::make_unique<TAppQXCockpit>(
          chrome, loop, environment, [] { QuitDesktopSession(kCloseDelayMs); }, options);
      chrome->SetCallHandler(
          [&app](const std::string& name, const std::string& p1, const std::string& p2) {
            if (app) app->HandleJSCallback(name, p1, p2);
          });
      // The secondary window's page talks to the same application.
      form->SetSecondaryCallHandler(
          [&app](const std::string& name, const std::string& p1, const std::string& p2) {
            if (app) app->HandleJSCallback(name, p1, p2);
          });
      form->ApplyLayout(RecordToJson(app->GetConfig()));
      TTrayActions tray;
      tray.version = QX_VERSION;
      tray.changeOrientation = [&app](const std::string& orientation) {
        return app && app->ChangeOrientation(orientation);
      };
      tray.config = [&app] { return app ? RecordToJson(app->GetConfig()) : JsonValue::object(); };
      tray.exportSupportPackage = [&app] {
        if (app) app->HandleJSCallback("PackageForDebugging", "", "");
      };
      tray.exit = [] { QuitDesktopSession(kCloseDelayMs); };
      form->ShowTray(std::move(tray), environment.cockpitFolder);
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: " << e.what() << std::endl;
      exitCode = kExitStartFailed;
    }
    if (exitCode == kExitOk) {
      form->Show(ServePageFolder(environment.cockpitFolder + "ui"));
      RunDesktopSession();
      std::cerr << "qxcockpit: closing" << std::endl;
    }
    // The application goes first (its tasks stop, its timers go; it reads the window's
    // position), then the window and the page.
    chrome->SetCallHandler(nullptr);
    form->SetSecondaryCallHandler(nullptr);
    app.reset();
  }
  loop->Shutdown();
  form.reset();
  chrome.reset();
  return exitCode;
}

}  // namespace qx
