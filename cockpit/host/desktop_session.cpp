#include "host/desktop_session.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace qx {

namespace {

gboolean QuitOnSignal(gpointer) {
  gtk_main_quit();
  return G_SOURCE_CONTINUE;
}

gboolean QuitOnce(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

bool OpenDesktopSession() {
  // Docking uses X11 window properties.
  gdk_set_allowed_backends("x11");
  // The name and icon that window managers, task bars and the tray show; the window class
  // ("qxcockpit") matches the desktop entry's StartupWMClass.
  g_set_prgname("qxcockpit");
  if (!gtk_init_check(nullptr, nullptr) || gdk_display_get_default() == nullptr) return false;
  g_set_application_name("QXCockpit");
  gtk_window_set_default_icon_name("qxcockpit");
  return true;
}

TDesktopSignals::TDesktopSignals()
    : sigint_(g_unix_signal_add(SIGINT, &QuitOnSignal, nullptr)),
      sigterm_(g_unix_signal_add(SIGTERM, &QuitOnSignal, nullptr)) {}

TDesktopSignals::~TDesktopSignals() {
  g_source_remove(sigint_);
  g_source_remove(sigterm_);
}

void RunDesktopSession() {
  gtk_main();
}

void QuitDesktopSession(unsigned delayMs) {
  if (delayMs == 0) {
    gtk_main_quit();
    return;
  }
  g_timeout_add(delayMs, &QuitOnce, nullptr);
}

}  // namespace qx
