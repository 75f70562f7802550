// TChromiumHostForm's window itself: its layout (docked with struts, or floating), dragging and
// resizing, the displays it follows, its reactivation. The tray (desktop_tray.cpp), the secondary
// window (desktop_secondary_window.cpp), the dialogs (desktop_dialogs.cpp) and other programs'
// windows (desktop_other_windows.cpp) have files of their own.
#include "host/desktop_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/desktop_notes.h"
#include "host/reactivation.h"

namespace qx {

namespace {

constexpr int kBarThickness = 110;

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
  FreeTray();
  FreeSecondaries();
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
