#pragma once
// The process list, read from /proc: id, executable name, the folder of the executable and the
// owning account. A list lives for one query.

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

struct TProcess {
  std::uint32_t FID = 0;
  std::string FPath;  // folder of the executable ("" when it cannot be read)
  std::string FName;  // executable file name
  std::string FUser;
  std::string FDomain;  // always empty here
  // FPath + "/" + FName, or FName when the path is empty.
  std::string GetFullname() const;
};

class TProcesses {
 public:
  // Clears the list and reads every process once; an unreadable /proc leaves it empty.
  void ReadSystem();
  int GetCount() const { return static_cast<int>(FList.size()); }
  const TProcess& GetItem(int index) const { return FList.at(static_cast<std::size_t>(index)); }
  // -1 when absent.
  int IndexOf(std::uint32_t id) const;
  const TProcess* Find(std::uint32_t id) const;

 private:
  std::vector<TProcess> FList;
};

}  // namespace qx
