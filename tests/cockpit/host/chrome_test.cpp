// TChrome in a real WebKitGTK web view (run under Xvfb): page calls, posted messages read back
// through a page-side call, console lines queued before the page loaded, the cockpit page's
// first call.
#include "host/chrome.h"
#include "host/page_scheme.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace qx {
namespace {

struct TCall {
  std::string name, p1, p2;
};

// Runs the GTK main loop until `done` or a generous deadline (a failure, not a speed check).
bool RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class ChromeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    folder_ =
        std::filesystem::temp_directory_path() / ("qx-chrome-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    loop_ = NewGlibMainLoop();
    chrome_ = std::make_shared<TChrome>(loop_);
    chrome_->SetCallHandler(
        [this](const std::string& n, const std::string& a, const std::string& b) {
          calls_.push_back({n, a, b});
        });
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 300, 400);
  }

  void TearDown() override {
    chrome_.reset();
    if (window_) gtk_widget_destroy(window_);
    if (loop_) loop_->Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::string WriteEchoPage() {
    const auto page = folder_ / "echo.html";
    std::ofstream(page) << R"(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
var originalWarn = console.warn;
console.warn = function (t) { kestro.callback("Console", t); return originalWarn.apply(console, arguments); };
window.addEventListener("message", function (e) {
  if (e.source === window) kestro.callback("Echo", e.data);
});
kestro.callback("Loaded");
kestro.callback("Args", 42, {a: 1});
kestro.callback("Null", null, undefined);
</script></body></html>)";
    return "file://" + page.string();
  }

  std::vector<TCall> Named(const std::string& name) const {
    std::vector<TCall> found;
    for (const auto& call : calls_)
      if (call.name == name) found.push_back(call);
    return found;
  }

  std::string Dump() const {
    std::string text;
    for (const auto& call : calls_)
      text += call.name + "(" + call.p1 + ", " + call.p2 + ")\n";
    return text;
  }

  std::filesystem::path folder_;
  std::shared_ptr<IMainLoop> loop_;
  std::shared_ptr<TChrome> chrome_;
  GtkWidget* window_ = nullptr;
  std::vector<TCall> calls_;
};

TEST(EscapeScriptString, EscapesWhatBreaksAStringLiteral) {
  EXPECT_EQ(EscapeScriptString("a\"b\\c"), "a\\\"b\\\\c");
  EXPECT_EQ(EscapeScriptString("x\ny\r\t\x01"), "x\\u000ay\\u000d\\u0009\\u0001");
  EXPECT_EQ(EscapeScriptString("\xe2\x80\xa8|\xe2\x80\xa9"), "\\u2028|\\u2029");
  EXPECT_EQ(EscapeScriptString("\xf0\x9f\x98\x80 \xc3\xa9"), "\xf0\x9f\x98\x80 \xc3\xa9");
}

TEST(IsDatabaseServer, OnlyTheConfiguredHostAndPort) {
  EXPECT_TRUE(IsDatabaseServer("http://127.0.0.1:5984/", "127.0.0.1", 5984));
  EXPECT_TRUE(IsDatabaseServer("http://Couch.Example:5984/", "couch.example", 5984));
  EXPECT_TRUE(IsDatabaseServer("https://couch.example/", "couch.example", 443));
  EXPECT_TRUE(IsDatabaseServer("http://couch.example/", "couch.example", 80));
  EXPECT_FALSE(IsDatabaseServer("http://127.0.0.1:5984/", "127.0.0.1", 5985));
  EXPECT_FALSE(IsDatabaseServer("http://127.0.0.1:5984/", "evil.example", 5984));
  EXPECT_FALSE(IsDatabaseServer("http://127.0.0.1:5984/", "", 5984));
  EXPECT_FALSE(IsDatabaseServer("not a url", "127.0.0.1", 5984));
}

