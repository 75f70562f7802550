#include "central/central_security.h"

#include <algorithm>

#include "central/central_names.h"
#include "text/resources.h"

namespace qx {

namespace {

constexpr std::string_view kRulePlaceholder = "__RULE__";
// The design document's record of its writers, read back when it is written again.
constexpr const char* kWritersMember = "qxcockpit_writers";

// Appends `name` to the array `list` (made an array when it is none); false when it was there.
bool AddName(JsonValue& list, const std::string& name) {
  if (!list.is_array()) list = JsonValue::array();
  for (const JsonValue& entry : list)
    if (entry.is_string() && entry.get<std::string>() == name) return false;
  list.push_back(name);
  return true;
}

// `security` with the press's account and the reader role among the members, and empty lists
// where a list is missing; true when anything was added.
bool CompleteSecurity(JsonValue& security, const std::string& pressPart) {
  if (!security.is_object()) security = JsonValue::object();
  bool changed = false;
  for (const char* group : {"admins", "members"})
    for (const char* list : {"names", "roles"}) {
      JsonValue& owner = MemberObject(security, group);
      const JsonValue* existing = FindMember(owner, list);
      if (!existing || !existing->is_array()) {
        owner[list] = JsonValue::array();
        changed = true;
      }
    }
  JsonValue& members = security["members"];
  if (!pressPart.empty()) changed |= AddName(members["names"], CentralPressAccount(pressPart));
  changed |= AddName(members["roles"], kCentralReaderRole);
  return changed;
}

// The writers: the press's account, those the stored design document lists, the setup's admin.
std::vector<std::string> Writers(const JsonValue& stored, const std::string& pressPart,
                                 const std::string& setupAdmin) {
  JsonValue writers = JsonValue::array();
  if (!pressPart.empty()) AddName(writers, CentralPressAccount(pressPart));
  if (const JsonValue* listed = FindMember(stored, kWritersMember); listed && listed->is_array())
    for (const JsonValue& name : *listed)
      if (name.is_string()) AddName(writers, name.get<std::string>());
  if (!setupAdmin.empty()) AddName(writers, setupAdmin);
  return writers.get<std::vector<std::string>>();
}

JsonValue PublishDesignDocument(const std::string& pressPart,
                                const std::vector<std::string>& writers) {
  JsonValue design = JsonValue::object();
  design["_id"] = std::string("_design/") + kPublishDesignName;
  design["language"] = "javascript";
  design["validate_doc_update"] = PublishValidationFunction(pressPart, writers);
  design[kWritersMember] = writers;
  return design;
}

bool SameDesign(const JsonValue& stored, const JsonValue& wanted) {
  const JsonValue* writers = FindMember(stored, kWritersMember);
  return GetText(stored, "language") == "javascript" &&
         GetText(stored, "validate_doc_update") == GetText(wanted, "validate_doc_update") &&
         writers && *writers == wanted[kWritersMember];
}

}  // namespace

std::string PublishValidationFunction(const std::string& pressPart,
                                      const std::vector<std::string>& writers) {
  JsonValue rule = JsonValue::object();
  rule["writers"] = writers;
  rule["press"] = pressPart;
  rule["account_prefix"] = kCentralPressAccountPrefix;
  rule["registry_prefix"] = kCentralRegistryPrefix;
  // PrintJson writes ASCII only, a valid JavaScript literal for any engine.
  std::string function = ResourceText("CentralPublishValidate");
  function.replace(function.find(kRulePlaceholder), kRulePlaceholder.size(), PrintJson(rule));
  return function;
}

TCentralDatabasePrepared PrepareCentralDatabase(ICouchDB& couch, const std::string& database,
                                                const std::string& pressPart,
                                                const std::string& setupAdmin) {
  TCentralDatabasePrepared done;
  if (!couch.IsDatabaseAvailable(database)) {
    try {
      couch.CreateDatabase(database);
      done.created = true;
    } catch (const ECouchError_DbExists&) {
      // created by another publisher meanwhile
    }
  }

  JsonValue security = couch.GetDocument(database, "_security");
  if (CompleteSecurity(security, pressPart)) {
    couch.CallDatabaseFunction(database, "_security", security);
    done.securityChanged = true;
  }

  // Read as "_design/<name>": Apache CouchDB answers a GET of "_design%2F<name>" with a
  // redirect, which the client never follows.
  JsonValue stored;
  try {
    stored = couch.GetDesignDocument(database, kPublishDesignName);
  } catch (const ECouchError_NotFound&) {
  }
  JsonValue design = PublishDesignDocument(pressPart, Writers(stored, pressPart, setupAdmin));
  if (!stored.is_null() && SameDesign(stored, design)) return done;
  if (!stored.is_null()) design["_rev"] = GetText(stored, "_rev");
  couch.SaveDocument(database, std::move(design));
  done.design = stored.is_null() ? TDesignChange::Installed : TDesignChange::Updated;
  return done;
}

}  // namespace qx
