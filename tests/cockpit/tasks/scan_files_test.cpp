// Scan files that must never be lost or stored wrong: a full device under the pending or the log
// folder (a tmpfs of a few kilobytes), a scan the cockpit is not allowed to read (root without
// the capabilities that override file permissions), a scan above the size limit (a sparse file),
// a scan that fails to convert when it has no log copy.
// Each ends with the scan either safe where it was, or set aside in the failed folder with its
// reason, and every later scan delivered.
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>

#include "scan_fetch_fixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

const fs::path kScans = fs::path(QX_TEST_DATA_DIR) / "scans";

// A tmpfs of `size` on `folder` while it lives (root only; Mounted() tells).
class TTmpfs {
 public:
  TTmpfs(fs::path folder, const std::string& size) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~TTmpfs() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TTmpfs(const TTmpfs&) = delete;
  TTmpfs& operator=(const TTmpfs&) = delete;
  bool Mounted() const { return mounted_; }
  bool Resize(const std::string& size) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// Root without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in this thread and the threads it starts
// (the watcher's), as long as it lives: file permissions hold for it as for any user.
class TNoPermissionOverride {
 public:
  TNoPermissionOverride() {
    if (::geteuid() != 0) return;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      reduced[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~TNoPermissionOverride() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
  }
  TNoPermissionOverride(const TNoPermissionOverride&) = delete;
  TNoPermissionOverride& operator=(const TNoPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

class ScanFiles : public ScanFetch {
 public:
  void TearDown() override {
    ScanFetch::TearDown();
    ::unsetenv("QXCOCKPIT_MAX_SCAN_MB");
  }
  static fs::path PendingFolder() { return TScanFetch::PendingFolder(); }
  static fs::path FailedFolder() { return PendingFolder().parent_path() / "failed"; }
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The file set aside under `folder` whose name ends with `name`, with its reason beside it.
  static fs::path SetAsideFile(const fs::path& folder, const std::string& name) {
    for (const auto& n : Names(folder))
      if (n.ends_with("-" + name)) return folder / n;
    return {};
  }
  void WatchIn() { Watch({{(root / "in").string(), "SVF", false}}, (root / "log").string()); }
  // "a.svf", then the later scan "b.svf" that must not wait behind it.
  void DropLaterScan() {
    WriteFile(root / "in" / "b.svf", "[Sheet Information]\nB");
    fs::last_write_time(root / "in" / "b.svf", fs::file_time_type::clock::now() + 10s);
  }
};

// ---- A full device ----

struct TFullDiskCase {
  const char* name;
  std::function<void(ScanFiles&)> run;
};

class ScanFilesFullDisk : public ScanFiles, public ::testing::WithParamInterface<TFullDiskCase> {};

// NOLINTNEXTLINE(cppcoreguidelines-interfaces-global-init)
const TFullDiskCase kFullDiskCases[] = {
    {"PendingFolderFull",
     [](ScanFiles& t) {
       TTmpfs device(ScanFiles::PendingFolder(), "20k");
       if (!device.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
       const fs::path scan = t.root / "in" / "job_front.svf";  // 55 KB: more than there is room
       fs::copy_file(kScans / "job_front.svf", scan);
       t.WatchIn();
       const std::string notice = "no space left on the device of " +
                                  ScanFiles::PendingFolder().string() + ": the scan stays in " +
                                  (t.root / "in").string() +
                                  " until there is room: " + scan.string();
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Notices("scan-disk").empty(); }));
       t.pump.RunFor(1500ms);                                                // more passes
       EXPECT_EQ(t.Notices("scan-disk"), std::vector<std::string>{notice});  // said once
       EXPECT_EQ(ReadFile(scan), ReadFile(kScans / "job_front.svf"));        // where it was
       EXPECT_TRUE(ScanFiles::Names(ScanFiles::PendingFolder()).empty());    // no entry, no part
       EXPECT_TRUE(t.Files().empty());
       EXPECT_TRUE(t.LogCopies().empty());

       ASSERT_TRUE(device.Resize("1m"));  // room again: taken at the next pass
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Files().empty(); }));
       EXPECT_EQ(t.Texts(), std::vector<std::string>{ReadTextFile(kScans / "job_front.svf")});
       EXPECT_EQ(t.Notices("scan-disk"), (std::vector<std::string>{notice, ""}));
       EXPECT_FALSE(fs::exists(scan));
       ASSERT_EQ(t.LogCopies().size(), 1u);
       EXPECT_EQ(ReadFile(t.LogCopies()[0]), ReadFile(kScans / "job_front.svf"));
     }},
    {"LogFolderFull",
     [](ScanFiles& t) {
       TTmpfs device(t.root / "log", "20k");
       if (!device.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
       const fs::path scan = t.root / "in" / "job_front.svf";
       fs::copy_file(kScans / "job_front.svf", scan);
       t.WatchIn();
       ASSERT_TRUE(t.pump.RunUntil([&] { return !t.Files().empty(); }));
       // The scan is safe in the pending folder: stored whole, without a log copy.
       EXPECT_EQ(t.Texts(), std::vector<std::string>{ReadTextFile(kScans / "job_front.svf")});
       EXPECT_TRUE(ScanFiles::Names(t.root / "log").empty());  // no copy cut short, no part
       EXPECT_EQ(t.Notices("scan-disk"),
                 std::vector<std::string>{"no space left on the device of " +
                                          (t.root / "log").string() + ": no log copy of " +
                                          scan.string() + " (the scan is still stored)"});
       ASSERT_FALSE(t.Errors().empty());
       EXPECT_EQ(t.Errors()[0].rfind("Error processing file " + scan.string() + ": ", 0), 0u);
       EXPECT_TRUE(t.Pending().empty());

       // With room again, the next scan's copy is whole and the notice ends.
       ASSERT_TRUE(device.Resize("1m"));
       WriteFile(t.root / "in" / "b.svf", "[Sheet Information]\nB");
       ASSERT_TRUE(t.pump.RunUntil([&] { return t.Files().size() == 2; }));
       ASSERT_EQ(t.LogCopies().size(), 1u);
       EXPECT_EQ(ReadFile(t.LogCopies()[0]), "[Sheet Information]\nB");
       EXPECT_EQ(t.Notices("scan-disk").back(), "");
     }},
};

