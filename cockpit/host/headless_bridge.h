#pragma once
// The headless bridge: the cockpit without a window, its page served to a browser on this
// machine. libsoup 3 on 127.0.0.1 only:
//   /ui/...              the files of the page folder (GET, HEAD)
//   /bridge              the WebSocket: page -> native one text frame {"name","p1","p2"} per
//                        call; native -> page one text frame per message, to every page
//   /support-package     a support package built for this request, as an attachment
//                        (application/zip); GET builds one, HEAD only answers the headers
//   /download?what=W&id=I a file the program makes on request (a measurement's CGATS text, a
//                        job's zip of them), as an attachment named by the program; HEAD only
//                        answers the headers. 404 without a source, 400 for a missing or
//                        malformed what or id and for one the source refuses, 500 with the
//                        reason when making it fails
// A random token guards everything: a request carries it as the query parameter "token" or as
// the cookie "qx_token" (set, HttpOnly and SameSite=Strict, on every response to a request that
// carried it in the query); anything else is answered 403 and nothing is served. The WebSocket
// is also refused unless its Origin is the page's own (http://127.0.0.1:<port>).
//
// The server runs on a thread of its own: the page is served and its socket answered while the
// main thread is busy (a database server that does not answer); page calls and the pages' console
// frames reach the main thread in arrival order.
//
// Console lines go to every connected page as the event "ConsoleLog" (value: the line), to
// stderr, and, while logging is on, into the console log. A page may send {"console": text}
// frames: its own console messages, written into the console log. Message boxes go to stderr
// and to every page as the event "MessageBox".

#include <functional>
#include <memory>
#include <string>

#include "page/browser.h"
#include "runtime/main_loop.h"

namespace qx {

class THeadlessBridge final : public TBrowserBase {
 public:
  // All members are called on the main thread (the thread running `loop`'s GLib context),
  // except ConsoleLog, which any thread may call. Page calls are delivered on that thread.
  explicit THeadlessBridge(std::shared_ptr<IMainLoop> loop);
  ~THeadlessBridge() override;
  THeadlessBridge(const THeadlessBridge&) = delete;
  THeadlessBridge& operator=(const THeadlessBridge&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port) and serves `uiFolder`. Raises
  // std::runtime_error with a one-line message when it cannot listen.
  void Start(const std::string& uiFolder, int port = 0);
  // Closes every page connection and the listener. Page calls not yet delivered are dropped.
  void Stop();

  int Port() const;
  const std::string& Token() const;
  // http://127.0.0.1:<port>/ui/index.html?token=<token>#/<route>
  std::string PageAddress(const std::string& route = "qxcockpit/home") const;
  std::size_t ConnectionCount() const;

  // Where /support-package takes its zip from: called on the main thread, in the order the
  // requests came, with `done` to call (on the main thread, once) with the zip's bytes, or with
  // an error text. Without a source the route answers 404.
  using TPackageDone = std::function<void(std::string zip, std::string error)>;
  using TPackageSource = std::function<void(TPackageDone done)>;
  void SetSupportPackageSource(TPackageSource source);

  // Where /download takes its files from: called on the main thread, in the order the requests
  // came, with the request's `what` and `id` (their form checked: a lower-case word, printable
  // ASCII). It returns "" when it takes the request and then calls `done` once (on the main
  // thread) with the file's bytes, name and content type, or with an error text (500); any other
  // text refuses the request (400, with that text): a `what` it does not make, an id that is
  // none. Which `what` there are is the program's to say, not the bridge's. Without a source the
  // route answers 404.
  using TDownloadDone = std::function<void(std::string bytes, std::string fileName,
                                           std::string contentType, std::string error)>;
  using TDownloadSource = std::function<std::string(const std::string& what, const std::string& id,
                                                    TDownloadDone done)>;
  void SetDownloadSource(TDownloadSource source);

  // The message box of the desktop: stderr and the event "MessageBox" to every page.
  void ShowMessageBox(const std::string& text);

  // Headless: no window to load it in; the address is printed on stdout.
  void OpenURL(const std::string& url) override;
  void ShowDevTools() override {}

 protected:
  void PostMessageText(const std::string& jsonText) override;
  bool ConsoleReady() const override;
  void WriteConsoleLine(const std::string& text) override;

 private:
  struct TImpl;
  void HandleFrame(const std::string& text);

  std::shared_ptr<TImpl> impl_;
};

}  // namespace qx
