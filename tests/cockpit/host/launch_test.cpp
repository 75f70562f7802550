// The launchers of the cockpit on a real desktop: Xvfb with openbox (started here) and a private
// session bus, the cockpit's page calls reaching its real main window. OpenLoop and OpenOtherApp
// bring other programs' windows (the small X program launch_test_window) to the front or start
// them; ShowOSK toggles the real on-screen keyboard "onboard".
// gtest (through the fixture) before the X11 headers (their None macro).
#include "app_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/chrome.h"
#include "host/desktop_window.h"
#include "x_property.h"

namespace qx::test {
namespace {

// Another X client's view of the desktop, as a pager would read it.
class TDesktopProbe {
 public:
  TDesktopProbe() : display_(XOpenDisplay(nullptr)) {}
  ~TDesktopProbe() {
    if (display_) XCloseDisplay(display_);
  }
  TDesktopProbe(const TDesktopProbe&) = delete;
  TDesktopProbe& operator=(const TDesktopProbe&) = delete;

  bool Open() const { return display_ != nullptr; }

  std::vector<unsigned long> RootWindows(const char* property) const {
    return Property(DefaultRootWindow(display_), property, XA_WINDOW);
  }
  unsigned long ActiveWindow() const {
    const auto active = RootWindows("_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
  }
  bool WindowManagerRunning() const { return !RootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }
  // True when `upper` is above `lower` in the window manager's stacking order.
  bool StackedAbove(unsigned long upper, unsigned long lower) const {
    const auto order = RootWindows("_NET_CLIENT_LIST_STACKING");  // bottom to top
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
  bool Minimised(unsigned long window) const {
    const auto state = Property(window, "_NET_WM_STATE", XA_ATOM);
    const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    return std::find(state.begin(), state.end(), hidden) != state.end();
  }
  // The managed window with that title (0 when there is none).
  unsigned long ClientByTitle(const std::string& title) const {
    for (unsigned long window : RootWindows("_NET_CLIENT_LIST")) {
      char* name = nullptr;
      bool same = false;
      if (XFetchName(display_, window, &name) && name) {
        same = title == name;
        XFree(name);
      }
      if (same) return window;
    }
    return 0;
  }
  void Minimise(unsigned long window) const {
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XFlush(display_);
  }

 private:
  std::vector<unsigned long> Property(unsigned long window, const char* name, Atom type) const {
    const std::vector<long> values = XWindowProperty(display_, window, name, type);
    return {values.begin(), values.end()};
  }

  Display* display_;
};

// What launch_test_window announced: one line per started window.
struct TStarted {
  pid_t pid = 0;
  unsigned long window = 0;
  std::string folder;
};

std::vector<TStarted> ReadStarted(const fs::path& log) {
  std::vector<TStarted> started;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TStarted s;
    fields >> s.pid >> s.window;
    std::getline(fields >> std::ws, s.folder);
    started.push_back(s);
  }
  return started;
}

bool IsProcessFolder(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Process ids whose kernel name is `name` (the started file's name, scripts included).
std::vector<pid_t> ProcessesNamed(const std::string& name) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    if (!IsProcessFolder(entry)) continue;
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    if (comm == name)
      found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
  }
  return found;
}

// Children of this process that ended and were never reaped.
int Zombies() {
  int zombies = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    if (!IsProcessFolder(entry)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == ::getpid()) ++zombies;
  }
  return zombies;
}

class LaunchTest : public CockpitTest {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return;
    TDesktopProbe probe;
    if (probe.WindowManagerRunning()) return;
    // openbox honours _NET_ACTIVE_WINDOW requests and keeps the stacking and state hints.
    windowManager_ = fork();
    if (windowManager_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 300 && !probe.WindowManagerRunning(); ++i) {
      if (waitpid(windowManager_, nullptr, WNOHANG) == windowManager_) {
        windowManager_ = 0;  // not installed, or it could not start: the tests skip
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  static void TearDownTestSuite() {
    if (windowManager_ > 0) {
      ::kill(windowManager_, SIGTERM);
      waitpid(windowManager_, nullptr, 0);
      windowManager_ = 0;
    }
  }

  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    if (!probe_.Open() || !probe_.WindowManagerRunning()) GTEST_SKIP() << "no window manager";
    CockpitTest::SetUp();
    log_ = root_ / "started.log";
    ::setenv("QX_TEST_WINDOW_LOG", log_.c_str(), 1);
    // The keyboard keeps its settings in memory, not in the account's dconf database.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // The program buttons OpenOtherApp is asked for (it starts no other program).
    const std::string ruler = (root_ / "apps folder/qx-ruler").string();
    const std::string elsewhere = (root_ / "elsewhere/QX-Ruler").string();
    ListPrograms(ruler + "\n");
    PutConfig(R"({"buttons":[{"name":"Ruler","exe_path":")" + ruler +
              R"(","restore_title":"Ruler window"},{"name":"Ruler","exe_path":")" + elsewhere +
              R"(","restore_title":"Ruler window"},{"name":"Ruler","exe_path":")" + ruler +
              R"(","restore_title":"No such title"}]})");
    chrome_ = std::make_shared<TChrome>(NewGlibMainLoop());
    form_ = std::make_shared<TChromiumHostForm>(chrome_);
    Start(form_);
  }

  void TearDown() override {
    if (root_.empty()) return;  // skipped
    for (pid_t pid : ours_)
      ::kill(pid, SIGTERM);
    for (pid_t pid : ours_)
      waitpid(pid, nullptr, 0);
    for (const TStarted& s : ReadStarted(log_))
      ::kill(s.pid, SIGTERM);
    for (pid_t pid : ProcessesNamed("onboard"))
      ::kill(pid, SIGTERM);
    CockpitTest::TearDown();
    form_.reset();
    chrome_.reset();
  }

  // Starts launch_test_window titled `title` as a program of the test's own; its announcement.
  TStarted OpenWindow(const std::string& title) {
    const std::size_t before = ReadStarted(log_).size();
    const pid_t pid = fork();
    if (pid == 0) {
      execl(QX_LAUNCH_TEST_WINDOW, QX_LAUNCH_TEST_WINDOW, title.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ours_.push_back(pid);
    EXPECT_TRUE(WaitFor([&] { return ReadStarted(log_).size() > before; })) << title;
    const auto started = ReadStarted(log_);
    return started.size() > before ? started.back() : TStarted{};
  }

  // Polls the desktop while the cockpit's loop and the GTK loop run.
  bool Eventually(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return WaitFor(
        [&] {
          while (g_main_context_iteration(nullptr, FALSE)) {
          }
          return done();
        },
        limit);
  }

  static pid_t windowManager_;
  TDesktopProbe probe_;
  fs::path log_;
  std::vector<pid_t> ours_;
  std::shared_ptr<TChrome> chrome_;
  std::shared_ptr<TChromiumHostForm> form_;
};

pid_t LaunchTest::windowManager_ = 0;

TEST_F(LaunchTest, OpenLoopBringsTheClosedLoopProgramsWindowToTheFront) {
  // No closed-loop program: nothing visible happens.
  browser_->CallFromPage("OpenLoop");
  EXPECT_TRUE(MessageBoxes().empty());

  struct TCase {
    const char* what;
    bool minimised;
  };
  for (const TCase& c :
       {TCase{"covered by another window", false}, TCase{"minimised and covered", true}}) {
    SCOPED_TRACE(c.what);
    const TStarted loop = OpenWindow("ostrels");
    if (c.minimised) {
      probe_.Minimise(loop.window);
      ASSERT_TRUE(Eventually([&] { return probe_.Minimised(loop.window); }));
    }
    const TStarted cover = OpenWindow("Cover");
    ASSERT_TRUE(Eventually([&] { return probe_.ActiveWindow() == cover.window; }));
    ASSERT_FALSE(probe_.StackedAbove(loop.window, cover.window));

    browser_->CallFromPage("OpenLoop");
    EXPECT_TRUE(Eventually([&] {
      return probe_.ActiveWindow() == loop.window &&
             probe_.StackedAbove(loop.window, cover.window) && !probe_.Minimised(loop.window);
    })) << "active "
        << probe_.ActiveWindow() << ", ostrels " << loop.window;
    EXPECT_TRUE(MessageBoxes().empty());
    for (pid_t pid : {loop.pid, cover.pid})
      ::kill(pid, SIGTERM);
    ASSERT_TRUE(Eventually([&] { return probe_.ClientByTitle("ostrels") == 0; }));
  }
}

TEST_F(LaunchTest, OpenOtherAppStartsAProgramOnceThenBringsItsWindowToTheFront) {
  const fs::path folder = root_ / "apps folder";
  fs::create_directories(folder);
  const fs::path program = folder / "qx-ruler";
  fs::copy_file(QX_LAUNCH_TEST_WINDOW, program);
  ::setenv("QX_TEST_WINDOW_TITLE", "Ruler window", 1);
  auto app = [&](const std::string& exePath, const std::string& restoreTitle) {
    JsonValue object = JsonValue::object();
    object["name"] = "Ruler";
    object["exe_path"] = exePath;
    object["restore_title"] = restoreTitle;
    return PrintJson(object);
  };

  // Not running: started in its own folder, and nothing is left over of the start.
  browser_->CallFromPage("OpenOtherApp", app(program.string(), "Ruler window"));
  ASSERT_TRUE(Eventually([&] { return ReadStarted(log_).size() == 1; }));
  const TStarted ruler = ReadStarted(log_)[0];
  EXPECT_EQ(ruler.folder, fs::canonical(folder).string());
  EXPECT_EQ(Zombies(), 0);

  // Running (the executable's name compared without regard to case, wherever the button points):
  // its window comes to the front, no second copy starts.
  const TStarted cover = OpenWindow("Cover");
  ASSERT_TRUE(Eventually([&] { return probe_.ActiveWindow() == cover.window; }));
  browser_->CallFromPage("OpenOtherApp",
                         app((root_ / "elsewhere/QX-Ruler").string(), "Ruler window"));
  EXPECT_TRUE(Eventually([&] {
    return probe_.ActiveWindow() == ruler.window && probe_.StackedAbove(ruler.window, cover.window);
  }));

  // Running without a window of that title: nothing visible happens.
  browser_->CallFromPage("OpenOtherApp", app(program.string(), "No such title"));
  pump_.RunFor(std::chrono::milliseconds(500));
  EXPECT_EQ(ReadStarted(log_).size(), 2u);  // the ruler and the cover only
  EXPECT_EQ(probe_.ActiveWindow(), ruler.window);
  EXPECT_TRUE(MessageBoxes().empty());

  // Ended: the next call starts it again.
  ::kill(ruler.pid, SIGTERM);
  ASSERT_TRUE(Eventually([&] { return ProcessesNamed("qx-ruler").empty(); }));
  browser_->CallFromPage("OpenOtherApp", app(program.string(), "Ruler window"));
  ASSERT_TRUE(Eventually([&] { return ReadStarted(log_).size() == 3; }));
  EXPECT_NE(ReadStarted(log_)[2].pid, ruler.pid);
  EXPECT_EQ(ProcessesNamed("qx-ruler").size(), 1u);
}

TEST_F(LaunchTest, ShowOSKTogglesTheOnScreenKeyboard) {
  if (std::system("command -v onboard >/dev/null 2>&1") != 0)  // NOLINT(cert-env33-c)
    GTEST_SKIP() << "onboard is not installed (scripts/setup installs it)";
  auto keyboardWindow = [&] { return probe_.ClientByTitle("Onboard"); };
  // onboard starts slowly on a loaded machine (its own session-bus calls time out and are retried
  // before its window maps): its windows get a minute.
  const auto keyboardLimit = std::chrono::seconds(60);
  auto shown = [&] {
    const unsigned long window = keyboardWindow();
    return window != 0 && !probe_.Minimised(window) && ProcessesNamed("onboard").size() == 1;
  };

  // Not open: it starts.
  browser_->CallFromPage("ShowOSK");
  ASSERT_TRUE(Eventually(shown, keyboardLimit)) << "the keyboard did not come up";
  const pid_t first = ProcessesNamed("onboard").at(0);

  // Open: it closes, and no new one starts.
  browser_->CallFromPage("ShowOSK");
  ASSERT_TRUE(Eventually([&] { return ProcessesNamed("onboard").empty() && !keyboardWindow(); },
                         keyboardLimit));
  pump_.RunFor(std::chrono::milliseconds(1500));
  EXPECT_TRUE(ProcessesNamed("onboard").empty());

  // Minimised: the old one ends and a new one comes up; a button named "OSK" toggles the keyboard
  // whatever its program path says.
  browser_->CallFromPage("ShowOSK");
  ASSERT_TRUE(Eventually(shown, keyboardLimit));
  const pid_t second = ProcessesNamed("onboard").at(0);
  EXPECT_NE(second, first);
  probe_.Minimise(keyboardWindow());
  ASSERT_TRUE(Eventually([&] { return keyboardWindow() && probe_.Minimised(keyboardWindow()); },
                         keyboardLimit));
  browser_->CallFromPage("OpenOtherApp",
                         R"({"name":"OSK","exe_path":"/nowhere/else","restore_title":""})");
  EXPECT_TRUE(Eventually(
      [&] {
        const auto keyboards = ProcessesNamed("onboard");
        return shown() && keyboards[0] != second;
      },
      keyboardLimit));
  EXPECT_TRUE(MessageBoxes().empty());
}

}  // namespace
}  // namespace qx::test
