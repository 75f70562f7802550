#pragma once
// TChrome: the cockpit's page in a WebKitGTK 4.1 web view (the desktop bridge).
//
// Page -> native: a user script injected at document start in the top frame defines
// kestro.callback(name, p1, p2), which posts [name, p1, p2] to the script message handler
// "kestro"; the calls reach the handler set with SetCallHandler on the GTK main thread, one at a
// time in arrival order (a missing argument is an empty text, a non-text one its JSON text).
// Native -> page: window.postMessage("<escaped JSON>", "*") run with
// webkit_web_view_evaluate_javascript; messages and console lines wait until the page has
// finished loading. Console lines go into the page console with console.warn; the page's console
// messages go to the console log while it is on.
//
// All operations on the GTK main thread except ConsoleLog (any thread).

#include <cstdint>
#include <memory>
#include <string>

#include "page/browser.h"
#include "runtime/main_loop.h"

typedef struct _GtkWidget GtkWidget;

namespace qx {

// `text` as the body of a double-quoted script string literal: backslash, double quote, control
// characters, U+2028 and U+2029 escaped; everything else (non-BMP characters too) kept as UTF-8.
std::string EscapeScriptString(const std::string& text);

// True when an authentication request for `host`:`port` is for the database server at
// `couchRootURL` (same host, case-insensitive; same port, the scheme's default when the URL has
// none). Only such requests get the database account.
bool IsDatabaseServer(const std::string& couchRootURL, const std::string& host, std::uint32_t port);
// The document a URL names: the URL without its query and fragment, unescaped.
std::string DocumentOf(const std::string& url);

// The user script: kestro.callback and the page-console forwarding.
const char* BridgeUserScript();

class TChrome final : public TBrowserBase {
 public:
  explicit TChrome(std::shared_ptr<IMainLoop> loop);
  ~TChrome() override;
  TChrome(const TChrome&) = delete;
  TChrome& operator=(const TChrome&) = delete;

  // Replaces the web view with a new one added to `host` (a GtkContainer), filling it.
  void Render(GtkWidget* host);
  // The web view (null before Render).
  GtkWidget* WebView() const;
  // True once the page in the web view has finished loading.
  bool PageLoaded() const;

  void OpenURL(const std::string& url) override;
  void ShowDevTools() override;

 protected:
  void PostMessageText(const std::string& jsonText) override;
  bool ConsoleReady() const override;
  void WriteConsoleLine(const std::string& text) override;

 private:
  struct TImpl;
  friend struct TImpl;
  std::shared_ptr<TImpl> impl_;
};

}  // namespace qx
