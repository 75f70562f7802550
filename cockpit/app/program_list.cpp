#include "app/program_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "runtime/platform_paths.h"

namespace qx {

bool TProgramList::Allows(const std::string& exePath) const {
  return !exePath.empty() && std::find(programs.begin(), programs.end(), exePath) != programs.end();
}

JsonValue TProgramList::ToJson() const {
  JsonValue out = JsonValue::object();
  out["path"] = path;
  out["programs"] = JsonValue::array();
  for (const std::string& program : programs)
    out["programs"].push_back(program);
  if (!error.empty()) out["error"] = error;
  return out;
}

std::string ProgramListPath() {
  return UserConfigFolder() + "/qxcockpit/programs";
}

TProgramList ReadProgramList(const std::string& path) {
  TProgramList list;
  list.path = path;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) return list;
  std::ifstream file(path);
  if (!file) {
    list.error = "the file cannot be read";
    return list;
  }
  std::string line;
  while (std::getline(file, line)) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto last = line.find_last_not_of(" \t\r");
    std::string entry = line.substr(first, last - first + 1);
    if (entry.front() == '/') list.programs.push_back(std::move(entry));
  }
  return list;
}

}  // namespace qx
