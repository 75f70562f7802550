// The main window on a desktop whose window manager honours struts (openbox, started here under
// Xvfb): docked at the right or bottom edge the work area of other windows shrinks by the bar's
// thickness and comes back when it floats or closes; the floating size and place; dragging and
// resizing with real pointer events (XTest); a change of the display size (RandR); the
// reactivation request. A screenshot of each layout goes to the test artefacts.
#include "host/desktop_window.h"
#include "host/reactivation.h"

// gtest before the X11 headers (their None and Bool macros).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <glib/gstdio.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "x_property.h"

namespace qx {

std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

namespace {

Display* XDisplay() {
  return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

::Window Root() {
  return DefaultRootWindow(XDisplay());
}

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

// Runs the main loop until `probe` holds or the deadline passes.
bool Eventually(const std::function<bool()>& probe, int ms = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (probe()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<long> Longs(::Window window, const char* name, Atom type) {
  return test::XWindowProperty(XDisplay(), window, name, type);
}

TRect Screen() {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(XDisplay(), Root(), &root, &x, &y, &width, &height, &border, &depth);
  return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// The work area the window manager gives other windows (of the first desktop).
TRect WorkArea() {
  const auto v = Longs(Root(), "_NET_WORKAREA", XA_CARDINAL);
  if (v.size() < 4) return {};
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
          static_cast<int>(v[3])};
}

// A window's place on the desktop as the X server has it.
TRect Placed(::Window window) {
  XWindowAttributes attributes;
  if (!window || !XGetWindowAttributes(XDisplay(), window, &attributes)) return {};
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(XDisplay(), window, Root(), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

bool Viewable(::Window window) {
  XWindowAttributes attributes;
  return window && XGetWindowAttributes(XDisplay(), window, &attributes) &&
         attributes.map_state == IsViewable;
}

::Window ActiveWindow() {
  const auto v = Longs(Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return v.empty() ? 0 : static_cast<::Window>(v[0]);
}

bool HasState(::Window window, const char* state) {
  const Atom atom = XInternAtom(XDisplay(), state, False);
  for (long a : Longs(window, "_NET_WM_STATE", XA_ATOM))
    if (static_cast<Atom>(a) == atom) return true;
  return false;
}

// The pointer and keyboard through XTest, as a user would use them.
void Flush(int ms = 40) {
  XSync(XDisplay(), False);
  Pump(ms);
}

void PointerTo(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  Flush();
}

void Button(bool down) {
  XTestFakeButtonEvent(XDisplay(), 1, down ? True : False, CurrentTime);
  Flush(80);
}

void ControlKey(bool down) {
  XTestFakeKeyEvent(XDisplay(), XKeysymToKeycode(XDisplay(), XK_Control_L), down ? True : False,
                    CurrentTime);
  Flush();
}

// Presses the primary button at (x0, y0), moves to (x1, y1) in steps and releases it there.
void Drag(int x0, int y0, int x1, int y1, bool control = false) {
  PointerTo(x0, y0);
  if (control) ControlKey(true);
  Button(true);
  const int steps = 12;
  for (int i = 1; i <= steps; ++i)
    PointerTo(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  Button(false);
  if (control) ControlKey(false);
}

// The display's size through RandR, as a user changing the resolution would (Xvfb offers
// sizes up to the one it started with; a smaller one needs a mode of its own).
bool SetScreenSize(int width, int height) {
  Display* display = XDisplay();
  const ::Window root = Root();
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XRRScreenResources* resources = XRRGetScreenResources(display, root);
  bool done = false;
  if (resources && resources->noutput > 0 && resources->ncrtc > 0) {
    RROutput output = resources->outputs[0];
    RRMode mode = 0;
    for (int i = 0; i < resources->nmode; ++i)
      if (static_cast<int>(resources->modes[i].width) == width &&
          static_cast<int>(resources->modes[i].height) == height)
        mode = resources->modes[i].id;
    if (!mode) {
      const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_qx";
      XRRModeInfo* info = XRRAllocModeInfo(name.c_str(), static_cast<int>(name.size()));
      info->width = static_cast<unsigned>(width);
      info->height = static_cast<unsigned>(height);
      info->hTotal = static_cast<unsigned>(width);
      info->vTotal = static_cast<unsigned>(height);
      info->dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
      mode = XRRCreateMode(display, root, info);
      XRRFreeModeInfo(info);
      XRRAddOutputMode(display, output, mode);
    }
    XGrabServer(display);
    XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, 0, RR_Rotate_0,
                     nullptr, 0);
    XRRSetScreenSize(display, root, width, height, width * 254 / 960, height * 254 / 960);
    done = XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, mode,
                            RR_Rotate_0, &output, 1) == RRSetConfigSuccess;
    XUngrabServer(display);
  }
  if (resources) XRRFreeScreenResources(resources);
  XSync(display, False);
  return gdk_x11_display_error_trap_pop(gdk_display_get_default()) == 0 && done;
}

// openbox for the whole run, with a configuration of its own: one desktop, no margins.
class OpenboxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return;
    char* folder = g_dir_make_tmp("qx-openbox-XXXXXX", nullptr);
    folder_ = folder;
    g_free(folder);
    const std::string menu = folder_ + "/menu.xml";
    const std::string rc = folder_ + "/rc.xml";
    g_file_set_contents(menu.c_str(), "<openbox_menu xmlns=\"http://openbox.org/3.4/menu\"/>\n", -1,
                        nullptr);
    const std::string config =
        "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
        "  <desktops><number>1</number></desktops>\n"
        "  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>\n"
        "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
        "  <menu><file>" +
        menu +
        "</file></menu>\n"
        "</openbox_config>\n";
    g_file_set_contents(rc.c_str(), config.c_str(), -1, nullptr);
    const char* argv[] = {"openbox", "--sm-disable", "--config-file", rc.c_str(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid_, &error)) {
      why_ = std::string("openbox did not start: ") + (error ? error->message : "?");
      g_clear_error(&error);
      return;
    }
    if (!Eventually([] { return !Longs(Root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }))
      why_ = "openbox did not take over the display";
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    if (!folder_.empty()) {
      g_remove((folder_ + "/rc.xml").c_str());
      g_remove((folder_ + "/menu.xml").c_str());
      g_rmdir(folder_.c_str());
    }
  }
  static const std::string& Why() { return why_; }

 private:
  GPid pid_ = 0;
  std::string folder_;
  static inline std::string why_;
};

[[maybe_unused]] const auto* const kOpenbox =
    ::testing::AddGlobalTestEnvironment(new OpenboxEnvironment);

JsonValue Config(const char* style, const char* orientation) {
  JsonValue config = JsonValue::object();
  config["style"] = style;
  config["orientation"] = orientation;
  config["dpi_scaling_factor"] = 1.0;
  config["floating_left"] = 40;
  config["floating_top"] = 30;
  config["transparency"] = 0;
  config["active_monitor"] = 0;
  return config;
}

// A page that shows where the bar is and reports that it loaded and where it was clicked.
constexpr const char* kPage = R"html(<!doctype html>
<html><body style="margin:0;height:100vh;overflow:hidden;color:white;
  font:bold 22px sans-serif;display:flex;align-items:center;justify-content:center;
  background:linear-gradient(135deg,#00a86b,#003a70)">QX
<script>
  addEventListener("load", () => kestro.callback("Loaded"));
  addEventListener("click", (e) => kestro.callback("Clicked", String(e.screenX), String(e.screenY)));
  addEventListener("dblclick", () => kestro.callback("DoubleClicked"));
</script></body></html>
)html";

class BarOnADesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(OpenboxEnvironment::Why().empty()) << OpenboxEnvironment::Why();
    screen_ = Screen();
    ASSERT_TRUE(Eventually([&] { return WorkArea() == screen_; }))
        << "a work area left over: " << WorkArea();
    char* folder = g_dir_make_tmp("qx-bar-XXXXXX", nullptr);
    folder_ = folder;
    g_free(folder);
    page_ = folder_ + "/bar.html";
    g_file_set_contents(page_.c_str(), kPage, -1, nullptr);
    loop_ = NewGlibMainLoop();
    chrome_ = std::make_shared<TChrome>(loop_);
    chrome_->SetCallHandler([this](const std::string& name, const std::string&,
                                   const std::string&) { calls_.push_back(name); });
    form_ = std::make_unique<TChromiumHostForm>(chrome_);
  }
  void TearDown() override {
    form_.reset();
    chrome_.reset();
    if (loop_) loop_->Shutdown();
    if (!folder_.empty()) {
      g_remove(page_.c_str());
      g_rmdir(folder_.c_str());
    }
    // The next test starts with the whole display free.
    Eventually([&] { return WorkArea() == Screen(); });
  }

  void Show(const JsonValue& config) {
    form_->ApplyLayout(config);
    char* uri = g_filename_to_uri(page_.c_str(), nullptr, nullptr);
    form_->Show(uri);
    g_free(uri);
    ASSERT_TRUE(Eventually([&] { return Called("Loaded"); })) << "the page did not load";
  }
  bool Called(const std::string& name) const {
    return std::find(calls_.begin(), calls_.end(), name) != calls_.end();
  }
  ::Window Bar() const { return form_->XWindow(); }

  // The bar where it should be and the work area as it should be, both as the X server and the
  // window manager have them.
  void ExpectPlace(const TRect& bar, const TRect& work) {
    EXPECT_TRUE(Eventually([&] {
      return Viewable(Bar()) && Placed(Bar()) == bar && WorkArea() == work;
    })) << "bar "
        << Placed(Bar()) << ", expected " << bar << "; work area " << WorkArea() << ", expected "
        << work;
  }
  void ExpectDockedRight(int thickness) {
    ExpectPlace({screen_.width - thickness, 0, thickness, screen_.height},
                {0, 0, screen_.width - thickness, screen_.height});
  }
  void ExpectDockedBottom(int thickness) {
    ExpectPlace({0, screen_.height - thickness, screen_.width, thickness},
                {0, 0, screen_.width, screen_.height - thickness});
  }
  void ExpectFloating(const TRect& bar) { ExpectPlace(bar, screen_); }

  // The whole display as a PNG in the test artefacts.
  void Screenshot(const std::string& name) {
    Pump(400);  // the page repaints at its new size
    const TRect screen = Screen();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0,
                                                   screen.width, screen.height);
    ASSERT_NE(pixbuf, nullptr);
    g_mkdir_with_parents(QX_TEST_ARTIFACTS_DIR, 0755);
    const std::string path = std::string(QX_TEST_ARTIFACTS_DIR) + "/" + name + ".png";
    GError* error = nullptr;
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr))
        << (error ? error->message : path);
    g_clear_error(&error);
    g_object_unref(pixbuf);
  }

