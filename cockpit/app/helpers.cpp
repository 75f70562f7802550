#include "app/helpers.h"

#include <arpa/inet.h>
#include <fnmatch.h>
#include <netdb.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/child_environment.h"
#include "app/png_scaling.h"
#include "app/processes.h"
#include "couchdb/couch_settings.h"
#include "couchdb/http_connection.h"
#include "database/documents.h"
#include "runtime/platform_paths.h"
#include "text/helpers.h"

#ifndef QX_APP_VERSION
#define QX_APP_VERSION "0.0.0"
#endif

namespace qx::helpers {

namespace fs = std::filesystem;

std::string TApp::LogFileName(const std::string& path, const std::string& logObject,
                              const std::string& extension) {
  return qx::LogFileName(path, logObject, extension);
}

namespace {

// Local midnight of today as a system-clock time.
std::chrono::system_clock::time_point TodayMidnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::chrono::system_clock::time_point ModifiedTime(const fs::path& path) {
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(fs::last_write_time(path)));
}

}  // namespace

void TApp::ClearLogs(const std::string& fileMask, int olderThanDays, bool failOnError,
                     int maxDeleted) {
  const fs::path mask(fileMask);
  const fs::path folder = mask.parent_path();
  const std::string pattern = mask.filename().string();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  const auto midnight = TodayMidnight();
  int deleted = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (maxDeleted > 0 && deleted >= maxDeleted) break;
    try {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
      const double days =
          std::chrono::duration<double>(midnight - ModifiedTime(entry.path())).count() / 86400.0;
      if (std::trunc(days) < olderThanDays) continue;
      std::error_code removeError;
      fs::remove(entry.path(), removeError);
      if (fs::exists(entry.path())) {
        if (failOnError)
          throw std::runtime_error("PurgFiles() Failed on file\r\n" + folder.string() + "/" + name +
                                   "\r\n\r\n" + removeError.message());
        continue;
      }
      ++deleted;
    } catch (const std::runtime_error&) {
      if (failOnError) throw;
    } catch (const std::exception&) {
      // one file's trouble ends nothing
    }
  }
}

bool TApp::IsProcessRunning(const std::string& processName) {
  TProcesses processes;
  processes.ReadSystem();
  const std::string wanted = LowerAscii(processName);
  for (int i = 0; i < processes.GetCount(); ++i)
    if (LowerAscii(processes.GetItem(i).FName) == wanted) return true;
  return false;
}

bool TApp::CloseProcess(const std::string& processName, bool) {
  TProcesses processes;
  processes.ReadSystem();
  const auto self = static_cast<std::uint32_t>(getpid());
  for (int i = 0; i < processes.GetCount(); ++i) {
    const TProcess& process = processes.GetItem(i);
    // Another account's process of that name cannot be ended from here; the next one may be ours.
    if (process.FName == processName && process.FID != self &&
        kill(static_cast<pid_t>(process.FID), SIGTERM) == 0)
      return true;
  }
  return false;
}

