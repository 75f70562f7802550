#include "database/design_doc.h"

#include "couchdb/couch_errors.h"
#include "database/documents.h"
#include "text/resources.h"

namespace qx {

void AddView(TDesignDoc& doc, const std::string& name, const std::string& map,
             const std::optional<std::string>& reduce) {
  if (!doc.views.is_object()) doc.views = JsonValue::object();
  JsonValue view = JsonValue::object();
  view["map"] = map;
  if (reduce) view["reduce"] = *reduce;
  RemoveMember(doc.views, name);
  doc.views[name] = std::move(view);
}

namespace {
void SetFunction(JsonValue& table, const std::string& name, const std::string& source) {
  if (!table.is_object()) table = JsonValue::object();
  table[name] = source;
}
}  // namespace

void AddList(TDesignDoc& doc, const std::string& name, const std::string& source) {
  SetFunction(doc.lists, name, source);
}
void AddShow(TDesignDoc& doc, const std::string& name, const std::string& source) {
  SetFunction(doc.shows, name, source);
}
void AddUpdate(TDesignDoc& doc, const std::string& name, const std::string& source) {
  SetFunction(doc.updates, name, source);
}
void AddLibrary(TDesignDoc& doc, const std::string& name, const std::string& source) {
  SetFunction(doc.lib, name, source);
}
void SetValidation(TDesignDoc& doc, const std::string& source) {
  doc.validate_doc_update = source;
}

std::string JobMeasurementsMap() {
  return ResourceText("JobMeasurementsMap");
}

std::string JobTrendMap() {
  return ResourceText("JobTrendMap");
}

TDesignDoc JobDesignDoc() {
  TDesignDoc doc;
  doc.id = kJobDesignId;
  AddView(doc, "measurements", JobMeasurementsMap());
  AddView(doc, "trend", JobTrendMap());
  return doc;
}

void InstallDesignDoc(ICouchDB& couch, const std::string& dbName, const TDesignDoc& doc) {
  couch.SaveDocument(dbName, RecordToJson(doc));
}

bool UpdateDesignDoc(ICouchDB& couch, const std::string& dbName, JsonValue doc) {
  RemoveMember(doc, "_rev");
  JsonValue stored;
  try {
    stored = couch.GetDocument(dbName, GetText(doc, "_id"));
  } catch (const ECouchError_NotFound&) {
    couch.SaveDocument(dbName, std::move(doc));
    return true;
  }
  if (SameDocument(stored, doc)) return false;
  doc["_rev"] = GetText(stored, "_rev");
  couch.SaveDocument(dbName, std::move(doc));
  return true;
}

}  // namespace qx