  // Tray actions as the cockpit gives them: ChangeOrientation on a configuration kept here.
  void ShowTrayOn(JsonValue& config) {
    TTrayActions actions;
    actions.version = "1.0";
    actions.changeOrientation = [this, &config](const std::string& orientation) {
      asked_.push_back(orientation);
      if (orientation.empty()) {
        config["style"] = "floating";
      } else {
        if (GetText(config, "orientation", "") == orientation &&
            GetText(config, "style", "") == "appbar")
          return false;
        config["style"] = "appbar";
        config["orientation"] = orientation;
      }
      return true;
    };
    actions.config = [&config] { return config; };
    form_->ShowTray(std::move(actions), folder_ + "/");
  }

  TRect screen_;
  std::string folder_;
  std::string page_;
  std::vector<std::string> calls_;
  std::vector<std::string> asked_;  // orientations asked of ChangeOrientation
  std::shared_ptr<IMainLoop> loop_;
  std::shared_ptr<TChrome> chrome_;
  std::unique_ptr<TChromiumHostForm> form_;
};

TEST_F(BarOnADesktop, DockedItReservesItsThicknessFloatingAndClosedItGivesItBack) {
  Show(Config("appbar", "vertical"));
  ExpectDockedRight(110);
  Screenshot("docked-right");

  form_->ApplyLayout(Config("appbar", "horizontal"));
  ExpectDockedBottom(110);
  Screenshot("docked-bottom");

  form_->ApplyLayout(Config("floating", "vertical"));
  ExpectFloating({40, 30, 110, 750});
  EXPECT_TRUE(Longs(Bar(), "_NET_WM_STRUT_PARTIAL", XA_CARDINAL).empty());
  Screenshot("floating-vertical");

  form_->ApplyLayout(Config("floating", "horizontal"));
  ExpectFloating({40, 30, 1000, 110});
  Screenshot("floating-horizontal");

  form_->ApplyLayout(Config("appbar", "vertical"));
  ExpectDockedRight(110);
  // The bar closes: the desktop is whole again.
  form_.reset();
  EXPECT_TRUE(Eventually([&] { return WorkArea() == screen_; })) << WorkArea();
}

TEST_F(BarOnADesktop, TheTrayMenusOrientationsMoveTheReservation) {
  JsonValue config = Config("appbar", "vertical");
  Show(config);
  ShowTrayOn(config);
  ExpectDockedRight(110);
  ASSERT_TRUE(form_->ActivateTrayItem("Bottom"));
  ExpectDockedBottom(110);
  ASSERT_TRUE(form_->ActivateTrayItem("Floating"));
  ExpectFloating({40, 30, 1000, 110});
  ASSERT_TRUE(form_->ActivateTrayItem("Right"));
  ExpectDockedRight(110);
  EXPECT_EQ(asked_, (std::vector<std::string>{"horizontal", "", "vertical"}));
}

TEST_F(BarOnADesktop, ADraggedBarDocksAtTheEdgeUnderThePointerOrFloats) {
  JsonValue config = Config("appbar", "vertical");
  Show(config);
  ShowTrayOn(config);
  ExpectDockedRight(110);
  const int w = screen_.width, h = screen_.height;

  // A click without moving is the page's: the bar stays.
  PointerTo(w - 55, h / 2);
  Button(true);
  Button(false);
  EXPECT_TRUE(Eventually([&] { return Called("Clicked"); })) << "the click did not reach the page";
  ExpectDockedRight(110);

  // To the bottom edge: docked there, through the configuration as the tray menu does it.
  Drag(w - 55, h / 2, w / 2, h - 2);
  ExpectDockedBottom(110);
  EXPECT_EQ(GetText(config, "orientation", ""), "horizontal");

  // With Control held it floats wherever it is dropped, centred on the pointer.
  Drag(w / 2, h - 55, 600, 400, true);
  ExpectFloating({100, 345, 1000, 110});
  EXPECT_EQ(GetText(config, "style", ""), "floating");

  // A floating bar moves with the pointer; in the middle of the display it stays floating.
  Drag(600, 400, 650, 450);
  ExpectFloating({150, 395, 1000, 110});

  // To the right edge, then to the left and the top edge, which dock at the right and the
  // bottom edge (the orientations the configuration knows).
  Drag(650, 450, w - 2, h / 2);
  ExpectDockedRight(110);
  Drag(w - 55, h / 2, 2, h / 2);
  ExpectDockedRight(110);
  Drag(w - 55, h / 2, w / 2, 1);
  ExpectDockedBottom(110);
  EXPECT_EQ(asked_, (std::vector<std::string>{"horizontal", "", "vertical", "horizontal"}));
  // None of the drags clicked the page, and a click after them still reaches it.
  Pump(300);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "Clicked"), 1);
  PointerTo(w / 2, h - 55);
  Button(true);
  Button(false);
  EXPECT_TRUE(Eventually([&] { return std::count(calls_.begin(), calls_.end(), "Clicked") == 2; }));
  // A double click is the page's, too.
  Button(true);
  Button(false);
  Button(true);
  Button(false);
  EXPECT_TRUE(Eventually([&] { return Called("DoubleClicked"); }));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "DoubleClicked"), 1);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "Clicked"), 4);
  ExpectDockedBottom(110);
}

