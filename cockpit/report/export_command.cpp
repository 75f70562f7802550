#include "report/export_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "report/cgats_files.h"

namespace qx {

namespace {
constexpr int kExitBadId = 1;
constexpr int kExitNotFound = 2;
constexpr int kExitServer = 3;
constexpr int kExitFolder = 4;

namespace fs = std::filesystem;

// Why the folder cannot take the files; empty when it can.
std::string FolderProblem(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
  return {};
}

// Written beside its final name and renamed: a reader never sees half a file.
bool WriteFile(const fs::path& path, const std::string& text, std::string& why) {
  const fs::path part = path.string() + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    if (file) file << text;
    if (!file || !file.flush()) {
      why = std::strerror(errno);
      std::error_code ignored;
      fs::remove(part, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    why = ec.message();
    fs::remove(part, ec);
    return false;
  }
  return true;
}
}  // namespace

int RunExportCommand(ICouchDB& couch, const TExportCommand& command, std::ostream& out,
                     std::ostream& err) {
  const std::optional<TCgatsTarget> target = ParseCgatsId(command.id);
  if (!target) {
    err << "qxcockpit: export: " << command.id
        << " is no measurement (measurement_12, JOB/measurement_12) and no job (current, or an "
           "id of qxcockpit jobs list)\n";
    return kExitBadId;
  }
  const fs::path folder = command.folder.empty() ? fs::path(".") : fs::path(command.folder);
  if (const std::string problem = FolderProblem(folder); !problem.empty()) {
    err << "qxcockpit: export: cannot write into " << folder.string() << ": " << problem << "\n";
    return kExitFolder;
  }
  std::vector<TCgatsFile> files;
  try {
    files = ReadCgatsFiles(couch, *target);
  } catch (const ECgatsNotFound& e) {
    err << "qxcockpit: export: " << e.what() << "\n";
    return kExitNotFound;
  } catch (const std::exception& e) {
    err << "qxcockpit: export: the database server failed: " << e.what() << "\n";
    return kExitServer;
  }
  if (files.empty()) {
    err << "qxcockpit: export: the job " << target->jobId << " has no measurements\n";
    return kExitNotFound;
  }
  for (const TCgatsFile& file : files) {
    const fs::path path = folder / file.name;
    std::string why;
    if (!WriteFile(path, file.text, why)) {
      err << "qxcockpit: export: cannot write " << path.string() << ": " << why << "\n";
      return kExitFolder;
    }
    out << path.string() << "\n";
  }
  return 0;
}

}  // namespace qx
