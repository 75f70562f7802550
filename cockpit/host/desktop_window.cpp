#include "host/desktop_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "host/reactivation.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "host/desktop_notes.h"
#include "host/file_manager.h"
#include "host/x11_windows.h"

namespace qx {

namespace {

constexpr int kBarThickness = 110;
constexpr guint kOpenSecondaryMs = 150;
constexpr guint kCloseSecondaryMs = 50;
constexpr int kSecondaryWidth = 1200;
constexpr int kSecondaryHeight = 750;

void FreeSecondary(GtkWidget* window, std::shared_ptr<TChrome>& chrome) {
  if (chrome) chrome->SetCallHandler(nullptr);
  if (window) {
    gtk_widget_destroy(window);
    g_object_unref(window);
  }
  chrome.reset();
}

int LayoutNumber(const JsonValue& config, const char* name, int fallback) {
  return static_cast<int>(GetInteger(config, name, fallback));
}

std::vector<GdkMonitor*> Monitors() {
  std::vector<GdkMonitor*> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    monitors.push_back(gdk_display_get_monitor(display, i));
  return monitors;
}

TRect ToRect(const GdkRectangle& r) {
  return {r.x, r.y, r.width, r.height};
}

// The work area and the whole of each display.
void ReadDisplays(std::vector<TRect>& workAreas, std::vector<TRect>& geometries) {
  for (GdkMonitor* monitor : Monitors()) {
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    workAreas.push_back(ToRect(r));
    gdk_monitor_get_geometry(monitor, &r);
    geometries.push_back(ToRect(r));
  }
}

// Several notices come with one change of the displays; the layout follows once they are in.
constexpr guint kDisplaysSettleMs = 100;

// A change of the root window's _NET_WORKAREA (another panel came or went): the layout follows.
GdkFilterReturn FilterWorkArea(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type == PropertyNotify &&
      event->xproperty.atom == gdk_x11_get_xatom_by_name("_NET_WORKAREA"))
    static_cast<TChromiumHostForm*>(data)->DisplaysChanged();
  return GDK_FILTER_CONTINUE;
}

}  // namespace

TLayout ComputeLayout(const JsonValue& config, const std::vector<TRect>& workAreas,
                      const std::vector<TRect>& geometries) {
  TLayout layout;
  const std::int64_t wanted = GetInteger(config, "active_monitor", 0);
  layout.monitor = wanted >= 0 && static_cast<std::size_t>(wanted) < workAreas.size()
                       ? static_cast<std::size_t>(wanted)
                       : 0;
  const TRect work = workAreas.empty() ? TRect{0, 0, 1024, 768} : workAreas[layout.monitor];
  const TRect screen = geometries.size() > layout.monitor ? geometries[layout.monitor] : work;
  const bool vertical = GetText(config, "orientation", "vertical") == "vertical";
  if (GetText(config, "style", "appbar") != "appbar") {
    layout.edge = TAppBarEdge::Float;
    layout.rect = vertical ? TRect{0, 0, kBarThickness, 750} : TRect{0, 0, 1000, kBarThickness};
    layout.rect.x = LayoutNumber(config, "floating_left", 0);
    layout.rect.y = LayoutNumber(config, "floating_top", 0);
    const int transparency = LayoutNumber(config, "transparency", 65);
    layout.opacity = std::clamp(100 - transparency, 0, 100) / 100.0;
    return layout;
  }
  const int thickness =
      static_cast<int>(std::lround(GetNumber(config, "dpi_scaling_factor", 1.0) * kBarThickness));
  layout.edge = vertical ? TAppBarEdge::Right : TAppBarEdge::Bottom;
  layout.rect = DockedRect(layout.edge, work, screen, thickness);
  return layout;
}