TEST_P(ScanFilesFullDisk, NothingIsStoredOrLeftCutShort) {
  GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFilesFullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A scan without a log copy that then fails to convert: its text would be nowhere else.
TEST_F(ScanFiles, AScanThatCannotBeConvertedAndHasNoLogCopyIsSetAsideNotRemoved) {
  WriteFile(root / "blocker", "a file where the log folder should be");
  WriteFile(root / "in" / "a.svf", "[Sheet Information]\nBROKEN");
  DropLaterScan();
  Watch({{(root / "in").string(), "SVF", false}}, (root / "blocker" / "log").string());
  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nB"});
  const fs::path aside = SetAsideFile(FailedFolder(), "a.svf");
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadFile(aside), "[Sheet Information]\nBROKEN");
  EXPECT_EQ(ReadFile(aside.string() + ".reason"),
            "cannot be converted, and there is no log copy: " + (root / "in" / "a.svf").string() +
                ": Error processing into measurement: boom\n");
  EXPECT_TRUE(Pending().empty());
}

// ---- A scan that cannot be read ----

struct TUnreadableCase {
  const char* name;
  const char* tmpfsOn;  // "pending", "failed" (their own device) or nullptr
  bool asideInPending;  // the failed folder cannot be reached by a rename
};

class ScanFilesUnreadable : public ScanFiles,
                            public ::testing::WithParamInterface<TUnreadableCase> {};

