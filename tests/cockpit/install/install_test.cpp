// The installation's files: the settings file, the page address file, the service manager's
// notification socket and the autostart entry, each in a temporary folder of its own.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "couchdb/couch_settings.h"
#include "install/autostart.h"
#include "install/environment_file.h"
#include "install/page_address_file.h"
#include "install/service_notify.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

class InstallFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qx-install-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("NOTIFY_SOCKET");
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static unsigned Mode(const fs::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  fs::path dir_;
};

TEST(EnvironmentText, ReadsLinesAsSystemdDoes) {
  const TEnvironmentEntries entries = ParseEnvironmentText(
      "# settings\n"
      "\n"
      "QXCOCKPIT_COUCHDB_URL=http://127.0.0.1:5984/\n"
      "  QXCOCKPIT_COUCHDB_USER = ostrel \r\n"
      "; another comment\n"
      "A=\"with \\\"quotes\\\" and $\"\n"
      "B='single # kept'\n"
      "C=\n"
      "D=x=y");
  const TEnvironmentEntries expected = {{"QXCOCKPIT_COUCHDB_URL", "http://127.0.0.1:5984/"},
                                        {"QXCOCKPIT_COUCHDB_USER", "ostrel"},
                                        {"A", "with \"quotes\" and $"},
                                        {"B", "single # kept"},
                                        {"C", ""},
                                        {"D", "x=y"}};
  EXPECT_EQ(entries, expected);
}

TEST(EnvironmentText, NamesTheLineThatIsWrong) {
  for (const char* bad : {"A=1\nno equals sign\n", "A=1\n1A=2\n", "A=1\nB=\"unclosed\n",
                          "A=1\n=value\n", "A=1\nB-C=1\n"}) {
    try {
      ParseEnvironmentText(bad);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "line 2 is not of the form NAME=VALUE") << bad;
    }
  }
}

TEST_F(InstallFiles, SettingsFileIsCreatedOnceReadableOnlyByItsOwner) {
  const std::string path = EnvironmentFilePath();
  EXPECT_EQ(path, (dir_ / "config/qxcockpit/qxcockpit.env").string());
  const mode_t old = umask(0);  // a careless umask changes nothing
  EXPECT_TRUE(CreateEnvironmentFile(path, {{"QXCOCKPIT_COUCHDB_PASSWORD", "secret"}}));
  umask(old);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(fs::path(path).parent_path()), 0700u);
  // An existing file (an administrator's edits) is left as it is.
  EXPECT_FALSE(CreateEnvironmentFile(path, {{"QXCOCKPIT_COUCHDB_PASSWORD", "other"}}));
  EXPECT_NE(Read(path).find("QXCOCKPIT_COUCHDB_PASSWORD=secret\n"), std::string::npos);
  EXPECT_EQ(Read(path).find("other"), std::string::npos);
}

TEST_F(InstallFiles, SettingsFileFillsOnlyWhatTheEnvironmentLacks) {
  const std::string path = EnvironmentFilePath();
  ApplyEnvironmentFile(path);  // no file: nothing happens
  CreateEnvironmentFile(path, {{"QX_TEST_FROM_FILE", "file"}, {"QX_TEST_GIVEN", "file"}});
  setenv("QX_TEST_GIVEN", "environment", 1);
  unsetenv("QX_TEST_FROM_FILE");
  ApplyEnvironmentFile(path);
  EXPECT_STREQ(std::getenv("QX_TEST_FROM_FILE"), "file");
  EXPECT_STREQ(std::getenv("QX_TEST_GIVEN"), "environment");
  unsetenv("QX_TEST_FROM_FILE");
  unsetenv("QX_TEST_GIVEN");

  std::ofstream(path, std::ios::app) << "broken line\n";
  try {
    ApplyEnvironmentFile(path);
    ADD_FAILURE() << "a broken file was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), path + ": line 5 is not of the form NAME=VALUE");
  }
}

// The central server's account is read as the database settings are: the environment first,
// else the settings file.
TEST_F(InstallFiles, CentralAccountComesFromTheEnvironmentElseTheSettingsFile) {
  const std::string path = EnvironmentFilePath();
  CreateEnvironmentFile(
      path, {{"QXCOCKPIT_CENTRAL_USER", "halden"}, {"QXCOCKPIT_CENTRAL_PASSWORD", "from-file"}});
  unsetenv("QXCOCKPIT_CENTRAL_USER");
  setenv("QXCOCKPIT_CENTRAL_PASSWORD", "from-environment", 1);
  ApplyEnvironmentFile(path);
  const TCentralAccount account = CentralAccountFromEnvironment();
  EXPECT_EQ(account.user, "halden");
  EXPECT_EQ(account.password, "from-environment");
  unsetenv("QXCOCKPIT_CENTRAL_USER");
  unsetenv("QXCOCKPIT_CENTRAL_PASSWORD");
  EXPECT_EQ(CentralAccountFromEnvironment().password, "");
}

