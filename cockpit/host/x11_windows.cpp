/*
 * Reads window lists and titles from an X11 display with XGetWindowProperty, freeing each returned
 * buffer with XFree. TopLevelWindows prefers a window-manager list property on the root window and
 * falls back to the root's direct children when that list is absent or empty. WindowTitle prefers
 * the UTF-8 _NET_WM_NAME and falls back to WM_NAME.
 */
#include "host/x11_windows.h"

#include <X11/Xatom.h>

namespace qx {

std::vector<::Window> TopLevelWindows(Display* display, const char* listAtom) {
  std::vector<::Window> windows;
  const ::Window root = DefaultRootWindow(display);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is given in 32-bit units, so at most 4096 windows are read and a longer list is cut
  // there.
  if (XGetWindowProperty(display, root, XInternAtom(display, listAtom, False), 0, 4096, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data && count > 0) {
    const auto* ids = reinterpret_cast<const ::Window*>(data);
    windows.assign(ids, ids + count);
  }
  if (data) XFree(data);
  // A list that is missing or empty is treated as having no window manager.
  if (!windows.empty()) return windows;
  ::Window rootReturn = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int childCount = 0;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) && children) {
    windows.assign(children, children + childCount);
    XFree(children);
  }
  return windows;
}

std::string WindowTitle(Display* display, ::Window window) {
  std::string title;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Up to 1024 32-bit units, 4096 bytes of title; count is in bytes for an 8-bit property.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data) == Success &&
      data && count > 0)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  // An empty _NET_WM_NAME also falls back to WM_NAME.
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

}  // namespace qx
