// TChromiumHostForm's tray icon and its menu (libayatana-appindicator3).
#include "host/desktop_window.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>
#include <utility>
#include <vector>

#include "host/desktop_notes.h"
#include "page/page_protocol.h"

namespace qx {

// Builds the menu once and keeps the reference sunk on it until FreeTray. Clicks are dispatched by
// label text, so the labels here must match the strings OnTrayItem compares exactly, mnemonic
// underscores included.
void TChromiumHostForm::ShowTray(TTrayActions actions, const std::string& cockpitFolder) {
  trayActions_ = std::move(actions);
  cockpitFolder_ = cockpitFolder;
  trayMenu_ = gtk_menu_new();
  g_object_ref_sink(trayMenu_);
  struct TItem {
    std::string label;
    bool visible;
    bool check;
  };
  // The monitor items and the separator before them are created hidden. The version item reads "v"
  // plus the version and opens the developer tools.
  const std::vector<TItem> items = {
      {"v" + trayActions_.version, true, false},
      {"Debugging enabled", true, true},
      {"-", false, false},
      {"Monitor 1", false, false},
      {"Monitor 2", false, false},
      {"-", true, false},
      {"_Floating", true, false},
      {"_Right", true, false},
      {"_Bottom", true, false},
      {"-", true, false},
      {"_Settings", true, false},
      {"_Jobs", true, false},
      {"Export support package", true, false},
      {"-", true, false},
      {"E_xit", true, false},
  };
  // The check item starts on when console.log exists. cockpitFolder_ is joined to the name
  // directly, so it must end with a separator.
  const bool logging = g_file_test((cockpitFolder_ + "console.log").c_str(), G_FILE_TEST_EXISTS);
  for (const TItem& item : items) {
    GtkWidget* widget = nullptr;
    if (item.label == "-") {
      widget = gtk_separator_menu_item_new();
    } else if (item.check) {
      widget = gtk_check_menu_item_new_with_mnemonic(item.label.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), logging);
    } else {
      widget = gtk_menu_item_new_with_mnemonic(item.label.c_str());
    }
    if (item.label != "-")
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* menuItem, gpointer data) {
                         const char* text = gtk_menu_item_get_label(menuItem);
                         // The label comes back with its underscores, e.g. "_Floating", which is
                         // the form OnTrayItem expects.
                         static_cast<TChromiumHostForm*>(data)->OnTrayItem(text ? text : "");
                       }),
                       this);
    // no_show_all keeps a later show_all from revealing the hidden items.
    gtk_widget_set_no_show_all(widget, TRUE);
    gtk_widget_set_visible(widget, item.visible);
    gtk_menu_shell_append(GTK_MENU_SHELL(trayMenu_), widget);
  }
  // Called before app_indicator_new, so the tray libraries' bus warnings are already filtered when
  // the indicator starts.
  NoteTrayHost();
  // The program's own icon once installed (hicolor/scalable/apps/qxcockpit.svg); run from its
  // build folder it has none.
  const char* icon = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "qxcockpit")
                         ? "qxcockpit"
                         : "applications-graphics";
  AppIndicator* indicator =
      app_indicator_new("qxcockpit", icon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, "QXCockpit");
  app_indicator_set_menu(indicator, GTK_MENU(trayMenu_));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // indicator_ keeps the reference from app_indicator_new; FreeTray drops it.
  indicator_ = indicator;
}

// Returns the visible items in menu order, with separators as "-" and labels as stored,
// underscores included. Returns an empty list before ShowTray.
std::vector<std::string> TChromiumHostForm::TrayMenuLabels() const {
  std::vector<std::string> labels;
  if (!trayMenu_) return labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(trayMenu_));
  for (GList* it = children; it; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (!gtk_widget_get_visible(widget)) continue;
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
      labels.push_back("-");
    } else {
      const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
      labels.push_back(text ? text : "");
    }
  }
  g_list_free(children);
  return labels;
}

