#pragma once
// The job's database ("ostrel-cockpit-scans") as the server keeps it.

#include "couchdb/couchdb.h"

namespace qx {

// The status and the OK sheet are saved after every scan: by the end of a long job each would
// carry thousands of revisions, and the server's work for every further save grows with that
// history (pouchdb-server: 3 ms a save at 300 revisions, 8 ms from 1200 on). A job needs none of
// it; replication needs only the revisions written since it last ran.
inline constexpr int kJobRevisionsKept = 100;

// Sets the database's "_revs_limit"; a server that refuses (no admin) keeps its own.
void LimitJobRevisions(ICouchDB& couch);

// A side's newest measurement in a job's database (the live one or an archive): the one the
// status's `counterMember` ("sheet_counter_front", "sheet_counter_back") names; {} when it names
// none or the document is not there.
JsonValue LatestMeasurement(ICouchDB& couch, const std::string& database, const JsonValue& status,
                            const char* counterMember);

}  // namespace qx
