#pragma once
// The programs a program button may start: listed on this machine by its administrator in
// $XDG_CONFIG_HOME/qxcockpit/programs, one absolute path per line ("#" comments and blank lines
// allowed). The configuration's buttons live in the database, which the page and every database
// account can write; this list cannot be written from there.

#include <string>
#include <vector>

#include "json/json.h"

namespace qx {

struct TProgramList {
  std::string path;                   // the list's file
  std::vector<std::string> programs;  // absolute paths, in file order
  std::string error;                  // why an existing file could not be read ("" when read)

  // Exactly a listed path (no folder, link or case is resolved: the text is what was listed).
  bool Allows(const std::string& exePath) const;
  // {"path", "programs", "error"?} for the settings view.
  JsonValue ToJson() const;
};

std::string ProgramListPath();  // $XDG_CONFIG_HOME/qxcockpit/programs

// The list as the file holds it now; a missing file is an empty list. Lines that are no absolute
// path are left out.
TProgramList ReadProgramList(const std::string& path = ProgramListPath());

}  // namespace qx
