#pragma once
// A bridge without a page, for tests and tools: it records every message, console line and URL,
// and lets the test play the page's calls.

#include <mutex>

#include "page/browser.h"

namespace qx {

class TRecordingBrowser : public TBrowserBase {
 public:
  // `loop`: the main loop of the test or tool, from which page calls that arrive during a call
  // run once it has returned.
  explicit TRecordingBrowser(std::shared_ptr<IMainLoop> loop);

  // The messages posted so far, parsed.
  std::vector<JsonValue> Messages() const;
  std::vector<std::string> ConsoleLines() const;
  std::vector<std::string> OpenedURLs() const;
  void ClearRecords();

  // Whether console lines reach the "page" now (false: they queue).
  void SetConsoleReady(bool ready);
  // Plays a page call (call it on the main thread, as the real bridges deliver them).
  void CallFromPage(const std::string& name, const std::string& p1 = {},
                    const std::string& p2 = {});

  void OpenURL(const std::string& url) override;
  void ShowDevTools() override {}

 protected:
  void PostMessageText(const std::string& jsonText) override;
  bool ConsoleReady() const override;
  void WriteConsoleLine(const std::string& text) override;

 private:
  mutable std::mutex mutex_;
  std::vector<JsonValue> messages_;
  std::vector<std::string> consoleLines_;
  std::vector<std::string> urls_;
  bool consoleReady_ = true;
};

}  // namespace qx
