#pragma once
// Design documents as records, the helpers that fill them, and the one the cockpit installs:
// "_design/job" in "ostrel-cockpit-scans" with the views "measurements" and "trend".

#include <optional>
#include <string>

#include "couchdb/couchdb.h"
#include "json/json.h"
#include "records/record.h"

namespace qx {

inline constexpr const char* kDefaultValidateDocUpdate =
    "function (newDoc, oldDoc, userCtx) { return true; }";

struct TDesignDoc {
  std::string id;
  std::string rev;
  std::string language;
  std::int32_t version = 0;
  JsonValue views = JsonValue::object();
  JsonValue lists = JsonValue::object();
  JsonValue updates = JsonValue::object();
  JsonValue shows = JsonValue::object();
  JsonValue lib = JsonValue::object();
  std::string validate_doc_update;
};
QX_RECORD(TDesignDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(language, "javascript"), QX_FIELD_DEFAULT(version, 1), QX_FIELD(views),
          QX_FIELD(lists), QX_FIELD(updates), QX_FIELD(shows), QX_FIELD(lib),
          QX_FIELD_DEFAULT(validate_doc_update, kDefaultValidateDocUpdate))

// "views"[name] := {"map": map} plus "reduce" when given; an existing view is replaced.
void AddView(TDesignDoc& doc, const std::string& name, const std::string& map,
             const std::optional<std::string>& reduce = std::nullopt);
void AddList(TDesignDoc& doc, const std::string& name, const std::string& source);
void AddShow(TDesignDoc& doc, const std::string& name, const std::string& source);
void AddUpdate(TDesignDoc& doc, const std::string& name, const std::string& source);
void AddLibrary(TDesignDoc& doc, const std::string& name, const std::string& source);
void SetValidation(TDesignDoc& doc, const std::string& source);

// The map function of the job's "measurements" view, as installed.
std::string JobMeasurementsMap();
// The map function of the job's "trend" view: per measurement, keyed by [side, sheet], its
// inks' solid figures (the operator page's trend).
std::string JobTrendMap();
// "_design/job": the views "measurements" and "trend" without reduce, empty lists, updates and
// shows.
TDesignDoc JobDesignDoc();
// Writes the record into the database (a new document when "_rev" is empty). Errors are the
// client's (a stored copy with another revision: ECouchError_Conflict).
void InstallDesignDoc(ICouchDB& couch, const std::string& dbName, const TDesignDoc& doc);
// Makes the database hold `doc` ("_id" as given, "_rev" aside): written when it is missing or
// when the stored one differs in anything (an older cockpit's views), else left alone. The server
// builds a changed view's index anew at its next query. Returns whether it wrote.
bool UpdateDesignDoc(ICouchDB& couch, const std::string& dbName, JsonValue doc);

}  // namespace qx