TEST_F(ChromeTest, PageCallsArriveInOrderWithTextArguments) {
  chrome_->OpenURL(WriteEchoPage());
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  ASSERT_TRUE(RunUntil([&] { return !Named("Null").empty(); }));
  ASSERT_GE(calls_.size(), 3u);
  EXPECT_EQ(calls_[0].name, "Loaded");
  EXPECT_EQ(calls_[0].p1, "");
  EXPECT_EQ(calls_[0].p2, "");
  EXPECT_EQ(calls_[1].name, "Args");
  EXPECT_EQ(calls_[1].p1, "42");
  EXPECT_EQ(calls_[1].p2, "{\"a\":1}");
  EXPECT_EQ(calls_[2].name, "Null");
  EXPECT_EQ(calls_[2].p1, "");
  EXPECT_EQ(calls_[2].p2, "");
}

TEST_F(ChromeTest, PostedMessagesArriveExactlyAndInOrder) {
  const std::string tricky =
      "quote \" backslash \\ \\\" line\nsep \xe2\x80\xa8 para \xe2\x80\xa9 smile "
      "\xf0\x9f\x98\x80 ctrl \x01 </script>";
  // Posted before the page exists: waits for the page.
  chrome_->CommitState("test/Early", "first");
  chrome_->OpenURL(WriteEchoPage());
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  ASSERT_TRUE(RunUntil([&] { return chrome_->PageLoaded(); }));
  chrome_->CommitState("test/Tricky", tricky);
  JsonValue action = JsonValue::object();
  action["n"] = 7;
  chrome_->DispatchAction("test/Act", action);
  ASSERT_TRUE(RunUntil([&] { return Named("Echo").size() >= 3; })) << Dump();
  const auto echoes = Named("Echo");
  const JsonValue early = ParseJson(echoes[0].p1);
  EXPECT_EQ(early["_commit"].get<std::string>(), "test/Early");
  const JsonValue message = ParseJson(echoes[1].p1);
  EXPECT_EQ(message["_commit"].get<std::string>(), "test/Tricky");
  EXPECT_EQ(message["_value"].get<std::string>(), tricky);
  EXPECT_EQ(echoes[2].p1, "{\"n\":7,\"_action\":\"test/Act\"}");
}

TEST_F(ChromeTest, ConsoleLinesQueuedBeforeLoadAppearAfterItInOrder) {
  chrome_->ConsoleLog("line 1 \"quoted\"");
  chrome_->ConsoleLog("line 2 \\ \xe2\x80\xa8");
  chrome_->OpenURL(WriteEchoPage());
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  ASSERT_TRUE(RunUntil([&] { return chrome_->PageLoaded(); }));
  std::thread worker([this] { chrome_->ConsoleLog("line 3 from a worker"); });
  worker.join();
  ASSERT_TRUE(RunUntil([&] { return Named("Console").size() >= 3; }));
  const auto lines = Named("Console");
  EXPECT_EQ(lines[0].p1, "line 1 \"quoted\"");
  EXPECT_EQ(lines[1].p1, "line 2 \\ \xe2\x80\xa8");
  EXPECT_EQ(lines[2].p1, "line 3 from a worker");
}

// The bridge belongs to the document the cockpit opened: no other document reaches it, whether
// the page navigates, opens a window or frames another document.
TEST_F(ChromeTest, OnlyTheOpenedDocumentIsShownAndReachesTheBridge) {
  const auto other = folder_ / "other.html";
  std::ofstream(other) << R"(<!doctype html><script>
try { kestro.callback("OtherDocument"); } catch (e) {}
try { window.webkit.messageHandlers.kestro.postMessage(["OtherDocument", "", ""]); } catch (e) {}
</script>)";
  const auto page = folder_ / "page.html";
  std::ofstream(page) << R"(<!doctype html><body><script>
var frame = document.createElement("iframe");
frame.src = "other.html";
frame.onload = function () { kestro.callback("FrameSettled"); };
document.body.appendChild(frame);
var data = document.createElement("iframe");
data.src = "data:text/html,<script>window.webkit.messageHandlers.kestro.postMessage(['OtherDocument','',''])<\/script>";
document.body.appendChild(data);
window.open("other.html");
kestro.callback("PageLoaded");
setTimeout(function () {
  kestro.callback("Leaving");
  location.href = "other.html";
  setTimeout(function () { kestro.callback("StillHere"); }, 500);
}, 300);
</script></body>)";
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  chrome_->OpenURL("file://" + page.string() + "?x=1#/qxcockpit/home");
  ASSERT_TRUE(RunUntil([&] { return !Named("StillHere").empty(); })) << Dump();
  EXPECT_EQ(Named("PageLoaded").size(), 1u);
  EXPECT_TRUE(Named("OtherDocument").empty()) << Dump();
  EXPECT_EQ(DocumentOf("file:///a%20b/ui/index.html?token=1#/x"), "file:///a b/ui/index.html");
}

