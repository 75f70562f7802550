/*
 * Runs the overview as a headless program. It reads its settings from the environment, checks the
 * central server once, then serves the overview page and runs the GLib main loop until SIGINT or
 * SIGTERM. Each startup error is printed and ends the program with kExitStartFailed before the
 * loop runs. Teardown keeps an order: the page-call handler is cleared and the overview destroyed,
 * stopping its followers, before the loop is shut down and the bridge stopped.
 */
#include "overview_program.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "central/central_names.h"
#include "central/central_url.h"
#include "couchdb/couch_settings.h"
#include "couchdb/couchdb.h"
#include "couchdb/plain_http.h"
#include "headless_program.h"
#include "host/headless_bridge.h"
#include "install/page_address_file.h"
#include "install/service_notify.h"
#include "overview/shop_overview.h"
#include "program_setup.h"
#include "runtime/main_loop.h"
#include "served_page.h"
#include "text/text_files.h"

namespace qx {

namespace {

constexpr std::chrono::seconds kDefaultStaleAfter{300};

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable reads as empty, the same as one set to empty.
  return value ? value : "";
}

// The central URL checked as the setup checks it (central_url.h), split into the root the
// client uses and the origin the page shows.
struct TCentralAddress {
  std::string root;
  std::string origin;
};

TCentralAddress CentralAddress(const std::string& url) {
  CheckCentralURL(url, PlainHttpAllowed(), "QXCOCKPIT_CENTRAL_URL");
  // The client's root always ends in a slash, added when the URL lacks one; the origin is taken
  // from the URL as given.
  return {url.ends_with('/') ? url : url + "/", UrlOrigin(url)};
}

std::chrono::seconds StaleAfter() {
  const std::string text = Setting("QXCOCKPIT_OVERVIEW_STALE_AFTER");
  if (text.empty()) return kDefaultStaleAfter;
  long seconds = 0;
  // from_chars must use up the whole text and give a positive value. 300 is taken, while 300s, 0
  // or -5 fall back to the default with a warning.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error == std::errc() && end == text.data() + text.size() && seconds > 0)
    return std::chrono::seconds(seconds);
  std::cerr << "qxcockpit: overview: QXCOCKPIT_OVERVIEW_STALE_AFTER=" << text
            << " is no whole number of seconds above 0; taking " << kDefaultStaleAfter.count()
            << "\n";
  return kDefaultStaleAfter;
}

// The operator's texts: the language of LANG ("de_DE.UTF-8" -> "de") from the operator's
// language folder, else from the page's; nothing for English or an unknown language.
JsonValue OperatorTexts(const std::string& pageFolder) {
  // substr keeps at most two characters, so an unset LANG gives an empty language, which the size
  // check below turns away.
  std::string language = Setting("LANG").substr(0, 2);
  for (const char c : language)
    if (c < 'a' || c > 'z') return JsonValue::object();
  if (language.size() != 2 || language == "en") return JsonValue::object();
  // The operator's folder is tried first. A file there that fails to parse falls through to the
  // page's folder.
  for (const std::string& folder : {DocumentsFolder() + "/Varde/lang", pageFolder + "/lang"}) {
    const std::string file = folder + "/" + language + ".json";
    if (!std::filesystem::is_regular_file(file)) continue;
    try {
      return ParseJson(ReadTextFile(file));
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: overview: " << file << " is not read: " << e.what() << "\n";
    }
  }
  return JsonValue::object();
}

// The server answers and takes the account: the registry is read once. Raises
// std::runtime_error with the line to say; a registry not there yet is no reason not to start
// (the page says so until it is).
void CheckCentralServer(ICouchDB& couch, const std::string& origin, const std::string& user) {
  // A missing registry is let through. A forbidden read, a 401 and a server that does not answer
  // each become a runtime_error with a readable line, and any other HTTP error is rethrown as is.
  try {
    // Only whether the request succeeds matters; the returned info is not used.
    couch.GetDatabaseInfo(kCentralShopDatabase);
  } catch (const ECouchError_NotFound&) {
  } catch (const ECouchError_Forbidden& e) {
    throw std::runtime_error("the central server " + origin + " does not let the account \"" +
                             user + "\" read " + kCentralShopDatabase + ": " + e.what());
  } catch (const EHttpError& e) {
    if (e.Status() != 401) throw;
    throw std::runtime_error("the central server " + origin + " refuses the account " +
                             (user.empty()
                                  ? std::string("(none: QXCOCKPIT_CENTRAL_USER is not set)")
                                  : "\"" + user + "\"") +
                             ": check QXCOCKPIT_CENTRAL_USER and QXCOCKPIT_CENTRAL_PASSWORD");
  } catch (const ECouchError_ServerOff& e) {
    throw std::runtime_error("the central server " + origin + " does not answer: " + e.what());
  }
}

// The desktop's browser on the address (no shell: GLib asks the desktop's default handler).
void OpenInBrowser(const std::string& address) {
  GError* error = nullptr;
  // A failed launch only warns, freeing the GError if one was set, and the page keeps being
  // served.
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
    std::cerr << "qxcockpit: overview: no browser opened the page: "
              << (error ? error->message : "unknown reason") << "\n";
    if (error) g_error_free(error);
  }
}

}  // namespace

