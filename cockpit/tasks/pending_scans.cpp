#include "tasks/pending_scans.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "tasks/durable_file.h"
#include "text/text_files.h"

namespace qx {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStampDigits = 20;
constexpr const char* kFailedPrefix = "failed-";
constexpr const char* kReasonSuffix = ".reason";

bool IsEntryName(const std::string& name) {
  return name.size() > kStampDigits && name[kStampDigits] == '-' &&
         name.find('-', kStampDigits + 1) != std::string::npos &&
         std::all_of(name.begin(), name.begin() + kStampDigits,
                     [](char c) { return c >= '0' && c <= '9'; }) &&
         !name.ends_with(kPartSuffix);
}

// "<stamp>-<kind>-<name>": the kind and the name.
std::pair<std::string, std::string> KindAndName(const std::string& entry) {
  if (!IsEntryName(entry)) return {"scan", entry};
  const std::size_t dash = entry.find('-', kStampDigits + 1);
  return {entry.substr(kStampDigits + 1, dash - kStampDigits - 1), entry.substr(dash + 1)};
}

// A file renamed in keeps the mode its writer gave it; in the cockpit's folders files are the
// user's alone: the group's and others' rights go (the owner's stay as they are). A file of
// another account stays as it is (its folder is the user's alone).
void MakeOwnerOnly(const fs::path& file) {
  std::error_code ignored;
  fs::permissions(file, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove,
                  ignored);
}

std::int64_t StampOf(const std::string& name) {
  return std::stoll(name.substr(0, kStampDigits));
}

}  // namespace

// ---- TPendingClaim ----

TPendingClaim::TPendingClaim(std::shared_ptr<TPendingScans> owner, fs::path entry,
                             bool offeredBefore)
    : owner_(std::move(owner)), entry_(std::move(entry)), offeredBefore_(offeredBefore) {}

TPendingClaim::~TPendingClaim() {
  if (!done_) owner_->Release(entry_, false);
}

std::string TPendingClaim::OriginalName() const {
  return KindAndName(entry_.filename().string()).second;
}

std::string TPendingClaim::Kind() const {
  return KindAndName(entry_.filename().string()).first;
}

bool TPendingClaim::Superseded() const {
  return owner_->Superseded(entry_);
}

void TPendingClaim::Hold() {
  if (!done_) owner_->Hold(entry_);
}

bool TPendingClaim::OthersInHand() const {
  return owner_->AnyClaimed();
}

void TPendingClaim::Done() {
  if (done_) return;
  done_ = true;
  owner_->Release(entry_, true);
}

// ---- TPendingScans ----

TPendingScans::TPendingScans(fs::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec)) {
    const std::string name = e.path().filename().string();
    // A copy cut short: its source is still in the watched folder.
    if (name.ends_with(kPartSuffix)) fs::remove(e.path(), ec);
    if (!IsEntryName(name)) continue;
    lastStamp_ = std::max(lastStamp_, StampOf(name));
    offered_.insert(name);
  }
  RemoveOrphanNotes(folder_);
}

std::string TPendingScans::NewEntryName(const fs::path& source, const std::string& kind) {
  std::int64_t stamp;
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    stamp = lastStamp_ = std::max<std::int64_t>(now, lastStamp_ + 1);
  }
  char digits[kStampDigits + 1];
  std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(stamp));
  return digits + ("-" + kind + "-" + source.filename().string());
}

fs::path TPendingScans::Take(const fs::path& source, const std::string& kind) {
  fs::create_directories(folder_);
  fs::path entry = folder_ / NewEntryName(source, kind);

  std::error_code ec;
  if (!fs::is_symlink(source, ec)) {
    fs::rename(source, entry, ec);
    if (!ec) {
      MakeOwnerOnly(entry);
      try {
        CheckedSync(folder_);
      } catch (const fs::filesystem_error&) {
        // Not durable: the file goes back where it was, to be taken again.
        std::error_code ignored;
        fs::rename(entry, source, ignored);
        throw;
      }
      // One rename: the pending folder's sync made it durable on journalling file systems.
      SyncPath(source.parent_path());
      return entry;
    }
    if (ec != std::errc::cross_device_link)
      throw fs::filesystem_error("cannot take", source, entry, ec);
  }
  // Another file system (or a link): copy, and remove the source only once the copy is safe.
  CopyFileDurably(source, entry);
  fs::remove(source, ec);
  if (ec) {
    // The source stays: so must nothing else, or the scan would be taken twice.
    std::error_code ignored;
    fs::remove(entry, ignored);
    SyncPath(folder_);
    throw fs::filesystem_error("cannot remove the taken file", source, ec);
  }
  // Should the removal not survive a power cut, the scan is taken once more: nothing is lost.
  SyncPath(source.parent_path());
  return entry;
}

