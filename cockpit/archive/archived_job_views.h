#pragma once
// What the jobs view is shown of the archived jobs, read from a jobs index and the archives it
// names: the payloads of "cockpit/LoadJobs", "cockpit/LoadArchivedJob" and
// "cockpit/LoadArchivedTrend". One home for the cockpit (its own "ostrel-jobs") and the shop's
// overview (a press's index on the central server); each adds what only it knows.

#include <string>

#include "archive/jobs_index.h"
#include "couchdb/couchdb.h"

namespace qx {

// An archived job named by the page: a valid archive name listed in the index. Raises
// std::invalid_argument naming the id otherwise.
TJobIndexDoc ArchivedJobOf(ICouchDB& couch, const std::string& id,
                           const std::string& jobsDatabase = kJobsDatabase);

// {"jobs": [the index as stored, newest first]}: a job whose archive database is gone shows as
// "missing" (unless the account may not list the server's databases); {"jobs": [], "error"}
// when the index cannot be read.
JsonValue JobsListPayload(ICouchDB& couch, const std::string& jobsDatabase = kJobsDatabase);

// {"id", "job", "status", "okSheet", "press", "config", "measurementFront", "measurementBack"}
// or {"id", "error"}.
JsonValue ArchivedJobPayload(ICouchDB& couch, const std::string& id,
                             const std::string& jobsDatabase = kJobsDatabase);

// {"id", "rows": [the archive's "trend" view rows]}, or with "error" and no rows.
JsonValue ArchivedTrendPayload(ICouchDB& couch, const std::string& id,
                               const std::string& jobsDatabase = kJobsDatabase);

}  // namespace qx