TEST_F(ChromeTest, CockpitPageCallsInitialLoad) {
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  chrome_->OpenURL(ServePageFolder(QX_SOURCE_UI_DIR) + "#/qxcockpit/home");
  ASSERT_TRUE(RunUntil([&] { return !Named("InitialLoad").empty(); }));
}

// The page's folder served under the page's own scheme, and nothing beside it: a script from a
// file: URL or from outside the folder does not run, and no file: URL can be read.
TEST_F(ChromeTest, ThePageRunsOnlyScriptsOfItsOwnFolder) {
  const auto outside = folder_ / "outside.js";
  std::ofstream(outside) << R"(kestro.callback("OutsideScriptRan");)";
  const auto page = folder_ / "ui";
  std::filesystem::create_directories(page / "js");
  std::ofstream(page / "js" / "own.js") << R"(kestro.callback("OwnScriptRan");)";
  std::filesystem::create_symlink(outside, page / "js" / "linked.js");
  // The cockpit page's own policy.
  std::ifstream cockpitPage(std::filesystem::path(QX_SOURCE_UI_DIR) / "index.html");
  std::string policy;
  for (std::string line; std::getline(cockpitPage, line);)
    if (line.find("Content-Security-Policy") != std::string::npos) policy = line;
  ASSERT_FALSE(policy.empty());
  std::ofstream(page / "index.html")
      << R"(<!doctype html><html><head><meta charset="utf-8">)" << policy << R"(
<script src="js/own.js"></script>
<script src="file://)"
      << outside.string() << R"("></script>
<script src="../outside.js"></script>
<script src="js/linked.js"></script>
<script src="js/..%2F..%2Foutside.js"></script>
<script src="js/settle.js"></script>
</head><body></body></html>)";
  std::ofstream(page / "js" / "settle.js") << R"(
fetch("file:///etc/hostname").then(function (r) { return r.text(); })
  .then(function () { kestro.callback("FileRead"); }, function () {})
  .finally(function () { kestro.callback("Settled"); });)";
  chrome_->Render(window_);
  gtk_widget_show_all(window_);
  chrome_->OpenURL(ServePageFolder(page) + "#/qxcockpit/home");
  ASSERT_TRUE(RunUntil([&] { return !Named("Settled").empty(); })) << Dump();
  EXPECT_EQ(Named("OwnScriptRan").size(), 1u) << Dump();
  EXPECT_TRUE(Named("OutsideScriptRan").empty()) << Dump();
  EXPECT_TRUE(Named("FileRead").empty()) << Dump();
}

TEST(PageFile, OnlyRegularFilesInsideTheFolder) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("qx-page-file-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "ui" / "js");
  std::ofstream(folder / "ui" / "index.html") << "page";
  std::ofstream(folder / "ui" / "js" / "main.js") << "js";
  std::ofstream(folder / "secret") << "secret";
  std::filesystem::create_symlink(folder / "secret", folder / "ui" / "js" / "link.js");
  const auto ui = folder / "ui";
  struct TCase {
    const char* path;
    bool served;
  };
  for (const TCase& c :
       {TCase{"/index.html", true}, TCase{"/js/main.js", true}, TCase{"/js/../index.html", false},
        TCase{"/../secret", false}, TCase{"/js/link.js", false}, TCase{"/js", false},
        TCase{"", false}, TCase{"/missing.js", false}})
    EXPECT_EQ(PageFile(ui, c.path).has_value(), c.served) << c.path;
  EXPECT_STREQ(PageMediaType("a/main.js"), "text/javascript");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qx
