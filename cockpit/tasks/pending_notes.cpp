// Notes of pending entries: small files beside the pending folder's entries that say what was
// done for a scan already, so that a scan handled again after a kill does not do it twice.
#include <fstream>
#include <iterator>

#include "tasks/durable_file.h"
#include "tasks/pending_scans.h"

namespace qx {
namespace fs = std::filesystem;

namespace {

constexpr const char* kNotesFolder = "notes";

fs::path NotePath(const fs::path& entry, const std::string& name) {
  return entry.parent_path() / kNotesFolder / (entry.filename().string() + "." + name);
}

}  // namespace

std::optional<std::string> TPendingClaim::Note(const std::string& name) const {
  std::ifstream in(NotePath(entry_, name), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void TPendingClaim::SetNote(const std::string& name, const std::string& value) {
  const fs::path path = NotePath(entry_, name);
  std::error_code ec;
  if (fs::create_directories(path.parent_path(), ec)) SyncPath(entry_.parent_path());
  if (ec) throw fs::filesystem_error("cannot create", path.parent_path(), ec);
  WriteFileDurably(path, value);
}

void RemoveNotes(const fs::path& entry) {
  std::error_code ec;
  const std::string prefix = entry.filename().string() + ".";
  const fs::path folder = entry.parent_path() / kNotesFolder;
  for (const auto& note : fs::directory_iterator(folder, ec))
    if (note.path().filename().string().starts_with(prefix)) fs::remove(note.path(), ec);
  fs::remove(folder, ec);  // only once empty: the pending folder holds nothing but entries then
}

void RemoveOrphanNotes(const fs::path& pendingFolder) {
  std::error_code ec;
  for (const auto& note : fs::directory_iterator(pendingFolder / kNotesFolder, ec)) {
    const std::string name = note.path().filename().string();
    // "<entry name>.<note name>": the entry's name is all but the last part.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || !fs::exists(pendingFolder / name.substr(0, dot), ec))
      fs::remove(note.path(), ec);
  }
}

}  // namespace qx
