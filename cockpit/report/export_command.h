#pragma once
// `qxcockpit export --cgats ID [--out DIR]`: the CGATS.17 files of a measurement or of a whole
// job (ID as report/cgats_files.h reads it) written into DIR (default: the current folder),
// a file of the same name replaced. Prints the path of every file written. Exit codes: 0 done,
// 1 the id is none of the forms, 2 no such job or measurement, 3 the database server failed,
// 4 DIR is not a folder that can be written.

#include <iosfwd>
#include <string>

#include "couchdb/couchdb.h"

namespace qx {

struct TExportCommand {
  std::string id;
  std::string folder;  // empty: the current folder
};

int RunExportCommand(ICouchDB& couch, const TExportCommand& command, std::ostream& out,
                     std::ostream& err);

}  // namespace qx
