#pragma once
// The application base: where the cockpit's things are, the page bridge, the window (when there
// is one), message boxes, and the page-call dispatcher with the operations every application of
// this kind offers (pickers, window list, store logging, the server version).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/window_host.h"
#include "couchdb/couchdb.h"
#include "page/browser.h"
#include "runtime/main_loop.h"
#include "runtime/serial_work.h"

namespace qx {

struct TCockpitEnvironment {
  std::string cockpitFolder;    // with trailing "/" ($XDG_DATA_HOME/Varde/OstrelCockpit/)
  std::string documentsFolder;  // no trailing "/" (language files: Varde/lang/<language>.json)
  bool headless = false;        // no window: message boxes go to stderr and to the page
};

// The prefix of every failed page call's message box.
inline constexpr const char* kErrorCallingServerFunction = "Error calling server function: ";

class TApp {
 public:
  TApp(std::shared_ptr<IBrowser> browser, std::shared_ptr<IMainLoop> loop,
       TCockpitEnvironment environment, std::function<void()> requestClose,
       std::shared_ptr<IWindowHost> windowHost);
  virtual ~TApp();
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  // Main thread: a page call. The operation is found by its exact name; with p1 empty it gets
  // no parameters, with p2 non-empty both, otherwise p1 alone. Any failure (unknown name,
  // malformed parameters, an error the operation does not handle itself) shows the message box
  // "Error calling server function: " + name; nothing is raised to the caller.
  void HandleJSCallback(const std::string& name, const std::string& p1, const std::string& p2);

  // A modal message box; headless: stderr and the page event "MessageBox" with the text.
  void ShowMessage(const std::string& text);

  virtual void InitialLoad();
  // The server's "version", or "N/A" on any error (native callers only).
  std::string GetCouchVersion();

  const TCockpitEnvironment& Environment() const { return environment_; }
  std::string LogFolder() const { return environment_.cockpitFolder + "log"; }

 protected:
  // A page-callable operation: receives (p1, p2) with missing parameters as empty texts.
  using TOperation = std::function<void(const std::string&, const std::string&)>;
  void RegisterOperation(const std::string& name, TOperation operation);

  virtual void CloseApplication();
  // Before each page call: what the application holds back for a while is settled first, so
  // that the call sees the job as stored.
  virtual void SettleBeforePageCall() {}
  void FolderBrowserDialogVarde(const std::string& elementId);
  void FileDialogVarde(const std::string& jsonConfig);
  void GetAllWindows();

  // The secondary window's page (nothing without a window).
  // To the secondary window, which also gets what the main page gets.
  void CommitToSecondary(const std::string& commitName, const JsonValue& payload);
  // What only the secondary window's views use (alias document, window list, pickers' answers,
  // the alias test). Without a window every page is served by the one bridge, so these go there.
  void CommitToSecondaryOnly(const std::string& commitName, const JsonValue& payload);
  void DispatchToSecondary(const std::string& actionName, JsonValue payload);

  std::shared_ptr<IBrowser> FBrowser;
  std::shared_ptr<IMainLoop> FLoop;
  // Page calls, scan reports, commands and handler restarts run through it, so that none of them
  // runs inside another (from the nested loop of a modal box); what waits runs from the main loop
  // itself, never inside the frame of the task or handler whose message started the running work
  // (that work may replace the task).
  TSerialWork serialWork_;
  std::shared_ptr<IWindowHost> FWindowHost;
  std::shared_ptr<ICouchDB> FCouch;
  TCockpitEnvironment environment_;
  std::function<void()> requestClose_;

 private:
  void DispatchPageCall(const std::string& name, const std::string& p1, const std::string& p2);

  std::map<std::string, TOperation> operations_;
};

}  // namespace qx