TChromiumHostForm::TChromiumHostForm(std::shared_ptr<TChrome> chrome) : chrome_(std::move(chrome)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), "QXCockpit");
  gtk_window_set_default_size(GTK_WINDOW(window_), kBarThickness, 750);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  // Closing the window by the window manager is not the way to end the cockpit.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
  chrome_->Render(window_);
  TAppBarHooks hooks;
  hooks.edge = [this] { return layout_.edge; };
  hooks.displayArea = [this] { return DisplayArea(); };
  hooks.moving = [this](const TBarMove& move) { OnMoving(move); };
  hooks.moved = [this](const TBarMove& move) { OnMoved(move); };
  hooks.resizing = [this](const TRect& rect) { MoveResize(rect); };
  hooks.resized = [this](const TRect& rect) { OnResized(rect); };
  mouse_ = std::make_unique<TAppBar>(window_, std::move(hooks));
  WatchReactivation(window_, [this](std::uint32_t time) { Reactivate(time); });
  WatchDisplays();
}

TChromiumHostForm::~TChromiumHostForm() {
  if (displaysChangedSource_) g_source_remove(displaysChangedSource_);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
  if (rootWindow_)
    gdk_window_remove_filter(static_cast<GdkWindow*>(rootWindow_), &FilterWorkArea, this);
  mouse_.reset();
  if (indicator_) g_object_unref(indicator_);
  if (trayMenu_) {
    gtk_widget_destroy(trayMenu_);
    g_object_unref(trayMenu_);
  }
  if (openSecondaryTimer_) g_source_remove(openSecondaryTimer_);
  if (closeSecondaryTimer_) g_source_remove(closeSecondaryTimer_);
  if (reapSecondariesSource_) g_source_remove(reapSecondariesSource_);
  DestroySecondary();
  for (TRetiredSecondary& retired : std::exchange(retiredSecondaries_, {}))
    FreeSecondary(retired.window, retired.chrome);
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
}

void TChromiumHostForm::Show(const std::string& pageURL) {
  pageURL_ = pageURL;
  gtk_widget_show_all(window_);
  chrome_->OpenURL(pageURL + "#/qxcockpit/home");
}

unsigned long TChromiumHostForm::XWindow() const {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return 0;
  return gdk_x11_window_get_xid(gdkWindow);
}

void TChromiumHostForm::ApplyLayout(const JsonValue& config) {
  config_ = config;
  barWidth_ = barHeight_ = 0;
  std::vector<TRect> workAreas, geometries;
  ReadDisplays(workAreas, geometries);
  Place(ComputeLayout(config, workAreas, geometries));
}

JsonValue TChromiumHostForm::ConfigFor(TAppBarEdge edge) const {
  JsonValue config = config_;
  if (edge == TAppBarEdge::Float) {
    config["style"] = "floating";
  } else {
    config["style"] = "appbar";
    const bool vertical = edge == TAppBarEdge::Left || edge == TAppBarEdge::Right;
    config["orientation"] = vertical ? "vertical" : "horizontal";
  }
  return config;
}

TRect TChromiumHostForm::DisplayArea() const {
  std::vector<TRect> workAreas, geometries;
  ReadDisplays(workAreas, geometries);
  return layout_.monitor < geometries.size() ? geometries[layout_.monitor] : TRect{};
}

TLayout TChromiumHostForm::LayoutFor(TAppBarEdge edge) const {
  std::vector<TRect> workAreas, geometries;
  ReadDisplays(workAreas, geometries);
  TLayout layout = ComputeLayout(ConfigFor(edge), workAreas, geometries);
  const int thickness = layout.edge == TAppBarEdge::Right ? barWidth_ : barHeight_;
  if (layout.edge != TAppBarEdge::Float && thickness > 0 && layout.monitor < workAreas.size())
    layout.rect =
        DockedRect(layout.edge, workAreas[layout.monitor], geometries[layout.monitor], thickness);
  return layout;
}

