#pragma once
// Things of the desktop that the cockpit works without, said once on stderr as notes rather than
// left to the libraries' warnings: no compositor (the floating bar's transparency shows nothing)
// and no tray host (the tray icon falls back to the library's own icon in an XEmbed system
// tray, if there is one).

#include <gtk/gtk.h>

namespace qx {

// Call when a layout with `opacity` below 1 is applied to `window`.
void NoteTransparencyWithoutCompositor(GtkWidget* window, double opacity);
// Call before the tray icon is created. Also keeps the tray libraries' own session-bus warnings
// out of the log.
void NoteTrayHost();

}  // namespace qx
