#pragma once
// A window property of format 32 as read back from the X server (Xlib hands such values over as
// longs, whatever their type): empty when the window lacks it.
#include <X11/Xlib.h>

#include <vector>

namespace qx::test {

inline std::vector<long> XWindowProperty(Display* display, ::Window window, const char* name,
                                         Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  XSync(display, False);
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

}  // namespace qx::test