void TChromiumHostForm::Place(const TLayout& layout) {
  const bool dock = layout.edge != TAppBarEdge::Float;
  const bool visible = gtk_widget_get_visible(window_);
  // The window type can change only while the window is not mapped.
  if (visible && (dock != docked_ || !gtk_widget_get_realized(window_))) gtk_widget_hide(window_);
  gtk_window_set_type_hint(GTK_WINDOW(window_),
                           dock ? GDK_WINDOW_TYPE_HINT_DOCK : GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_resizable(GTK_WINDOW(window_), TRUE);
  gtk_window_move(GTK_WINDOW(window_), layout.rect.x, layout.rect.y);
  gtk_window_resize(GTK_WINDOW(window_), layout.rect.width, layout.rect.height);
  gtk_widget_set_opacity(window_, layout.opacity);
  NoteTransparencyWithoutCompositor(window_, layout.opacity);
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  if (visible && !gtk_widget_get_visible(window_)) {
    gtk_widget_show(window_);
    gtk_window_move(GTK_WINDOW(window_), layout.rect.x, layout.rect.y);
  }
  if (!gtk_widget_get_realized(window_)) gtk_widget_realize(window_);
  docked_ = dock;
  layout_ = layout;
  SetStrut(layout);
}

void TChromiumHostForm::MoveResize(const TRect& rect) {
  gtk_window_move(GTK_WINDOW(window_), rect.x, rect.y);
  gtk_window_resize(GTK_WINDOW(window_), rect.width, rect.height);
}

TRect TChromiumHostForm::MoveRect(const TBarMove& move) const {
  const TAppBarEdge edge = SupportedEdge(move.proposal);
  if (edge != TAppBarEdge::Float) return LayoutFor(edge).rect;
  // A floating bar follows the pointer; a docked one comes off the edge at its floating size,
  // centred on the pointer.
  if (layout_.edge == TAppBarEdge::Float)
    return {move.startRect.x + move.x - move.startX, move.startRect.y + move.y - move.startY,
            move.startRect.width, move.startRect.height};
  const TLayout floating = LayoutFor(TAppBarEdge::Float);
  return CentredRect(floating.rect.width, floating.rect.height, move.x, move.y, DisplayArea());
}

void TChromiumHostForm::OnMoving(const TBarMove& move) {
  MoveResize(MoveRect(move));
}

void TChromiumHostForm::OnMoved(const TBarMove& move) {
  const TAppBarEdge edge = SupportedEdge(move.proposal);
  const TRect dropped = MoveRect(move);
  if (edge == layout_.edge) {
    if (edge == TAppBarEdge::Float) {
      layout_.rect = dropped;
      MoveResize(dropped);
    } else {
      Place(LayoutFor(edge));
    }
    return;
  }
  const char* orientation = edge == TAppBarEdge::Float   ? ""
                            : edge == TAppBarEdge::Right ? "vertical"
                                                         : "horizontal";
  if (trayActions_.changeOrientation && trayActions_.config) {
    // As the tray menu does: the configuration keeps the new place and the page follows it.
    if (!Reorient(orientation)) {
      Place(layout_);
      return;
    }
  } else {
    config_ = ConfigFor(edge);
    Place(LayoutFor(edge));
  }
  if (layout_.edge == TAppBarEdge::Float) {
    // Where it was dropped.
    layout_.rect.x = dropped.x;
    layout_.rect.y = dropped.y;
    gtk_window_move(GTK_WINDOW(window_), dropped.x, dropped.y);
  }
}

void TChromiumHostForm::OnResized(const TRect& rect) {
  switch (layout_.edge) {
    case TAppBarEdge::Float:
      layout_.rect = rect;
      MoveResize(rect);
      return;
    case TAppBarEdge::Left:
    case TAppBarEdge::Right:
      barWidth_ = rect.width;
      break;
    case TAppBarEdge::Top:
    case TAppBarEdge::Bottom:
      barHeight_ = rect.height;
      break;
  }
  // The new thickness is kept, and reserved.
  Place(LayoutFor(layout_.edge));
}

void TChromiumHostForm::SetDragByMouse(bool on) {
  mouse_->SetDragByMouse(on);
}

void TChromiumHostForm::Reactivate(std::uint32_t time) {
  if (!gtk_widget_get_visible(window_)) gtk_widget_show(window_);
  gtk_window_deiconify(GTK_WINDOW(window_));
  // Dropping and raising the stay-on-top state again restacks the bar above windows that
  // came up since; it stays on top as configured.
  gtk_window_set_keep_above(GTK_WINDOW(window_), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

void TChromiumHostForm::WatchDisplays() {
  GdkScreen* screen = gtk_widget_get_screen(window_);
  for (const char* signal : {"size-changed", "monitors-changed"})
    g_signal_connect_swapped(screen, signal,
                             G_CALLBACK(+[](TChromiumHostForm* self) { self->DisplaysChanged(); }),
                             this);
  GdkWindow* root = gdk_screen_get_root_window(screen);
  if (!root || !GDK_IS_X11_WINDOW(root)) return;
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root, &FilterWorkArea, this);
  rootWindow_ = root;
}

void TChromiumHostForm::DisplaysChanged() {
  if (!displaysChangedSource_)
    displaysChangedSource_ = g_timeout_add(kDisplaysSettleMs, &OnDisplaysChanged, this);
}

int TChromiumHostForm::OnDisplaysChanged(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->displaysChangedSource_ = 0;
  // A floating bar stays where it is; a bar being dragged is placed when it is dropped.
  if (self->layout_.edge == TAppBarEdge::Float || self->mouse_->Busy()) return G_SOURCE_REMOVE;
  const TLayout layout = self->LayoutFor(self->layout_.edge);
  // Equal when the change was this bar's own reservation.
  if (!(layout.rect == self->layout_.rect) || layout.monitor != self->layout_.monitor)
    self->Place(layout);
  return G_SOURCE_REMOVE;
}

void TChromiumHostForm::SetStrut(const TLayout& layout) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
  const ::Window xid = gdk_x11_window_get_xid(gdkWindow);
  const Atom partial = XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False);
  const Atom strut = XInternAtom(display, "_NET_WM_STRUT", False);
  if (layout.edge == TAppBarEdge::Float) {
    XDeleteProperty(display, xid, partial);
    XDeleteProperty(display, xid, strut);
    XFlush(display);
    return;
  }
  // Struts are measured from the root window's edges, in device pixels.
  const int scale = gdk_window_get_scale_factor(gdkWindow);
  Screen* screen = DefaultScreenOfDisplay(display);
  const long rootWidth = WidthOfScreen(screen);
  const long rootHeight = HeightOfScreen(screen);
  const TRect& r = layout.rect;
  long values[12] = {};
  if (layout.edge == TAppBarEdge::Right) {
    values[1] = rootWidth - static_cast<long>(r.x) * scale;
    values[6] = static_cast<long>(r.y) * scale;
    values[7] = static_cast<long>(r.y + r.height) * scale - 1;
  } else {
    values[3] = rootHeight - static_cast<long>(r.y) * scale;
    values[10] = static_cast<long>(r.x) * scale;
    values[11] = static_cast<long>(r.x + r.width) * scale - 1;
  }
  XChangeProperty(display, xid, partial, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values), 12);
  XChangeProperty(display, xid, strut, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values), 4);
  XFlush(display);
}