TEST_F(BarOnADesktop, ASessionDragWithoutTheTrayKeepsTheBarsOwnPlace) {
  Show(Config("appbar", "horizontal"));
  ExpectDockedBottom(110);
  const int w = screen_.width, h = screen_.height;
  Drag(w / 2, h - 55, w - 1, h / 2);
  ExpectDockedRight(110);
  Drag(w - 55, h / 2, 300, 500);
  ExpectFloating({245, 125, 110, 750});
}

TEST_F(BarOnADesktop, ResizedAtItsInnerBorderItKeepsAndReservesTheNewThickness) {
  JsonValue config = Config("appbar", "vertical");
  Show(config);
  ExpectDockedRight(110);
  const int w = screen_.width, h = screen_.height;
  Drag(w - 110 + 2, h / 2, w - 150 + 2, h / 2 + 30);
  ExpectDockedRight(150);
  EXPECT_EQ(Longs(Bar(), "_NET_WM_STRUT_PARTIAL", XA_CARDINAL).at(1), 150);

  form_->ApplyLayout(Config("appbar", "horizontal"));
  ExpectDockedBottom(110);
  Drag(w / 3, h - 110 + 1, w / 3 + 20, h - 140 + 1);
  ExpectDockedBottom(140);
  Screenshot("docked-bottom-resized");

  // Floating: at a corner both sides follow the pointer.
  form_->ApplyLayout(Config("floating", "vertical"));
  ExpectFloating({40, 30, 110, 750});
  Drag(40 + 108, 30 + 748, 40 + 108 + 30, 30 + 748 + 20);
  ExpectFloating({40, 30, 140, 770});
  // At the top border only the height changes, the bottom stays.
  Drag(40 + 70, 30 + 1, 40 + 90, 30 + 51);
  ExpectFloating({40, 80, 140, 720});
}

