#pragma once
// What the kernel tells about the watched folders (inotify), for the folder watcher's thread: a
// file closed after writing or moved in wakes the watcher at once, and a file some program holds
// open is not taken. Folders inotify cannot see into (network and FUSE mounts, where the writer
// is on another machine) or cannot watch are polled instead; so are all folders when
// QXCOCKPIT_POLL_FOLDERS=1.

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace qx {

class TFolderEvents {
 public:
  TFolderEvents();
  ~TFolderEvents();
  TFolderEvents(const TFolderEvents&) = delete;
  TFolderEvents& operator=(const TFolderEvents&) = delete;

  // Watches `folder` when inotify can see its writers (again, after it was removed and came
  // back). False: the folder is to be polled.
  bool Watch(const std::filesystem::path& folder);

  // Waits up to `timeout` for a file closed after writing or moved into a watched folder, or for
  // WakeUp. True when a file became complete.
  bool Wait(std::chrono::milliseconds timeout);
  // Reads what has happened so far without waiting.
  void Drain();
  // A program opened the file (or wrote to it) and has not closed it since.
  bool HeldOpen(const std::filesystem::path& file) const;

  // Any thread: ends a Wait early.
  void WakeUp();

 private:
  bool ReadEvents();  // true when a file became complete

  int inotify_ = -1;
  int wake_ = -1;
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder
  std::set<std::filesystem::path> open_;
};

// True for file systems whose writers inotify does not see (NFS, SMB/CIFS, FUSE and the like).
bool IsRemoteFileSystem(const std::filesystem::path& folder);

}  // namespace qx