// Labels are compared with underscores removed, so "Exit" matches "E_xit" and "Floating" matches
// "_Floating". Hidden items can match too. The first match fires the same "activate" handler as a
// click. Returns false before ShowTray or when no label matches.
bool TChromiumHostForm::ActivateTrayItem(const std::string& label) {
  if (!trayMenu_) return false;
  bool found = false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(trayMenu_));
  for (GList* it = children; it && !found; it = it->next) {
    GtkWidget* widget = GTK_WIDGET(it->data);
    if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) continue;
    std::string text = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
    std::erase(text, '_');
    if (text == label) {
      gtk_menu_item_activate(GTK_MENU_ITEM(widget));
      found = true;
    }
  }
  g_list_free(children);
  return found;
}

// Marks the page as loading before anything else. Floating (empty orientation) always re-applies
// the layout. Any other orientation re-applies it only when changeOrientation reports a change;
// otherwise the loading mark is reset and false is returned. Without a config callback, true is
// returned but no layout is applied.
bool TChromiumHostForm::Reorient(const std::string& orientation) {
  chrome_->CommitState(page::kCommitSetIsLoading, "true");
  const bool changed =
      trayActions_.changeOrientation && trayActions_.changeOrientation(orientation);
  if (orientation.empty() || changed) {
    if (trayActions_.config) ApplyLayout(trayActions_.config());
    return true;
  }
  chrome_->CommitState(page::kCommitSetIsLoading, "false");
  return false;
}

void TChromiumHostForm::OnTrayItem(const std::string& label) {
  if (label == "v" + trayActions_.version) {
    chrome_->ShowDevTools();
  } else if (label == "Debugging enabled") {
    // Toggles logging. An existing console.log is copied to console-<local time as
    // %Y%m%d_%H%M%S>.log and then deleted, which turns logging off. Otherwise an empty console.log
    // is created, which turns it on. The base roaming path is set again in both cases.
    const std::string log = cockpitFolder_ + "console.log";
    if (g_file_test(log.c_str(), G_FILE_TEST_EXISTS)) {
      GDateTime* now = g_date_time_new_now_local();
      char* stamp = g_date_time_format(now, "%Y%m%d_%H%M%S");
      const std::string copy = cockpitFolder_ + "console-" + stamp + ".log";
      g_free(stamp);
      g_date_time_unref(now);
      GFile* from = g_file_new_for_path(log.c_str());
      GFile* to = g_file_new_for_path(copy.c_str());
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_file_delete(from, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    } else {
      g_file_set_contents(log.c_str(), "", 0, nullptr);
    }
    chrome_->SetBaseRoamingPath(cockpitFolder_);
  } else if (label == "_Floating") {
    Reorient("");
  } else if (label == "_Right") {
    Reorient("vertical");
  } else if (label == "_Bottom") {
    Reorient("horizontal");
  } else if (label == "_Settings" || label == "_Jobs") {
    GdkRectangle work{0, 0, 0, 0};  // without a display's work area: the window's own size
    // Uses the work area of the monitor that holds the main window. With no GdkWindow or monitor
    // the size stays 0×0, and OpenSecondaryWindow then falls back to 1200×750.
    GdkWindow* gdkWindow = gtk_widget_get_window(window_);
    if (gdkWindow) {
      GdkMonitor* monitor =
          gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow), gdkWindow);
      if (monitor) gdk_monitor_get_workarea(monitor, &work);
    }
    OpenSecondaryWindow(label == "_Jobs" ? "qxcockpit/jobs" : "qxcockpit/settings", work.width,
                        work.height);
  } else if (label == "Export support package") {
    // A missing callback makes its menu item do nothing.
    if (trayActions_.exportSupportPackage) trayActions_.exportSupportPackage();
  } else if (label == "E_xit") {
    if (trayActions_.exit) trayActions_.exit();
  }
}

void TChromiumHostForm::FreeTray() {
  // Drops the indicator's reference, then destroys the menu and releases the reference ShowTray
  // sank on it.
  if (indicator_) g_object_unref(indicator_);
  if (trayMenu_) {
    gtk_widget_destroy(trayMenu_);
    g_object_unref(trayMenu_);
  }
}

}  // namespace qx