TEST_P(ScanFilesUnreadable, IsSetAsideWithItsReasonAndLaterScansGoOn) {
  const TUnreadableCase& c = GetParam();
  std::optional<TTmpfs> device;
  if (c.tmpfsOn) {
    device.emplace(PendingFolder().parent_path() / c.tmpfsOn, "1m");
    if (!device->Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here";
  }
  const fs::path a = root / "in" / "a.svf";
  WriteFile(a, "[Sheet Information]\nA");
  fs::permissions(a, fs::perms::none);
  DropLaterScan();
  TNoPermissionOverride noOverride;
  if (std::ifstream(a).is_open()) GTEST_SKIP() << "this process reads files of mode 000";
  WatchIn();

  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  pump.RunFor(800ms);
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nB"});
  const fs::path folder = c.asideInPending ? PendingFolder() : FailedFolder();
  const fs::path aside = SetAsideFile(folder, "a.svf");
  ASSERT_FALSE(aside.empty()) << folder;
  const std::string reason = "cannot read " + a.string() + ": Permission denied";
  EXPECT_EQ(ReadFile(aside.string() + ".reason"), reason + "\n");
  EXPECT_EQ(Notices("scan-failed:a.svf"),
            std::vector<std::string>{reason + ": moved to " + folder.string()});
  EXPECT_EQ(Errors(), std::vector<std::string>{"Error reading file " + a.string()});
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(LogCopies().size(), 1u);  // b's
  if (c.asideInPending)
    EXPECT_EQ(Names(PendingFolder()).size(), 2u);  // "failed-…" and its reason, no entry
  else
    EXPECT_TRUE(Pending().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFilesUnreadable,
                         ::testing::Values(
                             // taken by a rename, found unreadable in the pending folder
                             TUnreadableCase{"SameDevice", nullptr, false},
                             // the copy into the pending folder cannot read it
                             TUnreadableCase{"PendingOnItsOwnDevice", "pending", false},
                             TUnreadableCase{"FailedOnItsOwnDevice", "failed", true}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- A scan above the size limit ----

TEST(ScanFilesLimit, TheSettingGivesWholeMegabytesElseTheDefaultWithAConsoleLine) {
  struct Case {
    const char* value;  // nullptr: unset
    std::uintmax_t bytes;
    bool said;
  };
  constexpr std::uintmax_t kMb = 1024 * 1024;
  const Case cases[] = {
      {nullptr, 64 * kMb, false}, {"", 64 * kMb, false},
      {"1", kMb, false},          {"300", 300 * kMb, false},
      {"0", 64 * kMb, true},      {"-5", 64 * kMb, true},
      {"12x", 64 * kMb, true},    {"1.5", 64 * kMb, true},
      {" 3", 64 * kMb, true},     {"99999999999999999999", 64 * kMb, true},
  };
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("QXCOCKPIT_MAX_SCAN_MB", c.value, 1);
    else
      ::unsetenv("QXCOCKPIT_MAX_SCAN_MB");
    std::vector<std::string> lines;
    EXPECT_EQ(MaxScanBytes([&](const std::string& line) { lines.push_back(line); }), c.bytes)
        << (c.value ? c.value : "unset");
    EXPECT_EQ(lines.size(), c.said ? 1u : 0u) << (c.value ? c.value : "unset");
    if (c.said && !lines.empty()) {
      EXPECT_EQ(lines[0], std::string("QXCOCKPIT_MAX_SCAN_MB is not a whole number of megabytes "
                                      "above 0: \"") +
                              c.value + "\"; the limit is 64 MB");
    }
  }
  ::unsetenv("QXCOCKPIT_MAX_SCAN_MB");
}

struct TTooLargeCase {
  const char* name;
  bool leftPending;  // left in the pending folder by an earlier run, not in the watched folder
};

class ScanFilesTooLarge : public ScanFiles, public ::testing::WithParamInterface<TTooLargeCase> {};

TEST_P(ScanFilesTooLarge, IsSetAsideUnreadAndLaterScansGoOn) {
  ::setenv("QXCOCKPIT_MAX_SCAN_MB", "1", 1);
  constexpr std::uintmax_t kSize = 8 * 1024 * 1024 + 1;
  const fs::path folder = GetParam().leftPending ? PendingFolder() : root / "in";
  const fs::path big =
      folder / (GetParam().leftPending ? "00000000000000000001-scan-a.svf" : "a.svf");
  fs::create_directories(folder);
  WriteFile(big, "[Sheet Information]\n");
  fs::resize_file(big, kSize);  // sparse: no room taken
  fs::last_write_time(big, fs::file_time_type::clock::now() - 10s);
  DropLaterScan();
  WatchIn();

  ASSERT_TRUE(pump.RunUntil([&] { return !Files().empty(); }));
  pump.RunFor(800ms);
  EXPECT_EQ(Texts(), std::vector<std::string>{"[Sheet Information]\nB"});
  const fs::path aside = SetAsideFile(FailedFolder(), "a.svf");
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(fs::file_size(aside), kSize);
  const std::string reason = "scan file too large: " + big.string() + " has " +
                             std::to_string(kSize) +
                             " bytes, the limit is 1 MB (QXCOCKPIT_MAX_SCAN_MB)";
  EXPECT_EQ(ReadFile(aside.string() + ".reason"), reason + "\n");
  EXPECT_EQ(Notices("scan-failed:a.svf"),
            std::vector<std::string>{reason + ": moved to " + FailedFolder().string()});
  ASSERT_EQ(LogCopies().size(), 1u);  // b's only
  EXPECT_EQ(ReadFile(LogCopies()[0]), "[Sheet Information]\nB");
  EXPECT_TRUE(Pending().empty());
  EXPECT_FALSE(fs::exists(big));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanFilesTooLarge,
                         ::testing::Values(TTooLargeCase{"InTheWatchedFolder", false},
                                           TTooLargeCase{"LeftPendingByAnEarlierRun", true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qx::test
