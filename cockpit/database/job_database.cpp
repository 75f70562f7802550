#include "database/job_database.h"

#include "couchdb/couch_errors.h"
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

JsonValue LatestMeasurement(ICouchDB& couch, const std::string& database, const JsonValue& status,
                            const char* counterMember) {
  const std::int64_t number = GetInteger(status, counterMember);
  if (number <= 0) return JsonValue::object();
  try {
    return couch.GetDocument(database, MeasurementId(number));
  } catch (const ECouchError_NotFound&) {
    return JsonValue::object();
  }
}

}  // namespace qx
