// TChromiumHostForm and other programs' windows: listed, looked up and activated by title.
#include "host/desktop_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "host/x11_windows.h"

namespace qx {

namespace {

// True only while the window is mapped and all its ancestors are mapped; also false when its
// attributes cannot be read.
bool Viewable(Display* display, ::Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Reads up to 64 atoms of the window's _NET_WM_STATE. Returns true when _NET_WM_STATE_HIDDEN is
// among them, which is how a minimised window is recognised here.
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
  // Null on any non-X11 display. The public methods then return an empty list, Missing or false.
  return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// The topmost shown or minimised window with that title, or 0.
::Window FindByTitle(Display* display, const std::string& title) {
  // _NET_CLIENT_LIST_STACKING runs from bottom to top, so walking it backwards finds the topmost
  // match first when several windows share a title.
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
    // Windows that are neither viewable nor minimised are skipped, and so are windows with no
    // title.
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
  // The request goes to the root window with both substructure masks so the window manager
  // receives it. XMapRaised then maps and raises the window directly, and XFlush sends both at
  // once. Returns true once sent, whether or not the window was really activated.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XMapRaised(display, window);
  XFlush(display);
  return true;
}

}  // namespace qx
