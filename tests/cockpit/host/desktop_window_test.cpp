// The main window's layout rules, and the window docked or floating on a real X server (run
// under Xvfb): the dock window type, the strut reserving its thickness, the floating size.
#include "host/desktop_window.h"

// gtest before the X11 headers (their None macro).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "x_property.h"

namespace qx {
namespace {

// Every configuration the tests use comes from here, differing only in style, orientation and
// scale. The floating place is 40,30 and transparency 65, which the floating test reads back as
// opacity 0.35.
JsonValue Config(const char* style, const char* orientation, double dpi = 1.0) {
  JsonValue config = JsonValue::object();
  config["style"] = style;
  config["orientation"] = orientation;
  config["dpi_scaling_factor"] = dpi;
  config["floating_left"] = 40;
  config["floating_top"] = 30;
  config["transparency"] = 65;
  config["active_monitor"] = 0;
  return config;
}

// One 1920x1080 monitor whose work area loses a 24-pixel strip at the top, so tests can tell which
// of the two rectangles a coordinate came from.
const std::vector<TRect> kWork = {{0, 24, 1920, 1056}};
const std::vector<TRect> kScreen = {{0, 0, 1920, 1080}};

// At scale 1.5 the 110-pixel thickness becomes 165. The bar is right-aligned on the screen, but
// its top and height follow the work area (24 and 1056), not the screen's 0 and 1080.
TEST(ComputeLayout, DockedRightSpansTheWorkAreaHeight) {
  const TLayout layout = ComputeLayout(Config("appbar", "vertical", 1.5), kWork, kScreen);
  EXPECT_EQ(layout.edge, TAppBarEdge::Right);
  EXPECT_EQ(layout.rect.width, 165);
  EXPECT_EQ(layout.rect.x, 1920 - 165);
  EXPECT_EQ(layout.rect.y, 24);
  EXPECT_EQ(layout.rect.height, 1056);
  EXPECT_DOUBLE_EQ(layout.opacity, 1.0);
}

// The work area also ends at 1080, so the expected y of 970 holds whichever of the two bounds the
// layout uses.
TEST(ComputeLayout, DockedBottomSpansTheWorkAreaWidth) {
  const TLayout layout = ComputeLayout(Config("appbar", "horizontal"), kWork, kScreen);
  EXPECT_EQ(layout.edge, TAppBarEdge::Bottom);
  EXPECT_EQ(layout.rect.height, 110);
  EXPECT_EQ(layout.rect.y, 1080 - 110);
  EXPECT_EQ(layout.rect.x, 0);
  EXPECT_EQ(layout.rect.width, 1920);
}

// One layout variable is reused. The second call shows that orientation swaps the floating
// extents: 1000x110 horizontal, 110x750 vertical.
TEST(ComputeLayout, FloatingSizesPositionAndTransparency) {
  TLayout layout = ComputeLayout(Config("floating", "horizontal"), kWork, kScreen);
  EXPECT_EQ(layout.edge, TAppBarEdge::Float);
  EXPECT_EQ(layout.rect.x, 40);
  EXPECT_EQ(layout.rect.y, 30);
  EXPECT_EQ(layout.rect.width, 1000);
  EXPECT_EQ(layout.rect.height, 110);
  EXPECT_NEAR(layout.opacity, 0.35, 1e-9);
  layout = ComputeLayout(Config("floating", "vertical"), kWork, kScreen);
  EXPECT_EQ(layout.rect.width, 110);
  EXPECT_EQ(layout.rect.height, 750);
}

// Passing the same list as work area and screen makes each rectangle a whole monitor. Monitor 3
// does not exist, so monitor 0 is used and the bar ends at its right edge: 1280 - 110 = 1170.
// Monitor 1 gives 1280 + 1920 - 110 = 3090.
TEST(ComputeLayout, AMissingDisplayFallsBackToDisplayZero) {
  JsonValue config = Config("appbar", "vertical");
  config["active_monitor"] = 3;
  const std::vector<TRect> work = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  const TLayout layout = ComputeLayout(config, work, work);
  EXPECT_EQ(layout.monitor, 0u);
  EXPECT_EQ(layout.rect.x, 1280 - 110);
  config["active_monitor"] = 1;
  EXPECT_EQ(ComputeLayout(config, work, work).rect.x, 1280 + 1920 - 110);
}

// Drains all pending main-loop work 50 times with 10 ms pauses, at least half a second. This lets
// X round trips and deferred callbacks land before properties are read.
void Settle() {
  for (int i = 0; i < 50; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  // Only the X11 backend is allowed, because the tests read window properties through Xlib.
  // Without a display the test is skipped rather than failed.
  void SetUp() override {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    loop_ = NewGlibMainLoop();
    chrome_ = std::make_shared<TChrome>(loop_);
    form_ = std::make_unique<TChromiumHostForm>(chrome_);
  }
  // Releases objects in reverse order of creation: the form first, then the TChrome it was built
  // on. The loop is shut down last.
  void TearDown() override {
    form_.reset();
    chrome_.reset();
    if (loop_) loop_->Shutdown();
  }
  // The raw Xlib connection behind GDK's default display, so property reads see the same server
  // GTK talks to.
  Display* XDisplay() const { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

  std::shared_ptr<IMainLoop> loop_;
  std::shared_ptr<TChrome> chrome_;
  std::unique_ptr<TChromiumHostForm> form_;
};

// Docked vertical means a dock-type window whose partial strut reserves 110 pixels at the right.
// The four edge values come first in that property, ordered left, right, top, bottom.
TEST_F(DesktopWindowTest, DocksRightAsADockWindowWithAStrut) {
  form_->ApplyLayout(Config("appbar", "vertical"));
  form_->Show("about:blank");
  Settle();
  const ::Window xid = form_->XWindow();
  ASSERT_NE(xid, 0u);
  const auto type = test::XWindowProperty(XDisplay(), xid, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  ASSERT_FALSE(type.empty());
  EXPECT_EQ(static_cast<Atom>(type[0]), XInternAtom(XDisplay(), "_NET_WM_WINDOW_TYPE_DOCK", False));
  const auto strut = test::XWindowProperty(XDisplay(), xid, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
  ASSERT_EQ(strut.size(), 12u);
  EXPECT_EQ(strut[1], 110);  // right
  // The left, top and bottom reservations must all be zero, not just the right one set.
  EXPECT_EQ(strut[0] + strut[2] + strut[3], 0);
  // The X screen width is read here rather than assumed, so the check holds at any server size.
  const int screenWidth = WidthOfScreen(DefaultScreenOfDisplay(XDisplay()));
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(GTK_WINDOW(form_->Window()), &width, &height);
  gtk_window_get_position(GTK_WINDOW(form_->Window()), &x, &y);
  EXPECT_EQ(width, 110);
  EXPECT_EQ(x, screenWidth - 110);
}

// The same window is reused across the switch. Floating removes the strut property entirely rather
// than zeroing it, and drops the dock type.
TEST_F(DesktopWindowTest, DocksBottomThenFloatsWithoutAStrut) {
  form_->ApplyLayout(Config("appbar", "horizontal"));
  form_->Show("about:blank");
  Settle();
  const ::Window xid = form_->XWindow();
  ASSERT_NE(xid, 0u);
  auto strut = test::XWindowProperty(XDisplay(), xid, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
  ASSERT_EQ(strut.size(), 12u);
  EXPECT_EQ(strut[3], 110);  // bottom
  form_->ApplyLayout(Config("floating", "vertical"));
  Settle();
  // The X window id is fetched again instead of reusing xid, so the check holds even if the switch
  // gave the form a new X window.
  strut = test::XWindowProperty(XDisplay(), form_->XWindow(), "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
  EXPECT_TRUE(strut.empty());
  const auto type =
      test::XWindowProperty(XDisplay(), form_->XWindow(), "_NET_WM_WINDOW_TYPE", XA_ATOM);
  ASSERT_FALSE(type.empty());
  EXPECT_NE(static_cast<Atom>(type[0]), XInternAtom(XDisplay(), "_NET_WM_WINDOW_TYPE_DOCK", False));
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(form_->Window()), &width, &height);
  EXPECT_EQ(width, 110);
  EXPECT_EQ(height, 750);
  // WindowLeft and WindowTop report the floating_left and floating_top values from Config.
  EXPECT_EQ(form_->WindowLeft(), 40);
  EXPECT_EQ(form_->WindowTop(), 30);
}

// The second request replaces the first route before the window opens, so one window opens with
// "settings".
TEST_F(DesktopWindowTest, TwoRequestsWithin150msOpenOneSecondaryWindowWithTheLaterRoute) {
  form_->ApplyLayout(Config("appbar", "vertical"));
  form_->Show("about:blank");
  Settle();
  form_->SetSecondaryWindowToOpen("qxcockpit/keys");
  form_->SetSecondaryWindowToOpen("qxcockpit/settings");
  EXPECT_EQ(form_->SecondaryOpenCount(), 0);  // the page call returns before the window opens
  Settle();
  EXPECT_EQ(form_->SecondaryOpenCount(), 1);
  EXPECT_EQ(form_->SecondaryRoute(), "qxcockpit/settings");
  ASSERT_TRUE(form_->SecondaryChrome());
  // Closing clears both the route and the secondary TChrome once the loop has run.
  form_->CloseSecondaryWindow();
  Settle();
  EXPECT_EQ(form_->SecondaryRoute(), "");
  EXPECT_FALSE(form_->SecondaryChrome());
}

// A call of the secondary page may run a nested loop (a message box, a picker); the tray's
// "Settings" replacing the window meanwhile must not free the page under the running call.
TEST_F(DesktopWindowTest, ASecondaryWindowReplacedDuringItsOwnCallLivesUntilTheCallReturns) {
  // A per-process folder keeps parallel runs apart. The page only calls back when loaded at the
  // keys route's hash, and then makes two calls in a row.
  const auto folder =
      std::filesystem::temp_directory_path() / ("qx-secondary-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto page = folder / "index.html";
  std::ofstream(page) << R"(<!doctype html><script>
if (location.hash === "#/qxcockpit/keys") { kestro.callback("AskFirst"); kestro.callback("Queued"); }
</script>)";
  // The tray is shown so that its "Settings" item exists for the timer to activate. The actions
  // themselves only need to be callable.
  TTrayActions actions;
  actions.config = [] { return Config("appbar", "vertical"); };
  actions.changeOrientation = [](const std::string&) { return false; };
  actions.exit = [] {};
  form_->ApplyLayout(Config("appbar", "vertical"));
  form_->ShowTray(actions, folder.string() + "/");
  form_->Show("file://" + page.string());

  std::vector<std::string> calls;
  bool aliveAfterTheBox = false;
  // Records every call name. On AskFirst it holds a weak reference to the asking page, then blocks
  // in a message box. Two timers fire inside that nested loop: first the tray replaces the
  // secondary window, then every message dialog is answered OK.
  form_->SetSecondaryCallHandler(
      [&](const std::string& name, const std::string&, const std::string&) {
        calls.push_back(name);
        if (name != "AskFirst") return;
        std::weak_ptr<TChrome> asking = form_->SecondaryChrome();
        // While the message box runs its loop: the tray's "Settings", then the box is answered.
        g_timeout_add(
            300,
            +[](gpointer data) -> gboolean {
              static_cast<TChromiumHostForm*>(data)->ActivateTrayItem("Settings");
              return G_SOURCE_REMOVE;
            },
            form_.get());
        g_timeout_add(
            800,
            +[](gpointer) -> gboolean {
              // The dialog is found among all toplevels because ShowMessage gives no handle to it.
              GList* windows = gtk_window_list_toplevels();
              for (GList* w = windows; w; w = w->next)
                if (GTK_IS_MESSAGE_DIALOG(w->data))
                  gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_OK);
              g_list_free(windows);
              return G_SOURCE_REMOVE;
            },
            nullptr);
        form_->ShowMessage("a box in the secondary page's call");
        // Checked after ShowMessage returns, when the replacement has already happened. The page
        // must still exist and hold a web view.
        aliveAfterTheBox = !asking.expired() && asking.lock()->WebView() != nullptr;
      });
  form_->SetSecondaryWindowToOpen("qxcockpit/keys");
  // Waits up to 60 seconds for the page to load and make its first call. The handler itself only
  // returns after the two timers have run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (calls.empty() && std::chrono::steady_clock::now() < deadline)
    Settle();
  // Only AskFirst has arrived: Queued was not delivered while the first call was still running.
  ASSERT_EQ(calls, std::vector<std::string>{"AskFirst"}) << "the call returned";
  EXPECT_TRUE(aliveAfterTheBox) << "the page outlived its call";
  Settle();
  // After more settling, Queued still has not arrived, because it belonged to the page that was
  // replaced.
  EXPECT_EQ(calls, std::vector<std::string>{"AskFirst"})
      << "a replaced page's queued call is dropped";
  EXPECT_EQ(form_->SecondaryRoute(), "qxcockpit/settings");
  // Two openings: the keys page, then "settings" from the tray.
  EXPECT_EQ(form_->SecondaryOpenCount(), 2);
  // The form is destroyed before the folder is deleted, so no window still has the page loaded.
  form_.reset();
  std::filesystem::remove_all(folder);
}

TEST_F(DesktopWindowTest, OtherWindowsByTitle) {
  form_->ApplyLayout(Config("appbar", "vertical"));
  form_->Show("about:blank");
  // A second toplevel from this same process stands in for another program's window.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "Other program \xc3\xa9");
  gtk_widget_show_all(other);
  Settle();
  const auto titles = form_->WindowTitles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Other program \xc3\xa9"), titles.end());
  // The form's own window is listed too, under the title QXCockpit.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "QXCockpit"), titles.end());
  EXPECT_EQ(form_->WindowStateByTitle("Other program \xc3\xa9"), TWindowState::Normal);
  EXPECT_EQ(form_->WindowStateByTitle("No such window"), TWindowState::Missing);
  EXPECT_TRUE(form_->ActivateWindowByTitle("Other program \xc3\xa9"));
  EXPECT_FALSE(form_->ActivateWindowByTitle("No such window"));
  gtk_widget_hide(other);  // withdrawn: no longer there for the cockpit
  Settle();
  EXPECT_EQ(form_->WindowStateByTitle("Other program \xc3\xa9"), TWindowState::Missing);
  // Destroying the already hidden window leaves it missing as well.
  gtk_widget_destroy(other);
  Settle();
  EXPECT_EQ(form_->WindowStateByTitle("Other program \xc3\xa9"), TWindowState::Missing);
}

// The tray labels carry mnemonic underscores and "-" separators, while ActivateTrayItem is given
// the plain text. ChangeOrientation records each request and answers with the value of answer.
TEST_F(DesktopWindowTest, TrayMenuItemsInOrderAndTheirActions) {
  const std::string folder =
      std::string(g_get_tmp_dir()) + "/qx-tray-test-" + std::to_string(::getpid()) + "/";
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::vector<std::string> asked;
  bool answer = false;
  bool exited = false;
  TTrayActions actions;
  actions.version = "1.2.3";
  actions.changeOrientation = [&](const std::string& orientation) {
    asked.push_back(orientation);
    return answer;
  };
  actions.config = [] { return Config("appbar", "horizontal"); };
  actions.exit = [&] { exited = true; };
  int exports = 0;
  actions.exportSupportPackage = [&] { ++exports; };
  form_->ApplyLayout(Config("appbar", "vertical"));
  form_->ShowTray(actions, folder);
  form_->Show("about:blank");
  Settle();
  EXPECT_EQ(form_->TrayMenuLabels(),
            (std::vector<std::string>{"v1.2.3", "Debugging enabled", "-", "_Floating", "_Right",
                                      "_Bottom", "-", "_Settings", "_Jobs",
                                      "Export support package", "-", "E_xit"}));
  // "Debugging enabled": creates console.log, then moves it aside.
  const std::string log = folder + "console.log";
  ASSERT_TRUE(form_->ActivateTrayItem("Debugging enabled"));
  EXPECT_TRUE(g_file_test(log.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(chrome_->ConsoleLogOn());
  ASSERT_TRUE(form_->ActivateTrayItem("Debugging enabled"));
  EXPECT_FALSE(g_file_test(log.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(chrome_->ConsoleLogOn());
  // Orientation unchanged: the layout stays; changed: the configuration's layout is applied.
  ASSERT_TRUE(form_->ActivateTrayItem("Bottom"));
  EXPECT_EQ(form_->CurrentLayout().edge, TAppBarEdge::Right);
  answer = true;
  ASSERT_TRUE(form_->ActivateTrayItem("Bottom"));
  EXPECT_EQ(form_->CurrentLayout().edge, TAppBarEdge::Bottom);
  EXPECT_EQ(asked, (std::vector<std::string>{"horizontal", "horizontal"}));
  ASSERT_TRUE(form_->ActivateTrayItem("Settings"));
  EXPECT_EQ(form_->SecondaryRoute(), "qxcockpit/settings");
  ASSERT_TRUE(form_->ActivateTrayItem("Jobs"));
  EXPECT_EQ(form_->SecondaryRoute(), "qxcockpit/jobs");
  ASSERT_TRUE(form_->ActivateTrayItem("Export support package"));
  EXPECT_EQ(exports, 1);
  // Exit only runs the callback here; the form stays usable for the cleanup that follows.
  ASSERT_TRUE(form_->ActivateTrayItem("Exit"));
  EXPECT_TRUE(exited);
  Settle();
  // Empties and removes the folder. Along the way it counts the files starting with "console-",
  // which is where the log was moved when debugging was switched off. Exactly one such copy is
  // expected.
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  int copies = 0;
  // If the folder cannot be opened, the loop is skipped and copies stays 0, so the final check
  // fails instead of crashing.
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) {
    if (g_str_has_prefix(name, "console-")) ++copies;
    g_remove((folder + name).c_str());
  }
  if (dir) g_dir_close(dir);
  g_rmdir(folder.c_str());
  EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace qx
