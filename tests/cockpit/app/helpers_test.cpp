// The application's helper operations and the support package's zip, on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <utility>

#include "app/helpers.h"
#include "app/processes.h"
#include "app/support_package.h"
#include "json/json.h"
#include "temp_folder.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using helpers::TApp;

class TempFolder : public test::TTempFolder {
 public:
  TempFolder() : TTempFolder("qx-helpers") {}
  const fs::path& path() const { return Path(); }
  fs::path Write(const std::string& name, const std::string& text) const {
    fs::create_directories((Path() / name).parent_path());
    std::ofstream(Path() / name) << text;
    return Path() / name;
  }
};

// Sets a file's time to local midnight today minus the given hours.
void AgeBeforeMidnight(const fs::path& file, double hours) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  auto midnight = std::chrono::system_clock::from_time_t(std::mktime(&local));
  auto when = midnight - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             std::chrono::duration<double, std::ratio<3600>>(hours));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(when));
}

TEST(Helpers, LogFileNameIsFolderDateTimeObjectAndExtension) {
  std::string name = TApp::LogFileName("/x", "debug", ".json");
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(/x/\d{8}-\d{6}_debug\.json)"))) << name;
}

TEST(Helpers, ClearLogsDeletesFilesOfFifteenWholeDaysAndKeepsYoungerOnes) {
  TempFolder dir;
  auto young = dir.Write("young.json", "1");
  auto old = dir.Write("old.json", "2");
  auto older = dir.Write("older.svf", "3");
  auto today = dir.Write("today.json", "4");
  dir.Write("sub/old-in-folder.json", "5");
  AgeBeforeMidnight(young, 14 * 24 + 23);
  AgeBeforeMidnight(old, 15 * 24);
  AgeBeforeMidnight(older, 40 * 24);
  AgeBeforeMidnight(dir.path() / "sub", 40 * 24);
  TApp::ClearLogs((dir.path() / "*").string(), 15, false, 0);
  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(fs::exists(today));
  EXPECT_TRUE(fs::exists(dir.path() / "sub/old-in-folder.json"));  // folders are not entered

  // The mask's pattern and the limit.
  auto a = dir.Write("a.json", "a");
  auto b = dir.Write("b.json", "b");
  auto c = dir.Write("c.svf", "c");
  for (const auto& f : {a, b, c})
    AgeBeforeMidnight(f, 20 * 24);
  TApp::ClearLogs((dir.path() / "*.json").string(), 15, false, 1);
  EXPECT_EQ(int(fs::exists(a)) + int(fs::exists(b)), 1);
  EXPECT_TRUE(fs::exists(c));
  // A missing folder is no error.
  EXPECT_NO_THROW(TApp::ClearLogs((dir.path() / "missing/*").string(), 15, true, 0));
}

// The width and height a PNG file's header states.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  auto at = [&](int i) {
    return std::uint32_t{header[i]} << 24 | std::uint32_t{header[i + 1]} << 16 |
           std::uint32_t{header[i + 2]} << 8 | header[i + 3];
  };
  return {at(16), at(20)};
}

TEST(Helpers, ResizePNGImageKeepsTheAspectRatio) {
  TempFolder folder;
  const std::string source = QX_TEST_DATA_DIR "/images/plate-300x200.png";
  ASSERT_EQ(PngSize(source), std::make_pair(300u, 200u));

  const std::string target = (folder.path() / "small.png").string();
  ASSERT_TRUE(TApp::ResizePNGImage(source, 45, target));
  EXPECT_EQ(PngSize(target), std::make_pair(68u, 45u));  // 67.5 rounded

  EXPECT_FALSE(TApp::ResizePNGImage(source, 0, target));
  EXPECT_FALSE(TApp::ResizePNGImage(folder.Write("not.png", "text").string(), 10, target));
  EXPECT_FALSE(TApp::ResizePNGImage(source, 10, (folder.path() / "no/such/dir.png").string()));
}

TEST(Helpers, BytesToDisplaySteps) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {512, "512 bytes"},
      {1023, "1,023 bytes"},
      {1536, "1.50 KB"},
      {20 * 1024 + 512, "20.5 KB"},
      {500 * 1024, "500 KB"},
      {1000 * 1024, "1,000 KB"},
      {5LL * 1024 * 1024, "5.00 MB"},
      {3LL * 1024 * 1024 * 1024 / 2, "1.50 GB"},
      {150LL * 1024 * 1024 * 1024, "150 GB"},
      {2000LL * 1024 * 1024 * 1024, "2,000 GB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TApp::BytesToDisplay(c.bytes), c.text) << c.bytes;
}