void TChromiumHostForm::ShowMessage(const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "QXCockpit");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void TChromiumHostForm::DestroySecondary() {
  if (secondaryWindow_) g_signal_handlers_disconnect_by_data(secondaryWindow_, this);
  if (secondaryCallsRunning_ && *secondaryCallsRunning_ > 0) {
    // Freeing the page now would pull it from under its running call.
    if (secondaryWindow_) gtk_widget_hide(secondaryWindow_);
    retiredSecondaries_.push_back({std::exchange(secondaryWindow_, nullptr),
                                   std::move(secondaryChrome_), secondaryCallsRunning_});
  } else {
    FreeSecondary(std::exchange(secondaryWindow_, nullptr), secondaryChrome_);
  }
  secondaryChrome_.reset();
  secondaryCallsRunning_.reset();
  secondaryRoute_.clear();
}

int TChromiumHostForm::OnReapSecondaries(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->reapSecondariesSource_ = 0;
  std::erase_if(self->retiredSecondaries_, [](TRetiredSecondary& retired) {
    if (*retired.callsRunning > 0) return false;
    FreeSecondary(retired.window, retired.chrome);
    return true;
  });
  return G_SOURCE_REMOVE;
}

void TChromiumHostForm::OpenSecondaryWindow(const std::string& route, int width, int height) {
  DestroySecondary();
  secondaryChrome_ = std::make_shared<TChrome>(NewGlibMainLoop());
  auto running = std::make_shared<int>(0);
  secondaryCallsRunning_ = running;
  secondaryChrome_->SetCallHandler(
      [this, running](const std::string& name, const std::string& p1, const std::string& p2) {
        // A retired window's page has nothing more to say.
        if (running != secondaryCallsRunning_ || !secondaryHandler_) return;
        auto leave = [&] {
          // Freed from the main loop, once the page's bridge has left this call.
          if (--*running == 0 && !retiredSecondaries_.empty() && !reapSecondariesSource_)
            reapSecondariesSource_ = g_idle_add(&OnReapSecondaries, this);
        };
        ++*running;
        try {
          secondaryHandler_(name, p1, p2);
        } catch (...) {
          leave();
          throw;
        }
        leave();
      });
  secondaryWindow_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_ref_sink(secondaryWindow_);
  gtk_window_set_title(GTK_WINDOW(secondaryWindow_), "QXCockpit");
  gtk_window_set_transient_for(GTK_WINDOW(secondaryWindow_), GTK_WINDOW(window_));
  gtk_window_set_default_size(GTK_WINDOW(secondaryWindow_), width > 0 ? width : kSecondaryWidth,
                              height > 0 ? height : kSecondaryHeight);
  // Closed by the operator: freed later, outside the signal.
  g_signal_connect_swapped(secondaryWindow_, "delete-event", G_CALLBACK(+[](gpointer data) {
                             static_cast<TChromiumHostForm*>(data)->CloseSecondaryWindow();
                             return TRUE;
                           }),
                           this);
  secondaryChrome_->Render(secondaryWindow_);
  secondaryChrome_->OpenURL(pageURL_ + "#/" + route);
  secondaryRoute_ = route;
  ++secondaryOpenCount_;
  gtk_widget_show_all(secondaryWindow_);
}

