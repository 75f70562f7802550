/*
 * Keeps this server's id and its publishing status in the local central database. InstallationId
 * reads the id from a local document, or makes a random one and stores it when the document is
 * missing or its id is empty. WritePublishStatus saves the status document over whatever revision
 * is stored and retries on conflicts.
 */
#include "central/publish_status.h"

#include <random>

#include "central/central_names.h"
#include "couchdb/couch_errors.h"
#include "database/documents.h"

namespace qx {

namespace {

constexpr const char* kInstallationDoc = "_local/qxcockpit-installation";
// A third conflict in a row is rethrown.
constexpr int kConflictRounds = 3;

std::string NewInstallationId() {
  // 32 picks of 0 to 15, each one hex digit, give 128 random bits.
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device source;
  std::uniform_int_distribution<int> pick(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i)
    id += kHex[pick(source)];
  return id;
}

}  // namespace

std::string InstallationId(ICouchDB& local) {
  try {
    std::string id = GetText(local.GetDocument(kCentralDatabase, kInstallationDoc), "id");
    if (!id.empty()) return id;
  } catch (const ECouchError_NotFound&) {
    // made below
  }
  JsonValue doc = JsonValue::object();
  doc["_id"] = kInstallationDoc;
  doc["id"] = NewInstallationId();
  try {
    local.SaveDocument(kCentralDatabase, doc);
  } catch (const ECouchError_Conflict&) {
    // Made meanwhile by another run: that one counts.
    return GetText(local.GetDocument(kCentralDatabase, kInstallationDoc), "id");
  }
  return GetText(doc, "id");
}

void WritePublishStatus(ICouchDB& local, TPublishStatusDoc doc) {
  doc.id = kPublishStatusId;
  // The revision is read anew each round, so a write that raced this one is overwritten instead of
  // refused.
  for (int round = 1;; ++round) {
    try {
      doc.rev = local.GetDocumentRevision(kCentralDatabase, kPublishStatusId);
    } catch (const ECouchError_NotFound&) {
      doc.rev.clear();
    }
    try {
      JsonValue json = RecordToJson(doc);
      if (doc.rev.empty()) RemoveMember(json, "_rev");
      local.SaveDocument(kCentralDatabase, std::move(json));
      return;
    } catch (const ECouchError_Conflict&) {
      if (round == kConflictRounds) throw;
    }
  }
}

std::string DuplicatePressNotice(const std::string& pressId) {
  return "Press id \"" + pressId +
         "\" is published to the central server by another cockpit already: give each press its "
         "own \"press_id\" in \"config-cockpit\".";
}

}  // namespace qx
