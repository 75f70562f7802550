#pragma once
// Every job archive and the jobs index removed from the test's server: each test starts with none.

#include <string>

#include "couchdb/couchdb.h"

namespace qx::test {

inline void RemoveJobArchives(ICouchDB& couch) {
  for (const JsonValue& name : couch.GetAllDBs()) {
    const std::string db = name.is_string() ? name.get<std::string>() : std::string();
    if (db == "ostrel-jobs" || db.starts_with("ostrel-job-")) couch.DeleteDatabase(db);
  }
}

}  // namespace qx::test