fs::path TPendingScans::FailedFolder() const {
  const fs::path pending = folder_.has_filename() ? folder_ : folder_.parent_path();
  return pending.parent_path() / "failed";
}

fs::path TPendingScans::SetAside(const fs::path& source, const std::string& kind,
                                 const std::string& reason) {
  return MoveAside(source, NewEntryName(source, kind), reason);
}

fs::path TPendingScans::SetAside(TPendingClaim& claim, const std::string& reason) {
  fs::path aside = MoveAside(claim.Entry(), claim.Entry().filename().string(), reason);
  claim.Done();
  return aside;
}

fs::path TPendingScans::MoveAside(const fs::path& file, const std::string& name,
                                  const std::string& reason) {
  fs::path aside = FailedFolder() / name;
  std::error_code ec;
  fs::create_directories(aside.parent_path(), ec);
  if (!ec) fs::rename(file, aside, ec);
  if (ec && file.parent_path() == folder_) {
    // The failed folder cannot be reached by a rename (another file system): the entry stays in
    // the pending folder under a name that is no entry's, so that it is never offered again.
    aside = folder_ / (kFailedPrefix + name);
    ec.clear();
    fs::rename(file, aside, ec);
  }
  if (ec) throw fs::filesystem_error("cannot set aside", file, aside, ec);
  MakeOwnerOnly(aside);
  SyncPath(aside.parent_path());
  SyncPath(file.parent_path());
  try {
    WriteTextFile(aside.string() + kReasonSuffix, reason + "\n");
  } catch (const std::exception&) {
    // The operator is told the reason anyway; the file itself is where it must be.
  }
  return aside;
}

std::vector<fs::path> TPendingScans::Entries() const {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec))
    if (IsEntryName(e.path().filename().string())) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::shared_ptr<TPendingClaim> TPendingScans::ClaimOldest() {
  std::lock_guard lock(mutex_);
  if (claimed_.size() >= kClaimsAhead || std::chrono::steady_clock::now() < notBefore_)
    return nullptr;
  for (const fs::path& entry : Entries()) {
    const std::string name = entry.filename().string();
    if (claimed_.contains(name) || held_.contains(name)) continue;
    // Handed out in order only: an entry older than one still claimed (let go unfinished
    // meanwhile) waits until that one is let go too.
    if (!claimed_.empty() && name < *claimed_.rbegin()) return nullptr;
    if (!held_.empty() && name < *held_.rbegin()) return nullptr;
    claimed_.insert(name);
    const bool before = !offered_.insert(name).second;
    return std::make_shared<TPendingClaim>(shared_from_this(), entry, before);
  }
  return nullptr;
}

bool TPendingScans::Superseded(const fs::path& entry) const {
  std::lock_guard lock(mutex_);
  return superseded_.contains(entry.filename().string());
}

bool TPendingScans::AnyClaimed() const {
  std::lock_guard lock(mutex_);
  return !claimed_.empty();
}

void TPendingScans::SetWakeUp(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

void TPendingScans::Hold(const fs::path& entry) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    const std::string name = entry.filename().string();
    if (claimed_.erase(name) == 0) return;
    held_.insert(name);
    wake = wake_;
  }
  if (wake) wake();  // a claim in hand fewer: the next entry may be handed out
}

void TPendingScans::Release(const fs::path& entry, bool done) {
  if (done) {
    std::error_code ignored;
    fs::remove(entry, ignored);
    SyncPath(folder_);
    RemoveNotes(entry);
  }
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    const std::string name = entry.filename().string();
    claimed_.erase(name);
    held_.erase(name);
    if (done) {
      offered_.erase(name);
      superseded_.erase(name);
      failedRounds_ = 0;
    } else if (superseded_.erase(name) == 0) {
      // 1, 2, 4, then every 8 s while the scan cannot be stored.
      const auto wait = std::chrono::seconds(1 << std::min(failedRounds_++, 3));
      notBefore_ = std::chrono::steady_clock::now() + wait;
      // The later entries handed out already must not go before this one.
      for (const auto* inHand : {&claimed_, &held_})
        for (const std::string& later : *inHand)
          if (later > name) superseded_.insert(later);
    }
    wake = wake_;
  }
  if (wake) wake();
}

}  // namespace qx