int RunOverview(int port, bool open) {
  // Files the program creates from here on are readable and writable by the user alone.
  umask(077);
  const std::string url = Setting("QXCOCKPIT_CENTRAL_URL");
  if (url.empty()) {
    std::cerr << "qxcockpit: overview: no central server: set QXCOCKPIT_CENTRAL_URL (in the "
                 "environment or in ~/.config/qxcockpit/qxcockpit.env)\n";
    return kExitStartFailed;
  }
  TCentralAddress address;
  try {
    address = CentralAddress(url);
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: overview: " << e.what() << "\n";
    return kExitStartFailed;
  }
  const TCentralAccount account = CentralAccountFromEnvironment();
  TCouchSettings settings = CouchSettingsFromEnvironment();
  settings.rootURL = address.root;
  settings.user = account.user;
  settings.password = account.password;
  settings.newUserPassword.clear();
  // Each call makes a new client with the same settings and root.
  const TCouchFactory central = [root = address.root, settings]() -> std::shared_ptr<ICouchDB> {
    return std::make_shared<TCouchDBIndy>(root, settings);
  };
  const std::string pageFolder = InstalledPageFolder();
  try {
    if (pageFolder.empty()) throw std::runtime_error("the page is not installed (no index.html)");
    // A separate client checks the server before anything is served.
    CheckCentralServer(*central(), address.origin, account.user);
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: overview: " << e.what() << "\n";
    return kExitStartFailed;
  }

  // Both signal sources quit this GMainLoop, which ends g_main_loop_run below.
  GMainLoop* mainLoop = g_main_loop_new(nullptr, FALSE);
  const guint sigint = g_unix_signal_add(SIGINT, &QuitMainLoopOnSignal, mainLoop);
  const guint sigterm = g_unix_signal_add(SIGTERM, &QuitMainLoopOnSignal, mainLoop);
  std::shared_ptr<IMainLoop> loop = NewGlibMainLoop();
  auto bridge = std::make_shared<THeadlessBridge>(loop);
  int exitCode = kExitOk;
  {
    std::unique_ptr<TShopOverview> overview;
    try {
      overview = std::make_unique<TShopOverview>(
          loop, bridge, TShopOverviewSettings{central, address.origin, StaleAfter(), [pageFolder] {
                                                return OperatorTexts(pageFolder);
                                              }});
      bridge->SetCallHandler(
          [&overview](const std::string& name, const std::string& p1, const std::string& p2) {
            if (overview) overview->HandlePageCall(name, p1, p2);
          });
      bridge->Start(pageFolder, port);
    } catch (const std::exception& e) {
      std::cerr << "qxcockpit: overview: " << e.what() << std::endl;
      exitCode = kExitStartFailed;
    }
    if (exitCode == kExitOk) {
      const std::string page = bridge->PageAddress("qxcockpit/overview");
      AnnouncePageAddress({"Overview page", kOverviewAddressFile, "overview"}, page);
      if (open) OpenInBrowser(page);
      g_main_loop_run(mainLoop);
      NotifyServiceManager("STOPPING=1");
      std::cerr << "qxcockpit: overview: closing" << std::endl;
      RemovePageAddressFile(page, kOverviewAddressFile);
    }
    // Clearing the handler before destroying the overview keeps page calls from reaching it during
    // destruction.
    bridge->SetCallHandler(nullptr);
    overview.reset();
  }
  // The loop is shut down only after the overview is gone, because its followers post to the loop
  // until they stop.
  loop->Shutdown();
  bridge->Stop();
  bridge.reset();
  g_source_remove(sigint);
  g_source_remove(sigterm);
  g_main_loop_unref(mainLoop);
  return exitCode;
}

}  // namespace qx
