/*
 * Implements the cross-process reactivation request over X11. ReactivateWindow opens its own
 * display connection, finds top-level windows by title through the x11_windows helpers, and sends
 * each one a ClientMessage carrying a fresh server timestamp. In the running process,
 * WatchReactivation creates a TWatch whose lifetime is tied to the GTK window. On realize it
 * attaches a GDK event filter that consumes matching messages and hands their timestamp to the
 * callback; unrealize or destruction of the window removes the filter.
 */
#include "host/reactivation.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <utility>
#include <vector>

#include "host/x11_windows.h"

namespace qx {

namespace {

// The X server's current time: the stamp of a property change on a window of our own. The
// running cockpit hands it to the window manager, whose focus-stealing prevention accepts an
// activation only with a recent stamp.
Time ServerTime(Display* display) {
  // A throwaway 1x1 window: the zero-length append changes no data but still produces a
  // PropertyNotify stamped with the server's time.
  const ::Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  const Atom atom = XInternAtom(display, kReactivateMessage, False);
  XChangeProperty(display, window, atom, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
  XEvent event;
  // Blocks until that event arrives; input was selected before the change, so the event cannot be
  // missed.
  XWindowEvent(display, window, PropertyChangeMask, &event);
  XDestroyWindow(display, window);
  return event.xproperty.time;
}

// State shared by the filter and the signal handlers: gdkWindow records where the filter is
// installed, so Attach can skip a repeat and Detach knows what to remove.
struct TWatch {
  std::function<void(std::uint32_t)> onRequest;
  GdkWindow* gdkWindow = nullptr;
  Atom atom = 0;
};

GdkFilterReturn FilterRequest(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(xevent);
  auto* watch = static_cast<TWatch*>(data);
  // Other events pass on to GTK untouched; only this message type is consumed.
  if (event->type != ClientMessage || event->xclient.message_type != watch->atom)
    return GDK_FILTER_CONTINUE;
  if (watch->onRequest) watch->onRequest(static_cast<std::uint32_t>(event->xclient.data.l[0]));
  return GDK_FILTER_REMOVE;
}

void Attach(GtkWidget* widget, TWatch* watch) {
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  // Does nothing when the widget is unrealised, not on X11, or already attached to this same GDK
  // window, so a repeated realize never adds a second filter.
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow) || watch->gdkWindow == gdkWindow) return;
  watch->gdkWindow = gdkWindow;
  watch->atom =
      gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdkWindow), kReactivateMessage);
  gdk_window_add_filter(gdkWindow, &FilterRequest, watch);
}

void Detach(TWatch* watch) {
  if (watch->gdkWindow) gdk_window_remove_filter(watch->gdkWindow, &FilterRequest, watch);
  watch->gdkWindow = nullptr;
}

}  // namespace

bool ReactivateWindow(const std::string& appTitle) {
  // A separate display connection, so the call works in a process that has no GTK window yet.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  bool sent = false;
  const Atom message = XInternAtom(display, kReactivateMessage, False);
  Time time = CurrentTime;
  for (const ::Window window : TopLevelWindows(display, "_NET_CLIENT_LIST")) {
    if (WindowTitle(display, window) != appTitle) continue;
    // The server time is fetched once, on the first matching window, and shared by every message;
    // with no match, none is fetched.
    if (!sent) time = ServerTime(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = message;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(time);
    // Once any send succeeds, sent stays true.
    sent = XSendEvent(display, window, False, NoEventMask, &event) != 0 || sent;
  }
  // Flushes the queued events before the connection is closed.
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

void WatchReactivation(GtkWidget* window, std::function<void(std::uint32_t time)> onRequest) {
  // The handlers below all receive this raw pointer; the object-data destroy notify is its only
  // owner.
  auto* watch = new TWatch{std::move(onRequest)};
  // Freed with the window; the filter goes with the X window it was added to.
  g_object_set_data_full(
      G_OBJECT(window), "qx-reactivation-watch", watch, +[](gpointer data) {
        auto* owned = static_cast<TWatch*>(data);
        Detach(owned);
        delete owned;
      });
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                     Attach(widget, static_cast<TWatch*>(data));
                   }),
                   watch);
  g_signal_connect(
      window, "unrealize",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { Detach(static_cast<TWatch*>(data)); }), watch);
  // A window that is already realised gets no realize signal, so it is attached here.
  if (gtk_widget_get_realized(window)) Attach(window, watch);
}

}  // namespace qx
