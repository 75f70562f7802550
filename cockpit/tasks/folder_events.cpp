/*
 * Watches whole folders through one inotify descriptor and keeps the set of files in them that
 * some program holds open. Watch adds a folder unless polling is forced, the folder is on a file
 * system IsRemoteFileSystem names, or inotify refuses it. Wait polls the inotify descriptor
 * together with an eventfd and hands inotify's queue to ReadEvents, which updates the open set and
 * says whether a file was closed after writing or moved in. WakeUp writes to the eventfd from any
 * thread to end a Wait.
 */
#include "tasks/folder_events.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qx {
namespace fs = std::filesystem;

namespace {

// IN_ONLYDIR makes adding a watch fail for a path that is not a directory.
constexpr std::uint32_t kWatchMask = IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE |
                                     IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

bool PollingForced() {
  // Only the exact value "1" forces polling; unset or any other value leaves inotify in use.
  const char* value = std::getenv("QXCOCKPIT_POLL_FOLDERS");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool IsRemoteFileSystem(const fs::path& folder) {
  struct statfs info {};
  // A folder that cannot be examined counts as local, so Watch still tries inotify on it.
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
      return true;
    default:
      return false;
  }
}

TFolderEvents::TFolderEvents() {
  // On failure either descriptor stays -1; Watch and ReadEvents then give up at once. Both are
  // non-blocking, so a drained read ends with an error instead of waiting.
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TFolderEvents::~TFolderEvents() {
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

bool TFolderEvents::Watch(const fs::path& folder) {
  if (inotify_ < 0 || PollingForced()) return false;
  // The map is keyed by watch descriptor, so an already watched path is found by searching it.
  for (const auto& [wd, path] : folders_)
    if (path == folder) return true;
  if (IsRemoteFileSystem(folder)) return false;
  int wd = ::inotify_add_watch(inotify_, folder.c_str(), kWatchMask);
  if (wd < 0) return false;
  folders_[wd] = folder;
  return true;
}

bool TFolderEvents::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A deadline just reached still gets one poll with a zero timeout; only a negative remainder
    // ends the wait.
    if (left.count() < 0) return false;
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // Each poll lasts at most 60 s and the loop then recomputes what is left: a 150 s timeout
    // takes three polls.
    int ready = ::poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60000)));
    if (ready < 0 && errno != EINTR) return false;
    // A wake-up wins over file events: reading resets the counter, pending inotify events are
    // still consumed, and false is returned even if a file became complete.
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
      ReadEvents();
      return false;
    }
    if ((fds[0].revents & POLLIN) && ReadEvents()) return true;
  }
}

void TFolderEvents::Drain() {
  ReadEvents();
}

bool TFolderEvents::HeldOpen(const fs::path& file) const {
  return open_.contains(file);
}

void TFolderEvents::WakeUp() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
}

bool TFolderEvents::ReadEvents() {
  if (inotify_ < 0) return false;
  bool complete = false;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    ssize_t length = ::read(inotify_, buffer, sizeof buffer);
    if (length <= 0) break;
    for (char* p = buffer; p < buffer + length;) {
      auto* event = reinterpret_cast<inotify_event*>(p);
      // Each record is the fixed header followed by len bytes of name, so the next record starts
      // right after it.
      p += sizeof(inotify_event) + event->len;
      auto folder = folders_.find(event->wd);
      // An overflow event names no watched folder, so it is handled before the lookup below skips
      // it.
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: who holds what open is unknown now; the stability look decides.
        open_.clear();
        complete = true;
      }
      if (folder == folders_.end()) continue;
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The folder is gone (or moved away): watched again when it is back at its path.
        if (!(event->mask & IN_IGNORED)) ::inotify_rm_watch(inotify_, event->wd);
        std::erase_if(open_, [&](const fs::path& f) { return f.parent_path() == folder->second; });
        folders_.erase(folder);
        continue;
      }
      // Events without a name concern the folder itself, and subdirectories are not tracked.
      if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
      const fs::path file = folder->second / event->name;
      // A file counts as held from its first open or write until a close, a move out or a
      // deletion.
      if (event->mask & (IN_OPEN | IN_MODIFY)) open_.insert(file);
      if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_FROM | IN_DELETE))
        open_.erase(file);
      if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        open_.erase(file);
        complete = true;
      }
    }
  }
  return complete;
}

}  // namespace qx
