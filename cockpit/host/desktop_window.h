#pragma once
// TChromiumHostForm: the cockpit's main window on an X11 desktop. It shows the page (TChrome)
// either docked at the right or bottom edge of a display as a dock window that reserves its
// thickness (_NET_WM_WINDOW_TYPE_DOCK + _NET_WM_STRUT_PARTIAL, honoured by window managers
// that support struts) or floating as a small, always-on-top utility window. The operator can
// drag it to another edge or off it and resize it (TAppBar); it follows changes of the
// displays and the work area, and comes to the front on a second cockpit's reactivation
// request. It is the application's IWindowHost (message boxes, pickers, layout, displays).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_host.h"
#include "host/appbar_geometry.h"
#include "host/appbar_mouse.h"
#include "host/chrome.h"
#include "json/json.h"

typedef struct _GtkWidget GtkWidget;

namespace qx {

// Where the window goes for a configuration ("config-cockpit" as JSON).
struct TLayout {
  TAppBarEdge edge = TAppBarEdge::Float;
  TRect rect;
  std::size_t monitor = 0;  // the display used
  double opacity = 1.0;     // 1 when docked; (100 - transparency) / 100 floating
};

// The layout rules: display "active_monitor" (display 0 when out of range); style "appbar"
// docks: "vertical" at the right edge, Round(dpi_scaling_factor x 110) wide, spanning the work
// area's height; otherwise at the bottom edge, that high, spanning the work area's width.
// Another style floats: 110 x 750 ("vertical") or 1000 x 110 at (floating_left, floating_top).
// `workAreas` and `geometries` per display (the same count, at least one).
TLayout ComputeLayout(const JsonValue& config, const std::vector<TRect>& workAreas,
                      const std::vector<TRect>& geometries);

// What the tray menu asks of the application.
struct TTrayActions {
  std::string version;                                                    // "v" + version item
  std::function<bool(const std::string& orientation)> changeOrientation;  // "" = floating
  std::function<JsonValue()> config;                                      // "config-cockpit"
  std::function<void()> exportSupportPackage;  // the save dialog's way, as the page's menu
  std::function<void()> exit;
};

class TChromiumHostForm final : public IWindowHost {
 public:
  // Creates the window with the page's web view rendered into it (not shown yet).
  explicit TChromiumHostForm(std::shared_ptr<TChrome> chrome);
  ~TChromiumHostForm() override;
  TChromiumHostForm(const TChromiumHostForm&) = delete;
  TChromiumHostForm& operator=(const TChromiumHostForm&) = delete;

  // Shows the window and opens `pageURL` (the page's index.html as a URL) at
  // "#/qxcockpit/home" in it.
  void Show(const std::string& pageURL);
  // The tray icon with its menu ("v" + version, "Debugging enabled", "Monitor 1" and
  // "Monitor 2" hidden, "Floating", "Right", "Bottom", "Settings", "Jobs", "Exit"). `cockpitFolder`
  // ends in "/" and holds console.log.
  void ShowTray(TTrayActions actions, const std::string& cockpitFolder);
  // The tray menu's visible item labels in order ("-" for a separator), for tests.
  std::vector<std::string> TrayMenuLabels() const;
  // Activates the tray menu item with that label (mnemonic underscores left out); false when
  // there is none.
  bool ActivateTrayItem(const std::string& label);
  // Where the secondary window's page calls go (main thread).
  void SetSecondaryCallHandler(TPageCallHandler handler) { secondaryHandler_ = std::move(handler); }
  // Frees an open secondary window and opens a new one at `pageURL` + "#/" + `route`, sized
  // `width` x `height` when they are not zero.
  void OpenSecondaryWindow(const std::string& route, int width, int height);
  // The secondary window's route ("" when none is open) and how many were opened so far.
  const std::string& SecondaryRoute() const { return secondaryRoute_; }
  int SecondaryOpenCount() const { return secondaryOpenCount_; }
  std::shared_ptr<TChrome> SecondaryChrome() const { return secondaryChrome_; }
  GtkWidget* Window() const { return window_; }
  const TLayout& CurrentLayout() const { return layout_; }
  // Brings the window to the front as the reactivation request asks: shown and restored when
  // minimised, raised, kept above, activated with the request's X server `time`.
  void Reactivate(std::uint32_t time);
  // Moving and resizing the bar with the mouse on or off (on at the start).
  void SetDragByMouse(bool on);
  // The displays or the work area changed: a docked bar is placed again (after a short pause
  // that gathers the notices of one change), keeping its edge and thickness.
  void DisplaysChanged();
  // The X11 window id (0 before the window is realised or on another backend).
  unsigned long XWindow() const;

