// "Show the file" on a private session bus (dbus-run-session): a scripted file manager
// (file_manager_peer.py) owning org.freedesktop.FileManager1 receives ShowItems with the file's
// URI; without one, or when it refuses, the folder goes to the default handler for folders,
// here a recorder registered through the XDG data and configuration folders. The NoSessionBus
// case runs as a test entry of its own without a bus.
#include "host/file_manager.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// The file name the tests show: a space, a non-ASCII letter and a URI delimiter.
const char* const kFileName = "Job \xc3\xa9#1.zip";
const char* const kFileUriName = "Job%20%C3%A9%231.zip";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the default main context until `done` or a generous deadline (a failure, not a speed
// check).
bool RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class FileManagerTest : public ::testing::Test {
 protected:
  // The folder handler is set up once: GIO reads the desktop files on first use.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/qx-file-manager-XXXXXX";
    root_ = fs::path(mkdtemp(pattern));
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    const fs::path recorder = root_ / "record-folder";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                            << (root_ / "opened.txt").string() << "'\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(root_ / "data/applications/qx-folder-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Folder recorder\nExec=" << recorder.string()
        << " %u\nMimeType=inode/directory;\nNoDisplay=true\n";
    std::ofstream(root_ / "config/mimeapps.list")
        << "[Default Applications]\ninode/directory=qx-folder-recorder.desktop\n";
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void SetUp() override { NewFolder(); }
  void TearDown() override { StopPeer(); }

  // A folder of its own for each showing, with the file in it.
  void NewFolder() {
    folder_ = root_ / ("dir \xc3\xa9 " + std::to_string(++serial_));
    fs::create_directories(folder_);
    std::ofstream(folder_ / kFileName) << "zip";
    folderUri_ = "file://" + root_.string() + "/dir%20%C3%A9%20" + std::to_string(serial_);
    fs::remove(root_ / "opened.txt");
    fs::remove(root_ / "shown.txt");
  }

  // Ends the scripted file manager; returns once the bus has seen its name go.
  void StopPeer() {
    if (peer_ <= 0) return;
    ::kill(peer_, SIGTERM);
    waitpid(peer_, nullptr, 0);
    g_spawn_close_pid(peer_);
    peer_ = 0;
    EXPECT_TRUE(RunUntil([] { return !FileManagerOwned(); }));
  }

  static bool FileManagerOwned() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.FileManager1"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned;
  }

  // Starts the scripted file manager and waits until it owns its name.
  void StartPeer() {
    const fs::path ready = root_ / ("ready-" + std::to_string(serial_));
    std::vector<std::string> args = {QX_SYSTEM_PYTHON, QX_FILE_MANAGER_PEER,
                                     (root_ / "shown.txt").string(), ready.string()};
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                              nullptr, &peer_, &error))
        << (error ? error->message : "");
    ASSERT_TRUE(RunUntil([&] { return fs::exists(ready); })) << "the scripted file manager";
    ASSERT_TRUE(FileManagerOwned());
  }

  TShowFileResult Show(const std::string& path) {
    std::optional<TShowFileResult> result;
    ShowInFileManager(path, [&](TShowFileResult r) { result = r; });
    EXPECT_TRUE(RunUntil([&] { return result.has_value(); }));
    return result.value_or(TShowFileResult::Failed);
  }

  // The ShowItems calls the scripted file manager received.
  std::vector<JsonValue> ShownCalls() {
    std::vector<JsonValue> calls;
    std::ifstream in(root_ / "shown.txt");
    std::string line;
    while (std::getline(in, line))
      calls.push_back(ParseJson(line));
    return calls;
  }

  std::string OpenedFolders() {
    RunUntil([&] { return fs::exists(root_ / "opened.txt"); });
    // The recorder may still be writing its one line.
    RunUntil([&] { return ReadText(root_ / "opened.txt").find('\n') != std::string::npos; });
    return ReadText(root_ / "opened.txt");
  }

  static fs::path root_;
  static int serial_;
  fs::path folder_;
  std::string folderUri_;
  GPid peer_ = 0;
};

fs::path FileManagerTest::root_;
int FileManagerTest::serial_ = 0;

TEST_F(FileManagerTest, AFileManagerOnTheBusShowsTheFileSelected) {
  StartPeer();
  const std::string expected = folderUri_ + "/" + kFileUriName;
  // Absolute, and relative to the current folder with a detour.
  EXPECT_EQ(Show((folder_ / kFileName).string()), TShowFileResult::ShownByFileManager);
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  const TShowFileResult relative =
      Show((fs::path("data/..") / folder_.filename() / kFileName).string());
  fs::current_path(before);
  EXPECT_EQ(relative, TShowFileResult::ShownByFileManager);
  const auto calls = ShownCalls();
  ASSERT_EQ(calls.size(), 2u);
  for (const JsonValue& call : calls) {
    ASSERT_EQ(call["uris"].size(), 1u);
    EXPECT_EQ(AsText(call["uris"][0]), expected);
    EXPECT_EQ(AsText(call["startup_id"]), "");
  }
  EXPECT_FALSE(fs::exists(root_ / "opened.txt"));
}

TEST_F(FileManagerTest, WithoutAnAnsweringFileManagerTheFolderOpens) {
  struct TCase {
    const char* what;
    bool peer;
    const char* file;
  };
  for (const TCase& c : {TCase{"nobody owns the name", false, kFileName},
                         TCase{"the file manager refuses", true, "refuse.zip"}}) {
    SCOPED_TRACE(c.what);
    NewFolder();
    if (c.peer) StartPeer();
    std::ofstream(folder_ / c.file) << "zip";
    EXPECT_EQ(Show((folder_ / c.file).string()), TShowFileResult::FolderOpened);
    EXPECT_EQ(OpenedFolders(), folder_.string() + "\n");
    EXPECT_EQ(ShownCalls().size(), c.peer ? 1u : 0u);
    StopPeer();
  }
}

TEST_F(FileManagerTest, NoSessionBus) {
  // No bus address and none at the runtime folder's usual place.
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  fs::create_directories(root_ / "runtime");
  fs::permissions(root_ / "runtime", fs::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  EXPECT_EQ(Show((folder_ / kFileName).string()), TShowFileResult::FolderOpened);
  EXPECT_EQ(OpenedFolders(), folder_.string() + "\n");
}

}  // namespace
}  // namespace qx
