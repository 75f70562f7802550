/*
 * Prints two desktop notes on stderr, each at most once per process through function-local flags.
 * The transparency note checks whether the window's screen is composited. The tray note first
 * installs warning-level log handlers that drop the tray libraries' "session bus" complaints. It
 * then asks the session bus asynchronously, through a callback chain, whether
 * org.kde.StatusNotifierWatcher has an owner. The note is printed when the bus cannot be reached,
 * when the call fails or times out, or when the name is unowned.
 */
#include "host/desktop_notes.h"

#include <gio/gio.h>

#include <cstring>
#include <iostream>

namespace qx {

void NoteTransparencyWithoutCompositor(GtkWidget* window, double opacity) {
  static bool said = false;
  // The flag is set only when the note is actually printed, so earlier calls with an opaque layout
  // or a running compositor do not use it up.
  if (said || opacity >= 1.0 || gdk_screen_is_composited(gtk_widget_get_screen(window))) return;
  said = true;
  std::cerr << "qxcockpit: note: no compositing manager runs; the bar's transparency has no effect"
            << std::endl;
}

namespace {

// The tray libraries warn about a missing session bus each on their own; the note above says it.
void DropSessionBusWarnings(const gchar* domain, GLogLevelFlags level, const gchar* message,
                            gpointer) {
  // Only messages that mention "session bus" are dropped; everything else still reaches GLib's
  // default handler.
  if (message && std::strstr(message, "session bus")) return;
  g_log_default_handler(domain, level, message, nullptr);
}

void SayNoTrayHost() {
  std::cerr << "qxcockpit: note: no tray host (StatusNotifier) on the session bus; the tray "
               "icon falls back to the system tray, where there is one"
            << std::endl;
}

// Asked asynchronously, so the start does not wait for the bus.
void OnWatcherOwned(GObject* bus, GAsyncResult* result, gpointer) {
  // A failed or timed-out call leaves the reply null and `owned` FALSE, so a bus that does not
  // answer within the one-second timeout counts as having no tray host.
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  if (!owned) SayNoTrayHost();
}

void OnSessionBus(GObject*, GAsyncResult* result, gpointer) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    SayNoTrayHost();
    return;
  }
  g_dbus_connection_call(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &OnWatcherOwned, nullptr);
  g_object_unref(bus);  // the call keeps its own reference
}

}  // namespace

void NoteTrayHost() {
  static bool said = false;
  if (said) return;
  said = true;
  // The handlers apply only to warnings and only in these two log domains.
  for (const char* domain : {"libayatana-appindicator", "LIBDBUSMENU-GLIB"})
    g_log_set_handler(domain, G_LOG_LEVEL_WARNING, &DropSessionBusWarnings, nullptr);
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &OnSessionBus, nullptr);
}

}  // namespace qx