  void ShowMessage(const std::string& text) override;
  void CommitToSecondary(const std::string& commitName, const JsonValue& payload) override;
  void DispatchToSecondary(const std::string& actionName, JsonValue& payload) override;
  void SetSecondaryWindowToOpen(const std::string& route) override;
  void CloseSecondaryWindow() override;
  void ApplyLayout(const JsonValue& config) override;
  int WindowLeft() const override;
  int WindowTop() const override;
  std::optional<std::string> PickFolder() override;
  std::optional<std::string> PickFile(const std::string& mask) override;
  std::optional<std::string> PickSaveFile(const std::string& defaultExtension,
                                          const std::string& mask) override;
  std::vector<std::string> WindowTitles() override;
  TWindowState WindowStateByTitle(const std::string& title) override;
  bool ActivateWindowByTitle(const std::string& title) override;
  void ShowInFileManager(const std::string& path) override;
  std::vector<TAvailableDisplay> Displays() override;

 private:
  // The window (desktop_window.cpp).
  void SetStrut(const TLayout& layout);
  // The layout of the last configuration with the bar at `edge` instead, keeping a thickness
  // the operator gave it by resizing.
  TLayout LayoutFor(TAppBarEdge edge) const;
  // The last configuration with the bar at `edge` ("floating", or docked with its orientation).
  JsonValue ConfigFor(TAppBarEdge edge) const;
  // The whole of the display the bar is on (empty when it is gone).
  TRect DisplayArea() const;
  void Place(const TLayout& layout);
  void OnMoving(const TBarMove& move);
  void OnMoved(const TBarMove& move);
  void OnResized(const TRect& rect);
  TRect MoveRect(const TBarMove& move) const;
  void MoveResize(const TRect& rect);
  void WatchDisplays();
  static int OnDisplaysChanged(void* data);

  // The pickers (desktop_dialogs.cpp).
  std::optional<std::string> RunChooser(int action, const std::string& mask,
                                        const std::string& defaultExtension);

  // The secondary window (desktop_secondary_window.cpp).
  // A secondary window is freed at once, unless one of its page calls is still running (a picker
  // or a message box runs a nested loop): then it is hidden and freed once the call has returned.
  void DestroySecondary();
  // At the main window's end: the timers go and every secondary window is freed.
  void FreeSecondaries();
  static int OnReapSecondaries(void* data);
  static int OnOpenSecondaryTimer(void* data);
  static int OnCloseSecondaryTimer(void* data);

  // The tray (desktop_tray.cpp).
  void OnTrayItem(const std::string& label);
  bool Reorient(const std::string& orientation);
  void FreeTray();

  std::shared_ptr<TChrome> chrome_;
  GtkWidget* window_ = nullptr;
  std::string pageURL_;

  // The secondary window.
  TPageCallHandler secondaryHandler_;
  std::shared_ptr<TChrome> secondaryChrome_;
  GtkWidget* secondaryWindow_ = nullptr;
  std::shared_ptr<int> secondaryCallsRunning_;  // of the open secondary window's page
  struct TRetiredSecondary {
    GtkWidget* window = nullptr;
    std::shared_ptr<TChrome> chrome;
    std::shared_ptr<int> callsRunning;
  };
  std::vector<TRetiredSecondary> retiredSecondaries_;  // hidden, waiting for their calls to end
  unsigned reapSecondariesSource_ = 0;
  std::string secondaryRoute_;
  std::string secondaryToOpen_;
  int secondaryOpenCount_ = 0;
  unsigned openSecondaryTimer_ = 0;   // 150 ms, the last route asked for wins
  unsigned closeSecondaryTimer_ = 0;  // 50 ms

  // The tray.
  TTrayActions trayActions_;
  std::string cockpitFolder_;
  GtkWidget* trayMenu_ = nullptr;
  void* indicator_ = nullptr;  // AppIndicator

  // The window's layout.
  TLayout layout_;
  bool docked_ = false;
  JsonValue config_ = JsonValue::object();  // the last layout applied
  int barWidth_ = 0;   // docked right after a resize; 0: the configuration's thickness
  int barHeight_ = 0;  // docked bottom after a resize
  std::unique_ptr<TAppBar> mouse_;
  unsigned displaysChangedSource_ = 0;
  void* rootWindow_ = nullptr;  // GdkWindow watched for work-area changes
};

}  // namespace qx