int TChromiumHostForm::OnOpenSecondaryTimer(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->openSecondaryTimer_ = 0;
  const std::string route = std::exchange(self->secondaryToOpen_, {});
  if (!route.empty()) self->OpenSecondaryWindow(route, kSecondaryWidth, kSecondaryHeight);
  return G_SOURCE_REMOVE;
}

int TChromiumHostForm::OnCloseSecondaryTimer(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->closeSecondaryTimer_ = 0;
  self->DestroySecondary();
  return G_SOURCE_REMOVE;
}

void TChromiumHostForm::CommitToSecondary(const std::string& commitName, const JsonValue& payload) {
  if (secondaryChrome_) secondaryChrome_->CommitState(commitName, payload);
}

void TChromiumHostForm::DispatchToSecondary(const std::string& actionName, JsonValue& payload) {
  if (secondaryChrome_) secondaryChrome_->DispatchAction(actionName, payload);
}

void TChromiumHostForm::SetSecondaryWindowToOpen(const std::string& route) {
  secondaryToOpen_ = route;
  if (openSecondaryTimer_) g_source_remove(openSecondaryTimer_);
  openSecondaryTimer_ = g_timeout_add(kOpenSecondaryMs, &OnOpenSecondaryTimer, this);
}

void TChromiumHostForm::CloseSecondaryWindow() {
  if (closeSecondaryTimer_) g_source_remove(closeSecondaryTimer_);
  closeSecondaryTimer_ = g_timeout_add(kCloseSecondaryMs, &OnCloseSecondaryTimer, this);
}

