#include "program_setup.h"

#include "runtime/platform_paths.h"
#include "text/text_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

namespace qx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInstanceId = "C4139932-3EF8-4ABF-957E-490FBAFC6E31";

constexpr const char* kVersionStamp = ".installed-version";

bool HasPage(const fs::path& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_regular_file(folder / "index.html", ec);
}

std::string PageVersion(const fs::path& ui) {
  std::ifstream in(ui / kVersionStamp);
  std::string version;
  std::getline(in, version);
  return version;
}

// `folder` (created when missing) as the user's alone: 0700, owned by the user.
void EnsurePrivateFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  struct stat info {};
  if (ec || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw std::runtime_error("cannot create the folder " + folder.string() + ": " +
                             (ec ? ec.message() : std::strerror(errno)));
  if (info.st_uid != getuid())
    throw std::runtime_error("the folder " + folder.string() + " belongs to another account");
  if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0)
    throw std::runtime_error("cannot make " + folder.string() +
                             " private: " + std::strerror(errno));
}

}  // namespace

TSingleInstanceLock::TSingleInstanceLock() {
  const std::string path = LockFilePath();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) EnsurePrivateFolder(fs::path(path).parent_path());
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0)
    throw std::runtime_error("cannot open the lock file " + path + ": " + std::strerror(errno));
  int rc;
  do {
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    acquired_ = true;
  } else if (errno != EWOULDBLOCK) {
    const std::string why = std::strerror(errno);
    close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot lock " + path + ": " + why);
  }
}

TSingleInstanceLock::~TSingleInstanceLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

std::string TSingleInstanceLock::LockFilePath() {
  const std::string name = std::string("qxcockpit-") + kInstanceId + ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + name;
  // Not a shared folder such as /tmp, where another account could take the name first.
  return std::string(g_get_user_cache_dir()) + "/qxcockpit/" + name;
}

std::string DocumentsFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  std::string folder = documents && *documents ? documents : "";
  if (folder.empty()) folder = std::string(g_get_home_dir()) + "/Documents";
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

namespace {
// The texts of the shipped language file that the operator's lacks, added at its end; the
// operator's own texts stay as they are. Letter case counts here (the file is the page's), and a
// file that cannot be read as JSON is left alone: the cockpit reports it when it loads it.
void AddMissingTexts(const fs::path& shipped, const fs::path& operatorFile) {
  using Texts = nlohmann::ordered_json;
  try {
    Texts mine = Texts::parse(ReadTextFile(operatorFile.string()));
    const Texts theirs = Texts::parse(ReadTextFile(shipped.string()));
    if (!mine.is_object() || !theirs.is_object()) return;
    bool added = false;
    for (const auto& [key, text] : theirs.items()) {
      if (mine.contains(key)) continue;
      mine[key] = text;
      added = true;
    }
    if (added)
      WriteTextFile(operatorFile.string(),
                    mine.dump(2, ' ', false, Texts::error_handler_t::replace) + "\n");
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: the language file " << operatorFile.string()
              << " is kept as it is: " << e.what() << std::endl;
  }
}
}  // namespace

std::string InstalledPageFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // <prefix>/bin/qxcockpit, or <prefix>/libexec/qxcockpit/qxcockpit-desktop.
    const fs::path bin = exe.parent_path();
    for (const fs::path& prefix : {bin.parent_path(), bin.parent_path().parent_path()}) {
      const fs::path installed = prefix / "share" / "qxcockpit" / "ui";
      if (HasPage(installed)) return installed.string();
    }
  }
#ifdef QX_SOURCE_UI_DIR
  if (HasPage(QX_SOURCE_UI_DIR)) return QX_SOURCE_UI_DIR;
#endif
  return {};
}

void PrepareCockpitFolders(const std::string& cockpitFolder, const std::string& documentsFolder,
                           const std::string& pageSource, const std::string& version) {
  const fs::path cockpit(cockpitFolder);
  std::error_code ec;
  fs::create_directories(cockpit / "log", ec);
  if (ec)
    throw std::runtime_error("cannot create the cockpit folder " + cockpitFolder + ": " +
                             ec.message());
  // The scans, the last scan and the console log are the shop's job data: the user's alone,
  // also in a folder an earlier version left readable.
  for (const fs::path& folder : {cockpit, cockpit / "log"}) {
    fs::permissions(folder, fs::perms::owner_all, ec);
    if (ec)
      throw std::runtime_error("cannot make " + folder.string() + " private: " + ec.message());
  }
  const fs::path ui = cockpit / "ui";
  const bool hasPage = HasPage(ui);
  if (!hasPage || (!pageSource.empty() && PageVersion(ui) != version)) {
    if (pageSource.empty())
      throw std::runtime_error("the page is missing in " + ui.string() +
                               " and no installed copy was found");
    fs::create_directories(ui, ec);
    fs::copy(pageSource, ui, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             ec);
    if (ec)
      throw std::runtime_error("cannot install the page into " + ui.string() + ": " + ec.message());
    std::ofstream(ui / kVersionStamp) << version << "\n";
  }
  // Every language file of the page (en.json, de.json, ...) that the operator does not have yet;
  // a file already there holds the operator's edits and is kept, completed with the texts a
  // newer page brought.
  const fs::path languages = fs::path(documentsFolder) / "Varde" / "lang";
  const fs::path shipped = (pageSource.empty() ? ui : fs::path(pageSource)) / "lang";
  for (const auto& entry : fs::directory_iterator(shipped, ec)) {
    if (!entry.is_regular_file(ec) || entry.path().extension() != ".json") continue;
    const fs::path language = languages / entry.path().filename();
    if (fs::exists(language, ec)) {
      AddMissingTexts(entry.path(), language);
      continue;
    }
    fs::create_directories(languages, ec);
    fs::copy_file(entry.path(), language, ec);
    if (ec)
      throw std::runtime_error("cannot install the language file " + language.string() + ": " +
                               ec.message());
  }
}

TProgramStart BeginProgramStart() {
  // Whatever starts the program (the user service sets the same), what it writes is the user's
  // alone: folders 0700, files 0600.
  umask(077);
  TProgramStart start;
  try {
    start.lock = std::make_unique<TSingleInstanceLock>();
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: " << e.what() << std::endl;
    start.exitCode = 3;
    return start;
  }
  if (!start.lock->Acquired()) {
    std::cerr << "qxcockpit: another cockpit is running already ("
              << TSingleInstanceLock::LockFilePath() << ")" << std::endl;
    start.exitCode = 2;
    return start;
  }
  start.cockpitFolder = CockpitFolder();
  start.documentsFolder = DocumentsFolder();
  try {
    PrepareCockpitFolders(start.cockpitFolder, start.documentsFolder, InstalledPageFolder(),
                          QX_VERSION);
  } catch (const std::exception& e) {
    std::cerr << "qxcockpit: " << e.what() << std::endl;
    start.exitCode = 3;
  }
  return start;
}

}  // namespace qx
