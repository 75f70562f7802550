#pragma once
// Other programs' top-level windows on an X11 display, as the window manager lists them.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace qx {

// The window manager's list `listAtom` ("_NET_CLIENT_LIST" or, bottom first,
// "_NET_CLIENT_LIST_STACKING"), else (no window manager) the root window's children.
std::vector<::Window> TopLevelWindows(Display* display, const char* listAtom);
// _NET_WM_NAME (UTF-8), else WM_NAME; "" when the window has neither.
std::string WindowTitle(Display* display, ::Window window);

}  // namespace qx
