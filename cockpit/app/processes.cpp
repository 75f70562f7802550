#include "app/processes.h"

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qx {

namespace fs = std::filesystem;

namespace {

// The command-line argument naming the file the process was started from: the first whose file
// name begins with the process name. Empty when there is none (a kernel thread, a process that
// renamed itself).
fs::path StartedFile(const fs::path& processFolder, const std::string& comm) {
  if (comm.empty()) return {};
  std::ifstream cmdline(processFolder / "cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(cmdline, argument, '\0')) {
    fs::path file(argument);
    if (file.filename().string().rfind(comm, 0) != 0) continue;
    std::error_code ec;
    if (file.is_relative()) file = fs::read_symlink(processFolder / "cwd", ec) / file;
    return file.lexically_normal();
  }
  return {};
}

}  // namespace

std::string TProcess::GetFullname() const {
  return FPath.empty() ? FName : FPath + "/" + FName;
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
    std::string comm;
    std::getline(std::ifstream(entry.path() / "comm"), comm);
    std::error_code linkError;
    fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (!linkError) {
      process.FName = exe.filename().string();
      process.FPath = exe.parent_path().string();
    }
    // A script's process runs its interpreter ("python3.11" for /usr/bin/onboard), and a program
    // started through a symbolic link runs the link's target; the kernel names the process after
    // the file that was started (cut to 15 characters), so the started file's own name is taken
    // from the command line.
    if (linkError || (!comm.empty() && process.FName.rfind(comm, 0) != 0)) {
      const fs::path started = StartedFile(entry.path(), comm);
      process.FName = started.empty() ? comm : started.filename().string();
      if (!started.empty()) process.FPath = started.parent_path().string();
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
