#include "app/processes.h"

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace qx {

namespace fs = std::filesystem;

std::string TProcess::GetFullname() const {
  return FPath.empty() ? FName : FPath + "/" + FName;
}

std::string TProcesses::Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void TProcesses::ReadSystem() {
  FList.clear();
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
    const std::string idText = entry.path().filename().string();
    if (idText.empty() ||
        !std::all_of(idText.begin(), idText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    TProcess process;
    try {
      process.FID = static_cast<std::uint32_t>(std::stoul(idText));
    } catch (const std::exception&) {
      continue;
    }
    if (IndexOf(process.FID) >= 0) continue;
    std::error_code linkError;
    fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (!linkError) {
      process.FName = exe.filename().string();
      process.FPath = exe.parent_path().string();
    } else {
      std::ifstream comm(entry.path() / "comm");
      std::getline(comm, process.FName);
    }
    if (process.FName.empty()) continue;
    struct stat info {};
    if (stat(entry.path().c_str(), &info) == 0) {
      if (passwd* account = getpwuid(info.st_uid)) process.FUser = account->pw_name;
    }
    FList.push_back(std::move(process));
  }
}

int TProcesses::IndexOf(std::uint32_t id) const {
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i].FID == id) return static_cast<int>(i);
  return -1;
}

const TProcess* TProcesses::Find(std::uint32_t id) const {
  int index = IndexOf(id);
  return index < 0 ? nullptr : &FList[static_cast<std::size_t>(index)];
}

}  // namespace qx
