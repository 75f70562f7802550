#include "runtime/platform_paths.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace qx {
namespace {

std::string FromEnvironment(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  std::string text = value && *value ? value : fallback;
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

}  // namespace

std::vector<std::string> CompanionFileCandidates(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return {(exe.parent_path().parent_path() / "libexec" / "qxcockpit" / name).string(),
          (exe.parent_path() / name).string()};
}

std::string ProgramDataFolder() {
  return FromEnvironment("PROGRAMDATA", "/var/lib");
}

std::string ProgramFilesFolder() {
  return FromEnvironment("PROGRAMFILES", "/opt");
}

std::string CockpitFolder() {
  const char* home = std::getenv("HOME");
  std::string data = FromEnvironment("XDG_DATA_HOME",
                                     std::string(home && *home ? home : "/tmp") + "/.local/share");
  return data + "/Varde/OstrelCockpit/";
}

std::string CockpitLogFolder() {
  return CockpitFolder() + "log";
}

std::string UserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return FromEnvironment("XDG_CONFIG_HOME", "");
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/.config";
}

std::string LogFileName(const std::string& path, const std::string& logObject,
                        const std::string& extension) {
  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return path + "/" + stamp + "_" + logObject + extension;
}

}  // namespace qx
