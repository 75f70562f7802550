#include "host/desktop_notes.h"

#include <gio/gio.h>

#include <cstring>
#include <iostream>

namespace qx {

void NoteTransparencyWithoutCompositor(GtkWidget* window, double opacity) {
  static bool said = false;
  if (said || opacity >= 1.0 || gdk_screen_is_composited(gtk_widget_get_screen(window))) return;
  said = true;
  std::cerr << "qxcockpit: note: no compositing manager runs; the bar's transparency has no effect"
            << std::endl;
}

namespace {

// The tray libraries warn about a missing session bus each on their own; the note above says it.
void DropSessionBusWarnings(const gchar* domain, GLogLevelFlags level, const gchar* message,
                            gpointer) {
  if (message && std::strstr(message, "session bus")) return;
  g_log_default_handler(domain, level, message, nullptr);
}

bool TrayHostRuns() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_object_unref(bus);
  return owned;
}

}  // namespace

void NoteTrayHost() {
  static bool said = false;
  if (said) return;
  said = true;
  for (const char* domain : {"libayatana-appindicator", "LIBDBUSMENU-GLIB"})
    g_log_set_handler(domain, G_LOG_LEVEL_WARNING, &DropSessionBusWarnings, nullptr);
  if (!TrayHostRuns())
    std::cerr << "qxcockpit: note: no tray host (StatusNotifier) on the session bus; the tray "
                 "icon falls back to the system tray, where there is one"
              << std::endl;
}

}  // namespace qx