void TChromiumHostForm::ShowTray(TTrayActions actions, const std::string& cockpitFolder) {
  trayActions_ = std::move(actions);
  cockpitFolder_ = cockpitFolder;
  trayMenu_ = gtk_menu_new();
  g_object_ref_sink(trayMenu_);
  struct TItem {
    std::string label;
    bool visible;
    bool check;
  };
  const std::vector<TItem> items = {
      {"v" + trayActions_.version, true, false},
      {"Debugging enabled", true, true},
      {"-", false, false},
      {"Monitor 1", false, false},
      {"Monitor 2", false, false},
      {"-", true, false},
      {"_Floating", true, false},
      {"_Right", true, false},
      {"_Bottom", true, false},
      {"-", true, false},
      {"_Settings", true, false},
      {"-", true, false},
      {"E_xit", true, false},
  };
  const bool logging = g_file_test((cockpitFolder_ + "console.log").c_str(), G_FILE_TEST_EXISTS);
  for (const TItem& item : items) {
    GtkWidget* widget = nullptr;
    if (item.label == "-") {
      widget = gtk_separator_menu_item_new();
    } else if (item.check) {
      widget = gtk_check_menu_item_new_with_mnemonic(item.label.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), logging);
    } else {
      widget = gtk_menu_item_new_with_mnemonic(item.label.c_str());
    }
    if (item.label != "-")
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* menuItem, gpointer data) {
                         const char* text = gtk_menu_item_get_label(menuItem);
                         static_cast<TChromiumHostForm*>(data)->OnTrayItem(text ? text : "");
                       }),
                       this);
    gtk_widget_set_no_show_all(widget, TRUE);
    gtk_widget_set_visible(widget, item.visible);
    gtk_menu_shell_append(GTK_MENU_SHELL(trayMenu_), widget);
  }
  NoteTrayHost();
  // The program's own icon once installed (hicolor/scalable/apps/qxcockpit.svg); run from its
  // build folder it has none.
  const char* icon = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "qxcockpit")
                         ? "qxcockpit"
                         : "applications-graphics";
  AppIndicator* indicator =
      app_indicator_new("qxcockpit", icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, "QXCockpit");
  app_indicator_set_menu(indicator, GTK_MENU(trayMenu_));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = indicator;
}

std::vector<std::string> TChromiumHostForm::TrayMenuLabels() const {
  std::vector<std::string> labels;
  if (!trayMenu_) return labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(trayMenu_));
  for (GList* it = children; it; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (!gtk_widget_get_visible(widget)) continue;
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      labels.push_back("-");
    } else {
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      labels.push_back(text ? text : "");
    }
  }
  g_list_free(children);
  return labels;
}

bool TChromiumHostForm::ActivateTrayItem(const std::string& label) {
  if (!trayMenu_) return false;
  bool found = false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(trayMenu_));
  for (GList* it = children; it && !found; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) continue;
    std::string text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    std::erase(text, '_');
    if (text == label) {
      gtk_menu_item_activate(GTK_MENU_ITEM(widget));
      found = true;
    }
  }
  g_list_free(children);
  return found;
}

bool TChromiumHostForm::Reorient(const std::string& orientation) {
  chrome_->CommitState("cockpit/SetIsLoading", "true");
  const bool changed =
      trayActions_.changeOrientation && trayActions_.changeOrientation(orientation);
  if (orientation.empty() || changed) {
    if (trayActions_.config) ApplyLayout(trayActions_.config());
    return true;
  }
  chrome_->CommitState("cockpit/SetIsLoading", "false");
  return false;
}

void TChromiumHostForm::OnTrayItem(const std::string& label) {
  if (label == "v" + trayActions_.version) {
    chrome_->ShowDevTools();
  } else if (label == "Debugging enabled") {
    const std::string log = cockpitFolder_ + "console.log";
    if (g_file_test(log.c_str(), G_FILE_TEST_EXISTS)) {
      GDateTime* now = g_date_time_new_now_local();
      char* stamp = g_date_time_format(now, "%Y%m%d_%H%M%S");
      const std::string copy = cockpitFolder_ + "console-" + stamp + ".log";
      g_free(stamp);
      g_date_time_unref(now);
      GFile* from = g_file_new_for_path(log.c_str());
      GFile* to = g_file_new_for_path(copy.c_str());
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_file_delete(from, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    } else {
      g_file_set_contents(log.c_str(), "", 0, nullptr);
    }
    chrome_->SetBaseRoamingPath(cockpitFolder_);
  } else if (label == "_Floating") {
    Reorient("");
  } else if (label == "_Right") {
    Reorient("vertical");
  } else if (label == "_Bottom") {
    Reorient("horizontal");
  } else if (label == "_Settings") {
    GdkRectangle work{0, 0, kSecondaryWidth, kSecondaryHeight};
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (gdkWindow) {
      GdkMonitor* monitor =
          gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow), gdkWindow);
      if (monitor) gdk_monitor_get_workarea(monitor, &work);
    }
    OpenSecondaryWindow("qxcockpit/settings", work.width, work.height);
  } else if (label == "E_xit") {
    if (trayActions_.exit) trayActions_.exit();
  }
}

