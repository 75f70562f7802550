#include "host/file_manager.h"

#include <gio/gio.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "couchdb/couch_settings.h"

namespace qx {

namespace {

struct TShowRequest {
  std::string fileUri;
  std::string folderUri;
  std::function<void(TShowFileResult)> done;
};

void Finish(std::unique_ptr<TShowRequest> request, TShowFileResult result) {
  if (request->done) request->done(result);
}

void OpenFolder(std::unique_ptr<TShowRequest> request) {
  GError* error = nullptr;
  // The folder's program gets the cockpit's environment without its secrets.
  GAppLaunchContext* context = g_app_launch_context_new();
  for (std::string_view secret : kSecretSettings)
    g_app_launch_context_unsetenv(context, std::string(secret).c_str());
  const bool launched =
      g_app_info_launch_default_for_uri(request->folderUri.c_str(), context, &error);
  g_object_unref(context);
  if (launched) {
    Finish(std::move(request), TShowFileResult::FolderOpened);
    return;
  }
  std::cerr << "qxcockpit: the folder " << request->folderUri
            << " could not be opened: " << (error ? error->message : "no handler") << std::endl;
  g_clear_error(&error);
  Finish(std::move(request), TShowFileResult::Failed);
}

void OnShown(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TShowRequest> request(static_cast<TShowRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    Finish(std::move(request), TShowFileResult::ShownByFileManager);
    return;
  }
  // No file manager owns the name and none can be started for it, or the one there refused.
  g_clear_error(&error);
  OpenFolder(std::move(request));
}

void OnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TShowRequest> request(static_cast<TShowRequest*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_clear_error(&error);
    OpenFolder(std::move(request));
    return;
  }
  const char* uris[] = {request->fileUri.c_str(), nullptr};
  // The file manager may be started by the bus on demand (auto-start stays allowed).
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kFileManagerTimeoutMs, nullptr, &OnShown, request.release());
  g_object_unref(bus);
}

}  // namespace

std::string FileUrl(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string url = uri ? uri : "";
  g_free(uri);
  return url;
}

void ShowInFileManager(const std::string& path, std::function<void(TShowFileResult)> done) {
  auto request = std::make_unique<TShowRequest>();
  request->done = std::move(done);
  char* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  char* folder = g_path_get_dirname(absolute);
  request->fileUri = FileUrl(absolute);
  request->folderUri = FileUrl(folder);
  g_free(folder);
  g_free(absolute);
  if (request->fileUri.empty() || request->folderUri.empty()) {
    std::cerr << "qxcockpit: no file to show: " << path << std::endl;
    Finish(std::move(request), TShowFileResult::Failed);
    return;
  }
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &OnSessionBus, request.release());
}

}  // namespace qx
