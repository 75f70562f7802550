#pragma once
// "Show the file": the desktop's file manager opens the file's folder with the file selected,
// through org.freedesktop.FileManager1.ShowItems on the session bus. Without a session bus, or
// when no file manager answers there, the folder is opened with the desktop's default handler
// for folders instead. Main thread (the default GLib main context); returns at once, the work
// finishes in the main loop.

#include <functional>
#include <string>

namespace qx {

enum class TShowFileResult {
  ShownByFileManager,  // a file manager took ShowItems
  FolderOpened,        // the folder went to the default handler
  Failed,              // neither worked (said once on stderr)
};

// How long a file manager may take to answer (one started on demand by the bus included).
constexpr int kFileManagerTimeoutMs = 10000;

// The file URL of an absolute path ("" when it has none).
std::string FileUrl(const std::string& path);

// `path` absolute or relative to the current folder. `done`, when given, runs once the outcome
// is known (from the main loop, except for a path that makes no file URI: then at once).
void ShowInFileManager(const std::string& path,
                       std::function<void(TShowFileResult)> done = nullptr);

}  // namespace qx