namespace {
int RunArgv(const std::vector<std::string>& argv) {
  const TChildEnvironment environment;
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    execvpe(args[0], args.data(), environment.Entries());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

bool TApp::ServiceStart(const std::string& sMachine, const std::string& sService) {
  if (!sMachine.empty()) return false;
  RunArgv({"systemctl", "start", "--", sService});
  return RunArgv({"systemctl", "is-active", "--quiet", "--", sService}) == 0;
}

bool TApp::ServiceStop(const std::string& sMachine, const std::string& sService) {
  if (!sMachine.empty()) return false;
  RunArgv({"systemctl", "stop", "--", sService});
  return RunArgv({"systemctl", "is-active", "--quiet", "--", sService}) != 0;
}

bool TApp::StartCouchDB() {
  const char* service = std::getenv("QXCOCKPIT_COUCHDB_SERVICE");
  return ServiceStart("", service && *service ? service : "couchdb");
}

bool TApp::IsURLAvailable(const std::string& url, int timeout) {
  try {
    TCouchSettings settings = CouchSettingsFromEnvironment();
    THttpConnection connection(settings.user, settings.password);
    connection.Settings().readTimeout = std::chrono::milliseconds(timeout);
    connection.Perform("GET", url);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TApp::GetAppVersion() {
  std::string version = QX_APP_VERSION;
  // A fourth (build) part is kept only when it is not zero.
  auto third = version.find('.', version.find('.', version.find('.') + 1) + 1);
  if (third != std::string::npos && version.substr(third + 1) == "0") version.resize(third);
  return version;
}

std::string TApp::GetProgramFilesPath() {
  return ProgramFilesFolder();
}

std::int64_t TApp::GetDirSize(const std::string& dir, bool) {
  std::int64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError)) {
      auto size = it->file_size(sizeError);
      if (!sizeError) total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

namespace {
std::string Grouped(std::int64_t whole) {
  std::string digits = std::to_string(whole);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return out;
}

std::string Fixed(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const auto scaled = static_cast<std::int64_t>(std::llround(value * scale));
  std::string text = Grouped(scaled / static_cast<std::int64_t>(scale));
  if (decimals > 0) {
    std::string fraction = std::to_string(scaled % static_cast<std::int64_t>(scale));
    while (static_cast<int>(fraction.size()) < decimals)
      fraction.insert(fraction.begin(), '0');
    text += "." + fraction;
  }
  return text;
}
}  // namespace

std::string TApp::BytesToDisplay(std::int64_t bytes) {
  if (bytes < 1024) return Grouped(bytes) + " bytes";
  const char* units[] = {" KB", " MB", " GB"};
  double value = static_cast<double>(bytes);
  for (int i = 0; i < 3; ++i) {
    value /= 1024.0;
    const bool last = i == 2;
    if (value < 1024.0 || last) {
      if (last && value >= 100.0) return Fixed(value, 0) + units[i];
      if (value < 10.0) return Fixed(value, 2) + units[i];
      if (value < 100.0) return Fixed(value, 1) + units[i];
      return Fixed(value, 0) + units[i];
    }
  }
  return Fixed(value, 0) + " GB";
}

std::string TApp::GetOldestFilesInFolder(const std::string& path, std::int64_t upToFileSize) {
  JsonValue list = JsonValue::array();
  std::int64_t total = 0;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
    std::error_code fileError;
    if (!entry.is_regular_file(fileError)) continue;
    const std::string name = entry.path().filename().string();
    if (name.find("job_") == std::string::npos) continue;
    const auto size = static_cast<std::int64_t>(entry.file_size(fileError));
    if (upToFileSize > 0 && total + size >= upToFileSize) break;
    total += size;
    TSearchRecDB rec;
    rec.Name = name;
    rec.ModifiedTime = DateTimeText(ModifiedTime(entry.path()));
    rec.Size = size;
    rec.SizeFormatted = BytesToDisplay(size);
    list.push_back(RecordToJson(rec));
  }
  return PrintJson(list);
}

std::string TApp::GetDosOutput(const std::string& commandLine, const std::string& work) {
  const TChildEnvironment environment;
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (!work.empty() && chdir(work.c_str()) != 0) _exit(127);
    execle("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr),
           environment.Entries());
    _exit(127);
  }
  close(fds[1]);
  std::string output;
  char buffer[255];
  for (;;) {
    ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return output;
}

std::string TApp::EncodeValidFileName(const std::string& source) {
  std::string out = source;
  for (char& c : out)
    if (std::string_view("/\\:*?\"<>| ").find(c) != std::string_view::npos) c = '_';
  return out;
}

std::string TApp::LocalIP() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return "No IP Address";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return "No IP Address";
  char text[64] = {};
  auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
  std::string result = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) ? text : "";
  freeaddrinfo(found);
  return result.empty() ? "No IP Address" : result;
}

std::int64_t TApp::FileSize(const std::string& fileName) {
  std::error_code ec;
  auto size = fs::file_size(fileName, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

void TApp::DeleteDir(const std::string& dirName, bool skipFolderDelete) {
  std::error_code ec;
  if (!fs::is_directory(dirName, ec)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(dirName, ec))
    fs::remove_all(entry.path(), ec);
  if (!skipFolderDelete) fs::remove(dirName, ec);
}

bool TApp::ResizePNGImage(const std::string& path, int newHeight,
                          const std::string& destinationPath) {
  return ScalePngToHeight(path, newHeight, destinationPath);
}

}  // namespace qx::helpers
