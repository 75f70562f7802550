#include "couchdb/couch_build_policy.h"

#include "couchdb/couch_internal.h"
#include "couchdb/couch_query.h"
#include "couchdb/url_encoding.h"

namespace qx {

namespace {

using namespace std::chrono_literals;

// The cockpit waits the settings' request time-out for a server that took a request and sends
// nothing back: a hung server must not hold scans, commands or the operator for longer. Views,
// lists, replications and compactions may have a large index to build before their first byte.
constexpr int kIndexTimeoutFactor = 20;

std::chrono::milliseconds CockpitAnswerTimeout(std::string_view path,
                                               std::chrono::seconds requestTimeout) {
  for (std::string_view slow : {"/_view/", "/_list/", "_replicate", "/_compact"})
    if (path.find(slow) != std::string_view::npos) return requestTimeout * kIndexTimeoutFactor;
  return requestTimeout;
}

std::chrono::milliseconds NoAnswerTimeout(std::string_view /*path*/,
                                          std::chrono::seconds /*requestTimeout*/) {
  return 0ms;
}

std::string CockpitServerOff(std::string_view transportMessage) {
  return "Database server is stopped: " + couch_internal::OneLine(transportMessage);
}

std::string MaintenanceServerOff(std::string_view transportMessage) {
  return "Database server is stopped. " + std::string(transportMessage);
}

// Each name is one path segment: "/", "?" and "#" inside it are encoded too.
std::string CockpitAttachmentURL(const std::string& rootURL, const std::string& dbName,
                                 const std::string& docId, const std::string& attachmentName,
                                 const std::string& docRev) {
  return TQuery{{"rev", docRev}}.AppendTo(rootURL + dbName + "/" + EncodeDocumentId(docId) + "/" +
                                          EncodePathSegment(attachmentName));
}

std::string MaintenanceAttachmentURL(const std::string& rootURL, const std::string& dbName,
                                     const std::string& docId, const std::string& attachmentName,
                                     const std::string& docRev) {
  return EncodeWholeURL(rootURL + dbName + "/" + docId + "/" + attachmentName + "?rev=" + docRev);
}

constexpr TCouchBuildPolicy kCockpit{
    .connectTimeout = 10s,
    .answerTimeout = CockpitAnswerTimeout,
    .changesFeedTimeout = 3000ms,
    .serverOffMessage = CockpitServerOff,
    .noAnswerIsServerOff = true,
    .unansweredHeadIsMissing = false,
    .repeatsServerError = true,
    .unreadableIsBadData = true,
    .emptyDocumentIdIsMissing = true,
    .notFoundIsMissing = true,
    .revisionLookupFailureIsEmpty = true,
    .attachmentURL = CockpitAttachmentURL,
};

// The maintenance library runs in installers: it waits as long as the server takes and passes
// failures on for the exports to turn into their results.
constexpr TCouchBuildPolicy kMaintenance{
    .connectTimeout = 0ms,
    .answerTimeout = NoAnswerTimeout,
    .changesFeedTimeout = 0ms,
    .serverOffMessage = MaintenanceServerOff,
    .noAnswerIsServerOff = false,
    .unansweredHeadIsMissing = true,
    .repeatsServerError = false,
    .unreadableIsBadData = false,
    .emptyDocumentIdIsMissing = false,
    .notFoundIsMissing = false,
    .revisionLookupFailureIsEmpty = false,
    .attachmentURL = MaintenanceAttachmentURL,
};

}  // namespace

const TCouchBuildPolicy& CouchBuildPolicy(TCouchBuild build) {
  return build == TCouchBuild::Maintenance ? kMaintenance : kCockpit;
}

}  // namespace qx
