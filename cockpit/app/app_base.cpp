/*
 * Implements the application base. The constructor registers the page operations shared by every
 * application. HandleJSCallback queues each page call on the serial work, where
 * SettleBeforePageCall runs first and DispatchPageCall then finds the operation by exact name and
 * passes the parameters that are non-empty. Message boxes go to the window when there is one and
 * the cockpit is not headless; otherwise they go to stderr and to the page. Picker answers and the
 * window list go to the secondary window, or to the one bridge when there is no window.
 */
#include "app/app_base.h"
#include "page/page_protocol.h"

#include <iostream>
#include <stdexcept>

namespace qx {

// serialWork_ is built from the member FLoop, not the moved-from parameter; this works because
// FLoop is declared before serialWork_ in the header. Reordering those members would hand the
// serial work an empty loop.
TApp::TApp(std::shared_ptr<IBrowser> browser, std::shared_ptr<IMainLoop> loop,
           TCockpitEnvironment environment, std::function<void()> requestClose,
           std::shared_ptr<IWindowHost> windowHost)
    : FBrowser(std::move(browser)),
      FLoop(std::move(loop)),
      serialWork_(FLoop),
      FWindowHost(std::move(windowHost)),
      FCouch(NewCouchDB()),
      environment_(std::move(environment)),
      requestClose_(std::move(requestClose)) {
  RegisterOperation(page::kOpInitialLoad,
                    [this](const std::string&, const std::string&) { InitialLoad(); });
  RegisterOperation(page::kOpCloseApplication,
                    [this](const std::string&, const std::string&) { CloseApplication(); });
  RegisterOperation(
      page::kOpFolderBrowserDialogVarde,
      [this](const std::string& p1, const std::string&) { FolderBrowserDialogVarde(p1); });
  RegisterOperation(page::kOpFileDialogVarde,
                    [this](const std::string& p1, const std::string&) { FileDialogVarde(p1); });
  RegisterOperation(page::kOpGetAllWindows,
                    [this](const std::string&, const std::string&) { GetAllWindows(); });
  // The page may report its store traffic; nothing is done with it.
  RegisterOperation(page::kOpLogStoreCommit, [](const std::string&, const std::string&) {});
  RegisterOperation(page::kOpLogStoreAction, [](const std::string&, const std::string&) {});
}

TApp::~TApp() = default;

void TApp::RegisterOperation(const std::string& name, TOperation operation) {
  // A later registration under the same name replaces the earlier one, so a derived class can
  // override a base operation by registering after this constructor.
  operations_[name] = std::move(operation);
}

void TApp::HandleJSCallback(const std::string& name, const std::string& p1, const std::string& p2) {
  // The name and parameters are captured by value because the call runs later, from the serial
  // work; only this is captured by reference.
  serialWork_.Run([this, name, p1, p2] {
    SettleBeforePageCall();
    DispatchPageCall(name, p1, p2);
  });
}

void TApp::DispatchPageCall(const std::string& name, const std::string& p1, const std::string& p2) {
  try {
    auto found = operations_.find(name);
    if (found == operations_.end()) throw std::runtime_error("unknown operation " + name);
    // With p1 empty, any p2 is dropped: ("", "b") reaches the operation as ("", ""), ("a", "b") as
    // ("a", "b") and ("a", "") as ("a", "").
    if (p1.empty())
      found->second(std::string(), std::string());
    else if (!p2.empty())
      found->second(p1, p2);
    else
      found->second(p1, std::string());
  } catch (const std::exception&) {
    // The message names only the operation; the exception's own text is not shown.
    ShowMessage(kErrorCallingServerFunction + name);
  }
}

void TApp::ShowMessage(const std::string& text) {
  // A headless cockpit with a window host still reports to stderr and the page rather than showing
  // a modal box.
  if (FWindowHost && !environment_.headless) {
    FWindowHost->ShowMessage(text);
    return;
  }
  std::cerr << text << std::endl;
  if (FBrowser) FBrowser->BroadcastEvent(page::kEventMessageBox, text);
}

void TApp::InitialLoad() {
  JsonValue texts = JsonValue::object();
  texts["Job information"] = "Info";
  FBrowser->CommitState(page::kCommitSetTexts, texts);
}

std::string TApp::GetCouchVersion() {
  try {
    // An empty database name asks for the server's root information, which carries its "version".
    JsonValue root = FCouch->GetDatabaseInfo("");
    return GetText(root, "version", "N/A");
  } catch (const std::exception&) {
    return "N/A";
  }
}

void TApp::CloseApplication() {
  if (requestClose_) requestClose_();
}

void TApp::FolderBrowserDialogVarde(const std::string& elementId) {
  try {
    // A missing window host is reported through the catch below as a message box, not as a failed
    // page call.
    if (!FWindowHost) throw std::runtime_error("no folder picker is available without a window");
    auto folder = FWindowHost->PickFolder();
    if (!folder) return;
    JsonValue payload = JsonValue::object();
    payload["field"] = elementId;
    payload["value"] = *folder;
    // The secondary window gets its own copy of the same field and value, sent after the main
    // page's.
    JsonValue secondary = payload;
    FBrowser->DispatchAction(page::kActionFolderBrowseSuccess, payload);
    DispatchToSecondary(page::kActionFolderBrowseSuccess, secondary);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error on folder pick: ") + e.what());
  }
}

void TApp::FileDialogVarde(const std::string& jsonConfig) {
  try {
    JsonValue config = ParseJson(jsonConfig);
    if (!FWindowHost) throw std::runtime_error("no file picker is available without a window");
    auto file = FWindowHost->PickFile(GetText(config, "mask"));
    if (!file) return;
    JsonValue payload = JsonValue::object();
    payload["field"] = GetText(config, "id");
    payload["value"] = *file;
    DispatchToSecondary(page::kActionFolderBrowseSuccess, payload);
  } catch (const std::exception& e) {
    ShowMessage(std::string("Error on file pick: ") + e.what());
  }
}

void TApp::GetAllWindows() {
  JsonValue list = JsonValue::array();
  if (FWindowHost) {
    // Untitled windows are left out, and each title is cut to at most 255 characters.
    for (const std::string& title : FWindowHost->WindowTitles())
      if (!title.empty()) list.push_back(title.substr(0, 255));
  }
  JsonValue payload = JsonValue::object();
  payload["list"] = std::move(list);
  CommitToSecondaryOnly(page::kCommitSetAllWindows, payload);
}

// This does nothing without a window, whereas CommitToSecondaryOnly below then falls back to the
// bridge.
void TApp::CommitToSecondary(const std::string& commitName, const JsonValue& payload) {
  if (FWindowHost) FWindowHost->CommitToSecondary(commitName, payload);
}

void TApp::CommitToSecondaryOnly(const std::string& commitName, const JsonValue& payload) {
  if (FWindowHost)
    FWindowHost->CommitToSecondary(commitName, payload);
  else if (FBrowser)
    FBrowser->CommitState(commitName, payload);
}

void TApp::DispatchToSecondary(const std::string& actionName, JsonValue payload) {
  if (FWindowHost)
    FWindowHost->DispatchToSecondary(actionName, payload);
  else if (FBrowser)
    FBrowser->DispatchAction(actionName, payload);
}

}  // namespace qx