int TChromiumHostForm::WindowLeft() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return x;
}

int TChromiumHostForm::WindowTop() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return y;
}

std::optional<std::string> TChromiumHostForm::RunChooser(int action, const std::string& mask,
                                                         const std::string& defaultExtension) {
  const auto chooserAction = static_cast<GtkFileChooserAction>(action);
  const char* accept = chooserAction == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("QXCockpit", GTK_WINDOW(window_), chooserAction, accept, nullptr);
  if (!mask.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, mask.c_str());
    gtk_file_filter_add_pattern(filter, mask.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  if (chooserAction == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (file) {
      chosen = file;
      g_free(file);
      if (!defaultExtension.empty() &&
          chosen->find('.', chosen->rfind('/') + 1) == std::string::npos)
        *chosen += "." + defaultExtension;
    }
  }
  g_object_unref(chooser);
  return chosen;
}

std::optional<std::string> TChromiumHostForm::PickFolder() {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, {}, {});
}

std::optional<std::string> TChromiumHostForm::PickFile(const std::string& mask) {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_OPEN, mask, {});
}

std::optional<std::string> TChromiumHostForm::PickSaveFile(const std::string& defaultExtension,
                                                           const std::string& mask) {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_SAVE, mask, defaultExtension);
}

namespace {

bool Viewable(Display* display, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

bool Hidden(Display* display, ::Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool hidden = false;
  const Atom hiddenAtom = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      hidden = hidden || atoms[i] == hiddenAtom;
  }
  if (data) XFree(data);
  return hidden;
}

Display* XDisplayOf(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// The topmost shown or minimised window with that title, or 0.
::Window FindByTitle(Display* display, const std::string& title) {
  const auto windows = TopLevelWindows(display, "_NET_CLIENT_LIST_STACKING");
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if ((Viewable(display, *it) || Hidden(display, *it)) && WindowTitle(display, *it) == title)
      return *it;
  return 0;
}

}  // namespace

std::vector<std::string> TChromiumHostForm::WindowTitles() {
  std::vector<std::string> titles;
  Display* display = XDisplayOf(window_);
  if (!display) return titles;
  const auto windows = TopLevelWindows(display, "_NET_CLIENT_LIST_STACKING");
  // Top of the z-order first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (!Viewable(display, *it) && !Hidden(display, *it)) continue;
    std::string title = WindowTitle(display, *it);
    if (!title.empty()) titles.push_back(std::move(title));
  }
  return titles;
}

TWindowState TChromiumHostForm::WindowStateByTitle(const std::string& title) {
  Display* display = XDisplayOf(window_);
  if (!display) return TWindowState::Missing;
  const ::Window window = FindByTitle(display, title);
  if (!window) return TWindowState::Missing;
  return Hidden(display, window) ? TWindowState::Minimised : TWindowState::Normal;
}

bool TChromiumHostForm::ActivateWindowByTitle(const std::string& title) {
  Display* display = XDisplayOf(window_);
  if (!display) return false;
  const ::Window window = FindByTitle(display, title);
  if (!window) return false;
  // The window manager's way (EWMH), then the plain X way for a desktop without one.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager-like program
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XMapRaised(display, window);
  XFlush(display);
  return true;
}

void TChromiumHostForm::ShowInFileManager(const std::string& path) {
  qx::ShowInFileManager(path);
}

std::vector<TAvailableDisplay> TChromiumHostForm::Displays() {
  std::vector<TAvailableDisplay> displays;
  int index = 0;
  for (GdkMonitor* monitor : Monitors()) {
    GdkRectangle r;
    gdk_monitor_get_geometry(monitor, &r);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    displays.push_back({model && *model ? model : "Monitor " + std::to_string(index + 1),
                        r.width * scale, r.height * scale});
    ++index;
  }
  return displays;
}

}  // namespace qx
