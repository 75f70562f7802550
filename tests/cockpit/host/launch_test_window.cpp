// A small X program for the launcher tests: one plain top-level window titled with the first
// argument (else $QX_TEST_WINDOW_TITLE). Once the window is mapped it appends
// "<pid> <window id> <working folder>" to the file $QX_TEST_WINDOW_LOG, then waits to be ended.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : std::getenv("QX_TEST_WINDOW_TITLE");
  if (!title) title = "launch test window";
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 50, 50, 320, 200, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, title);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title),
                  static_cast<int>(std::strlen(title)));
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  XEvent event;
  do {
    XNextEvent(display, &event);
  } while (event.type != MapNotify);

  if (const char* log = std::getenv("QX_TEST_WINDOW_LOG")) {
    char folder[PATH_MAX] = "";
    if (!getcwd(folder, sizeof folder)) folder[0] = '\0';
    const std::string line =
        std::to_string(getpid()) + " " + std::to_string(window) + " " + folder + "\n";
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // One write: lines of several instances never mix.
      if (write(fd, line.data(), line.size()) < 0) std::perror("launch_test_window");
      close(fd);
    }
  }
  for (;;)
    XNextEvent(display, &event);
}
