#include "desktop_program.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <iostream>
#include <memory>

#include "app/app_qxcockpit.h"
#include "headless_program.h"
#include "host/chrome.h"
#include "host/desktop_window.h"
#include "host/reactivation.h"
#include "program_setup.h"
#include "records/record.h"
#include "tasks/main_loop.h"
#include "tasks/platform_paths.h"

namespace qx {

namespace {

constexpr guint kCloseDelayMs = 500;  // the page call asking to close returns first

gboolean QuitOnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

gboolean QuitOnce(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool OpenDesktopDisplay() {
  // Docking uses X11 window properties.
  gdk_set_allowed_backends("x11");
  // The name and icon that window managers, task bars and the tray show; the window class
  // ("qxcockpit") matches the desktop entry's StartupWMClass.
  g_set_prgname("qxcockpit");
  if (!gtk_init_check(nullptr, nullptr) || gdk_display_get_default() == nullptr) return false;
  g_set_application_name("QXCockpit");
  gtk_window_set_default_icon_name("qxcockpit");
  return true;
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

  const guint sigint = g_unix_signal_add(SIGINT, &QuitOnSignal, nullptr);
  const guint sigterm = g_unix_signal_add(SIGTERM, &QuitOnSignal, nullptr);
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
          chrome, loop, environment, [] { g_timeout_add(kCloseDelayMs, &QuitOnce, nullptr); },
          options);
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
      tray.exit = [] { g_timeout_add(kCloseDelayMs, &QuitOnce, nullptr); };
      form->ShowTray(std::move(tray), environment.cockpitFolder);
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: " << e.what() << std::endl;
      exitCode = kExitStartFailed;
    }
    if (exitCode == kExitOk) {
      const std::string page = environment.cockpitFolder + "ui/index.html";
      char* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
      form->Show(uri ? uri : "");
      g_free(uri);
      gtk_main();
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
  g_source_remove(sigint);
  g_source_remove(sigterm);
  return exitCode;
}

}  // namespace qx