TEST_F(BarOnADesktop, ADisplayChangePlacesTheDockedBarAgain) {
  Show(Config("appbar", "vertical"));
  ExpectDockedRight(110);
  const TRect original = screen_;
  if (!SetScreenSize(1024, 768)) GTEST_SKIP() << "this X server cannot change its size (RandR)";
  screen_ = {0, 0, 1024, 768};
  ASSERT_TRUE(Eventually([&] { return Screen() == screen_; }));
  ExpectDockedRight(110);
  Screenshot("docked-right-1024x768");

  // A thickness given by resizing survives the change back.
  Drag(1024 - 110 + 2, 300, 1024 - 130 + 2, 300);
  ExpectDockedRight(130);
  ASSERT_TRUE(SetScreenSize(original.width, original.height));
  screen_ = original;
  ASSERT_TRUE(Eventually([&] { return Screen() == screen_; }));
  ExpectDockedRight(130);
}

TEST_F(BarOnADesktop, TheReactivationRequestBringsTheBarToTheFront) {
  Show(Config("floating", "vertical"));
  ExpectFloating({40, 30, 110, 750});
  // Another window takes the focus, and the bar is minimised.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "Another program");
  gtk_window_set_default_size(GTK_WINDOW(other), 400, 300);
  gtk_widget_show_all(other);
  const ::Window otherWindow = gdk_x11_window_get_xid(gtk_widget_get_window(other));
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(Eventually([&] { return ActiveWindow() == otherWindow; }));
  gtk_window_iconify(GTK_WINDOW(form_->Window()));
  ASSERT_TRUE(
      Eventually([&] { return !Viewable(Bar()) && HasState(Bar(), "_NET_WM_STATE_HIDDEN"); }));

  EXPECT_FALSE(ReactivateWindow("No such program"));
  ASSERT_TRUE(ReactivateWindow("QXCockpit"));
  EXPECT_TRUE(Eventually([&] {
    return Viewable(Bar()) && !HasState(Bar(), "_NET_WM_STATE_HIDDEN") && ActiveWindow() == Bar();
  })) << "active window "
      << ActiveWindow() << ", the bar " << Bar();
  EXPECT_TRUE(HasState(Bar(), "_NET_WM_STATE_ABOVE"));
  ExpectFloating({40, 30, 110, 750});

  // Docked, the request brings it back over the other window, too.
  form_->ApplyLayout(Config("appbar", "vertical"));
  ExpectDockedRight(110);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(Eventually([&] { return ActiveWindow() == otherWindow; }));
  ASSERT_TRUE(ReactivateWindow("QXCockpit"));
  EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Bar(); }))
      << "active window " << ActiveWindow() << ", the bar " << Bar();
  gtk_widget_destroy(other);
}

}  // namespace
}  // namespace qx
