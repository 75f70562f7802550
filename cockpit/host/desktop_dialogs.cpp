// TChromiumHostForm's dialogs: the message box, the file and folder pickers, "show the file".
#include "host/desktop_window.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "host/file_manager.h"

namespace qx {

// Runs a modal information box with a single OK button and blocks in GTK's nested loop until it is
// dismissed. The text goes in through "%s", so any percent signs in it are shown as they are
// rather than read as a format.
void TChromiumHostForm::ShowMessage(const std::string& text) {
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "QXCockpit");
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Shared by the three pickers: `action` is cast straight to a GtkFileChooserAction. The accept
// button reads "_Save" only for saving and "_Open" for everything else, folders included. Returns
// nothing on cancel or when no local file name comes back.
std::optional<std::string> TChromiumHostForm::RunChooser(int action, const std::string& mask,
                                                         const std::string& defaultExtension) {
  const auto chooserAction = static_cast<GtkFileChooserAction>(action);
  const char* accept = chooserAction == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("QXCockpit", GTK_WINDOW(window_), chooserAction, accept, nullptr);
  // With no mask every file is offered. Otherwise the mask is both the filter's shown name and its
  // single glob pattern, e.g. "*.json".
  if (!mask.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, mask.c_str());
    gtk_file_filter_add_pattern(filter, mask.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  if (chooserAction == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (file) {
      chosen = file;
      g_free(file);
      // The extension is added only when the last path component has no dot: "/home/u/report" with
      // "json" gives "/home/u/report.json", while "/home/u/report.txt" is kept. With no slash at
      // all, rfind gives npos and npos+1 wraps to 0, so the whole name is searched.
      if (!defaultExtension.empty() &&
          chosen->find('.', chosen->rfind('/') + 1) == std::string::npos)
        *chosen += "." + defaultExtension;
    }
  }
  g_object_unref(chooser);
  return chosen;
}

std::optional<std::string> TChromiumHostForm::PickFolder() {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, {}, {});
}

std::optional<std::string> TChromiumHostForm::PickFile(const std::string& mask) {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_OPEN, mask, {});
}

std::optional<std::string> TChromiumHostForm::PickSaveFile(const std::string& defaultExtension,
                                                           const std::string& mask) {
  return RunChooser(GTK_FILE_CHOOSER_ACTION_SAVE, mask, defaultExtension);
}

void TChromiumHostForm::ShowInFileManager(const std::string& path) {
  qx::ShowInFileManager(path);
}

}  // namespace qx
