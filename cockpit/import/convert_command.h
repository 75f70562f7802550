#pragma once
// `qxcockpit convert`: a scan file converted as the folder watcher would, with the aliases and
// press documents taken from files instead of the database; the tool a support engineer runs on
// a customer's scan file.

#include <ostream>
#include <string>

namespace qx {

struct TConvertOptions {
  std::string file;
  std::string aliasesFile;  // empty: no alias rules
  std::string pressFile;    // empty: no press assignment
  std::string scanType;     // empty: detected; a ".tdf" file is "TDF"
  bool pretty = false;      // two-space indented JSON
};

// Prints the document on `out`; problems go to `err`. Exit status: 0 converted, 2 the file or a
// document could not be read or the conversion failed, 3 not a scan file (prints {}), 1 an
// unknown --type.
int RunConvertCommand(const TConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace qx
