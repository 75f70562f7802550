#pragma once
// Scans taken from a watched folder and not yet stored. Taking a file moves it into the pending
// folder (one atomic rename, or a synced copy across file systems) before anything else happens
// to it; it leaves that folder only when the application says it is done with it. So a scan
// survives a restart of folder watching, the program closing or being killed, and a power cut
// between the file disappearing from the watched folder and its measurement being stored: at the
// next start the entries are offered again, oldest first. A file that can never be stored (it
// cannot be read, or is too large) is set aside into the failed folder instead, with its reason.
//
// Entry names are "<20-digit taking time in ns>-<kind>-<original file name>", so the name order
// is the order the files were taken in; the kind ("scan" or "tdf", a target file) is what the
// watched folder said about the file. Shared by the watcher tasks (any thread) and the main thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qx {

class TPendingScans;

// The right to handle one pending entry, held by whoever handles it now. Done() removes the entry
// for good; an entry whose claim ends without Done() is offered again.
class TPendingClaim {
 public:
  TPendingClaim(std::shared_ptr<TPendingScans> owner, std::filesystem::path entry,
                bool offeredBefore);
  ~TPendingClaim();
  TPendingClaim(const TPendingClaim&) = delete;
  TPendingClaim& operator=(const TPendingClaim&) = delete;

  const std::filesystem::path& Entry() const { return entry_; }
  // The file name the scan had in its watched folder.
  std::string OriginalName() const;
  std::string Kind() const;
  // The scan was handed out before (in this run, or in one that ended before it was done with
  // it): its measurement may be stored already.
  bool OfferedBefore() const { return offeredBefore_; }
  // An older entry was let go unfinished after this one was handed out: this one is not to be
  // handled now (let it go unfinished; it is offered again after the older one).
  bool Superseded() const;
  // A note kept with the entry until it is done, on disk before SetNote returns: what was done
  // for the scan already (a command sent) survives a kill. Raises std::system_error when it
  // cannot be written.
  std::optional<std::string> Note(const std::string& name) const;
  void SetNote(const std::string& name, const std::string& value);
  // Handled, but not done until what it waits for is saved with the scans handled after it: it
  // no longer counts among the claims in hand, so the next entries are handed out meanwhile.
  void Hold();
  // Another entry is claimed and not held: a scan is being converted or waits to be handled.
  bool OthersInHand() const;
  void Done();

 private:
  std::shared_ptr<TPendingScans> owner_;
  std::filesystem::path entry_;
  bool offeredBefore_;
  bool done_ = false;
};

class TPendingScans : public std::enable_shared_from_this<TPendingScans> {
 public:
  explicit TPendingScans(std::filesystem::path folder);

  const std::filesystem::path& Folder() const { return folder_; }

  // Moves `source` into the pending folder and makes that durable (every write, flush and sync
  // checked); returns the entry. Throws std::filesystem::filesystem_error (EFileCopy when the
  // copy across file systems failed) when it cannot be taken: the source stays where it was and
  // nothing of it is left in the pending folder.
  std::filesystem::path Take(const std::filesystem::path& source, const std::string& kind);

  // "failed" beside the pending folder: files that can never be stored (they cannot be read, or
  // they are too large) lie there under an entry's name, each with "<name>.reason" saying why.
  std::filesystem::path FailedFolder() const;
  // Moves a file not taken (in a watched folder) or a claimed entry (then done) into the failed
  // folder with its reason; returns where it lies now. An entry the failed folder cannot reach by
  // a rename stays in the pending folder as "failed-<entry name>", no longer an entry. Throws
  // std::filesystem::filesystem_error when it cannot be moved: it stays where it was.
  std::filesystem::path SetAside(const std::filesystem::path& source, const std::string& kind,
                                 const std::string& reason);
  std::filesystem::path SetAside(TPendingClaim& claim, const std::string& reason);

  // The oldest entry not claimed yet, in taking order, while fewer than kClaimsAhead are claimed
  // and not held (one is stored while the next is converted); an entry let go unfinished is
  // offered again after 1 s, after 2, 4 and then 8 s when that happens again in a row, and the
  // later entries handed out meanwhile (held ones too) are superseded.
  std::shared_ptr<TPendingClaim> ClaimOldest();
  bool AnyClaimed() const;
  bool Superseded(const std::filesystem::path& entry) const;
  static constexpr std::size_t kClaimsAhead = 2;
  // Entries lying in the folder, oldest first.
  std::vector<std::filesystem::path> Entries() const;

  // Called whenever an entry is released or done, from the thread that did it.
  void SetWakeUp(std::function<void()> wake);

 private:
  friend class TPendingClaim;
  void Release(const std::filesystem::path& entry, bool done);
  void Hold(const std::filesystem::path& entry);
  std::string NewEntryName(const std::filesystem::path& source, const std::string& kind);
  std::filesystem::path MoveAside(const std::filesystem::path& file, const std::string& name,
                                  const std::string& reason);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::set<std::string> claimed_;
  std::set<std::string> held_;     // claimed, handled, waiting to be done
  std::set<std::string> offered_;  // handed out before, or left by an earlier run
  std::int64_t lastStamp_ = 0;
  std::chrono::steady_clock::time_point notBefore_{};
  int failedRounds_ = 0;              // entries let go unfinished in a row
  std::set<std::string> superseded_;  // claimed, but an older entry was let go unfinished
  std::function<void()> wake_;
};

// The notes of pending entries (TPendingClaim::Note): "notes/<entry name>.<note name>" in the
// pending folder. RemoveNotes drops an entry's; RemoveOrphanNotes those whose entry is gone.
void RemoveNotes(const std::filesystem::path& entry);
void RemoveOrphanNotes(const std::filesystem::path& pendingFolder);

}  // namespace qx
