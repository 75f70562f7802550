#include "database/job_database.h"

#include "database/documents.h"

namespace qx {

void LimitJobRevisions(ICouchDB& couch) {
  try {
    couch.CallDatabaseFunction(kScansDatabase, "_revs_limit", JsonValue(kJobRevisionsKept));
  } catch (const ECouchError_ServerOff&) {
    throw;
  } catch (const std::exception&) {
    // Refused: the server's own limit stays (1000 by default); nothing is lost by it.
  }
}

}  // namespace qx