TEST_F(InstallFiles, PageAddressFileIsTheUsersOnlyAndGoesWithItsCockpit) {
  const std::string address = "http://127.0.0.1:4711/ui/index.html?token=abc#/qxcockpit/home";
  std::string error;
  ASSERT_TRUE(WritePageAddressFile(address, error)) << error;
  const fs::path path = PageAddressFilePath();
  EXPECT_EQ(path, dir_ / "qxcockpit/page-address");
  EXPECT_EQ(Read(path), address + "\n");
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_EQ(Mode(path.parent_path()), 0700u);

  // A later cockpit's file is not removed by an earlier one that ends.
  const std::string later = "http://127.0.0.1:4712/ui/index.html?token=def#/qxcockpit/home";
  ASSERT_TRUE(WritePageAddressFile(later, error)) << error;
  RemovePageAddressFile(address);
  EXPECT_EQ(Read(path), later + "\n");
  RemovePageAddressFile(later);
  EXPECT_FALSE(fs::exists(path));

  // A folder that others can enter is refused: the token would be theirs.
  chmod(path.parent_path().c_str(), 0755);
  EXPECT_FALSE(WritePageAddressFile(address, error));
  EXPECT_NE(error.find("closed to others"), std::string::npos) << error;

  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_FALSE(WritePageAddressFile(address, error));
  EXPECT_EQ(error, "XDG_RUNTIME_DIR is not set");
}

TEST(PageAddress, TheLoggedFormHasNoToken) {
  EXPECT_EQ(AddressWithoutToken("http://127.0.0.1:1/ui/index.html?token=abc-_9#/qxcockpit/home"),
            "http://127.0.0.1:1/ui/index.html?token=\u2026#/qxcockpit/home");
  EXPECT_EQ(AddressWithoutToken("http://127.0.0.1:1/ui/index.html?token=abc"),
            "http://127.0.0.1:1/ui/index.html?token=\u2026");
  EXPECT_EQ(AddressWithoutToken("http://127.0.0.1:1/"), "http://127.0.0.1:1/");
}

// A datagram socket standing in for systemd's notification socket.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    timeval wait{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~NotifySocket() { close(fd_); }
  bool Bound() const { return bound_; }
  std::string Receive() {
    char buffer[512];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST_F(InstallFiles, ServiceManagerHearsReadyOnAPathOrAnAbstractSocket) {
  unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(NotifyServiceManager("READY=1"));  // not a notify service: nothing is sent

  const std::string abstract = "@qx-notify-test-" + std::to_string(getpid());
  for (const std::string& name : {(dir_ / "notify").string(), abstract}) {
    NotifySocket manager(name);
    ASSERT_TRUE(manager.Bound()) << name;
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
    EXPECT_TRUE(NotifyServiceManager("READY=1\nSTATUS=Serving the page")) << name;
    EXPECT_EQ(manager.Receive(), "READY=1\nSTATUS=Serving the page") << name;
  }
  setenv("NOTIFY_SOCKET", "relative/name", 1);
  EXPECT_FALSE(NotifyServiceManager("READY=1"));
}

TEST_F(InstallFiles, AutostartEntrySwitchesOnAndOff) {
  const fs::path entry = AutostartEntryPath();
  EXPECT_EQ(entry, dir_ / "config/autostart/qxcockpit.desktop");
  EXPECT_FALSE(IsAutostartOn());
  SetAutostart(true);
  EXPECT_TRUE(IsAutostartOn());
  const std::string text = Read(entry);
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=QXCockpit\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nExec=" + fs::read_symlink("/proc/self/exe").string() + "\n"),
            std::string::npos)
      << text;
  SetAutostart(true);  // again: still one entry, still on
  EXPECT_TRUE(IsAutostartOn());
  // A session's own switch (Hidden=true) counts as off.
  std::ofstream(entry, std::ios::app) << "Hidden=true\n";
  EXPECT_FALSE(IsAutostartOn());
  SetAutostart(false);
  EXPECT_FALSE(fs::exists(entry));
  SetAutostart(false);  // off when off: no error
}

}  // namespace
}  // namespace qx
