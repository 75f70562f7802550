#pragma once
// The algorithms behind the exports. They raise exceptions; the export wrappers turn them into
// the exports' failure values.

#include <memory>
#include <string>
#include <vector>

#include "couchdb/couchdb.h"

namespace qx::couchmaint {

// Where the node-local interface of a clustered server answers: QXCOCKPIT_COUCHDB_NODE_LOCAL_URL,
// default the configured root with port 5986 and the account in it.
std::string NodeLocalURL(const TCouchSettings& settings);
// The root URL with user:password@ in it.
std::string RootWithAccount(const std::string& root, const TCouchSettings& settings);

// A newly inserted field of a press-connection row (first, second, third index) and its value.
struct TInsertion {
  int first = 0;
  int second = 0;
  int third = 0;
  JsonValue insert_value;
};

class TQXCouchAPI {
 public:
  static bool SetRevsLimit(const std::string& dbName, int newLimit);
  static std::string GetActivePressConnectionName();
  static bool UpgradePressConnections(const std::string& newDoc);
  static bool EnableSingleNode(const std::string& user, const std::string& password);
  static std::string BringCouchFileTo5984(const std::string& fileName,
                                          const std::string& couchDataPath, bool forceOverwrite);
  static std::string AddOrReplaceDocuments(const std::vector<std::string>& fileNames,
                                           const std::string& dbName, const std::string& tempPath,
                                           bool fullOverwrite, bool mergeNewFields);
  static std::string GetSpotByName(const std::string& spotName);

  // The insertions that turn the stored layout into the new one (both "fields" arrays).
  // Raises std::invalid_argument when a stored list is not an ordered part of the new one.
  static std::vector<TInsertion> FindInsertions(const JsonValue& storedFields,
                                                const JsonValue& newFields,
                                                const JsonValue& newDefaults);
  // Applies insertions to the connection values (array by first, second index of rows).
  // Raises std::invalid_argument when a row named by an insertion is missing.
  static void ApplyInsertions(JsonValue& values, const std::vector<TInsertion>& insertions);
};

}  // namespace qx::couchmaint
