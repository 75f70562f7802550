#pragma once
// What the cockpit program does before the application starts: the single-instance lock, the
// cockpit and log folders, the page and the English language file installed when missing.

#include <memory>
#include <string>

namespace qx {

// Held for the life of the process: an exclusive flock on
// $XDG_RUNTIME_DIR/qxcockpit-C4139932-3EF8-4ABF-957E-490FBAFC6E31.lock (without XDG_RUNTIME_DIR:
// the same name in $XDG_CACHE_HOME/qxcockpit/, default ~/.cache/qxcockpit/, a folder made the
// user's alone, 0700).
class TSingleInstanceLock {
 public:
  TSingleInstanceLock();
  ~TSingleInstanceLock();
  TSingleInstanceLock(const TSingleInstanceLock&) = delete;
  TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;
  // False when another cockpit holds the lock. Raises std::runtime_error when the lock file
  // cannot be opened.
  bool Acquired() const { return fd_ >= 0 && acquired_; }
  static std::string LockFilePath();

 private:
  int fd_ = -1;
  bool acquired_ = false;
};

// GLib's documents directory (xdg-user-dir DOCUMENTS), else ~/Documents; no trailing "/".
std::string DocumentsFolder();

// The page to install: next to an installed program (<prefix>/share/qxcockpit/ui beside
// <prefix>/bin/qxcockpit or <prefix>/libexec/qxcockpit/qxcockpit-desktop), else the source tree's
// ui/ this program was built from. Empty when neither has an index.html.
std::string InstalledPageFolder();

// Creates `cockpitFolder` (trailing "/") and its "log", both 0700 (also when they were there);
// copies the page into its "ui" when that
// has no index.html, or when the page there came with another version of the program than
// `version` (its "ui/.installed-version"; none: an older program's), so that an upgraded
// package brings its page along; copies each of the page's language files (lang/en.json,
// lang/de.json, ...) to documentsFolder/Varde/lang/ when no file of that name is there. Raises
// std::runtime_error with a
// one-line message.
void PrepareCockpitFolders(const std::string& cockpitFolder, const std::string& documentsFolder,
                           const std::string& pageSource, const std::string& version);

// What every mode of the program starts with: the umask 077 (folders 0700, files 0600 whatever
// started the program), the single-instance lock and the prepared folders. On failure `exitCode` is
// set (2 another cockpit runs, 3 cannot start) and the reason is on stderr.
struct TProgramStart {
  std::unique_ptr<TSingleInstanceLock> lock;
  std::string cockpitFolder;
  std::string documentsFolder;
  int exitCode = 0;
};
TProgramStart BeginProgramStart();

}  // namespace qx
