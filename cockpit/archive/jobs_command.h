#pragma once
// `qxcockpit jobs list [--json]`, `jobs show ID [--json]`, `jobs remove ID`: the archived jobs
// for installers and scripts, read from "ostrel-jobs". Exit codes: 0 done, 2 no such job (or the
// running one, which is not removed), 3 the database server failed.

#include <iosfwd>
#include <string>

#include "couchdb/couchdb.h"

namespace qx {

struct TJobsCommand {
  std::string action;  // list, show or remove
  std::string id;
  bool json = false;
};

int RunJobsCommand(ICouchDB& couch, const TJobsCommand& command, std::ostream& out,
                   std::ostream& err);

}  // namespace qx