TEST(Helpers, FileNamesSizesAndFolders) {
  EXPECT_EQ(TApp::EncodeValidFileName(R"(a/b\c:d*e?f"g<h>i|j k.txt)"), "a_b_c_d_e_f_g_h_i_j_k.txt");
  TempFolder dir;
  dir.Write("job_1.json", std::string(100, 'x'));
  dir.Write("job_2.json", std::string(200, 'x'));
  dir.Write("other.json", std::string(50, 'x'));
  dir.Write("deep/job_3.json", std::string(25, 'x'));
  EXPECT_EQ(TApp::GetDirSize(dir.path().string()), 375);
  EXPECT_EQ(TApp::FileSize((dir.path() / "job_1.json").string()), 100);
  EXPECT_EQ(TApp::FileSize((dir.path() / "none").string()), -1);
  JsonValue all = ParseJson(TApp::GetOldestFilesInFolder(dir.path().string(), 0));
  ASSERT_EQ(all.size(), 2u);
  std::int64_t total = 0;
  for (const JsonValue& f : all) {
    total += GetInteger(f, "Size");
    EXPECT_EQ(GetText(f, "Name").rfind("job_", 0), 0u);
    EXPECT_EQ(GetText(f, "SizeFormatted"),
              GetInteger(f, "Size") == 100 ? "100 bytes" : "200 bytes");
  }
  EXPECT_EQ(total, 300);
  EXPECT_EQ(ParseJson(TApp::GetOldestFilesInFolder(dir.path().string(), 150)).size(),
            1u - (GetInteger(all[0], "Size") == 200 ? 1u : 0u));
  TApp::DeleteDir((dir.path() / "deep").string(), true);
  EXPECT_TRUE(fs::is_directory(dir.path() / "deep"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "deep"));
  TApp::DeleteDir((dir.path() / "deep").string(), false);
  EXPECT_FALSE(fs::exists(dir.path() / "deep"));
}

TEST(Helpers, CommandOutputAndProcesses) {
  TempFolder dir;
  EXPECT_EQ(TApp::GetDosOutput("pwd; echo err 1>&2", dir.path().string()),
            fs::canonical(dir.path()).string() + "\nerr\n");
  std::string big = TApp::GetDosOutput("head -c 5000 /dev/zero | tr '\\0' a", "");
  EXPECT_EQ(big, std::string(5000, 'a'));

  TProcesses processes;
  processes.ReadSystem();
  ASSERT_GT(processes.GetCount(), 0);
  const TProcess* self = processes.Find(static_cast<std::uint32_t>(getpid()));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->FName, "cockpit_app_helpers_test");
  EXPECT_EQ(self->GetFullname(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(processes.IndexOf(0xFFFFFFFFu), -1);
  EXPECT_TRUE(TApp::IsProcessRunning("COCKPIT_APP_HELPERS_TEST"));
  EXPECT_FALSE(TApp::IsProcessRunning("no-such-program-here"));
  // Never this process.
  EXPECT_FALSE(TApp::CloseProcess("cockpit_app_helpers_test"));
}

// A script's process runs its interpreter; it is still known by the script's name (longer than
// the kernel's 15-character process name here), as the on-screen keyboard "onboard" is.
TEST(Helpers, AScriptIsFoundByTheNameItWasStartedAs) {
  TempFolder dir;
  const fs::path script =
      dir.Write("qx-keyboard-stand-in", "#!/bin/sh\nwhile :; do sleep 0.1; done\n");
  fs::permissions(script, fs::perms::owner_all);
  const pid_t child = fork();
  if (child == 0) {
    execl(script.c_str(), script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!TApp::IsProcessRunning("QX-Keyboard-Stand-In") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TProcesses processes;
  processes.ReadSystem();
  const TProcess* process = processes.Find(static_cast<std::uint32_t>(child));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->FName, "qx-keyboard-stand-in");
  EXPECT_EQ(process->GetFullname(), fs::canonical(script).string());
  // Closing takes the exact name.
  EXPECT_FALSE(TApp::CloseProcess("QX-Keyboard-Stand-In"));
  EXPECT_TRUE(TApp::CloseProcess("qx-keyboard-stand-in"));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

TEST(Helpers, AnUnreachableURLIsNotAvailable) {
  EXPECT_FALSE(TApp::IsURLAvailable("http://127.0.0.1:9/", 500));
  EXPECT_FALSE(TApp::GetAppVersion().empty());
}

}  // namespace
}  // namespace qx
