#pragma once
// What sets the two builds of the client apart: how long a request waits, how a failure is
// reported, how an attachment's address is written. Chosen once from TCouchBuild when a client
// is built; the calls consult the policy and never ask which build they run in.

#include <chrono>
#include <string>
#include <string_view>

namespace qx {

// Which of the two builds an instance behaves as.
enum class TCouchBuild { Cockpit, Maintenance };

struct TCouchBuildPolicy {
  // ---- waiting ----
  // Connecting ends after this; 0: libcurl's own (300 s).
  std::chrono::milliseconds connectTimeout;
  // How long a request to `path` waits for its answer, from the settings' request time-out;
  // 0: without limit.
  std::chrono::milliseconds (*answerTimeout)(std::string_view path,
                                             std::chrono::seconds requestTimeout);
  // WatchChangesFeed's long poll waits this long for data; 0: without limit.
  std::chrono::milliseconds changesFeedTimeout;

  // ---- failures ----
  // The ECouchError_ServerOff message for the message of a transport failure.
  std::string (*serverOffMessage)(std::string_view transportMessage);
  // No answer in time is ECouchError_NoAnswer; otherwise the transport's EReadTimeout propagates.
  bool noAnswerIsServerOff;
  // A HEAD request the server did not answer (a refused one excepted) counts as answered with an
  // error status ({"error": true}: missing) instead of raising.
  bool unansweredHeadIsMissing;
  // A 500 answer to GET or POST is repeated once; whatever the repeat fails with propagates.
  bool repeatsServerError;
  // An answer that is not JSON is ECouchError_BadData; otherwise the reader's EJsonParseError.
  bool unreadableIsBadData;
  // IsDocumentAvailable with an empty id is false without a request; otherwise it asks whether
  // the database exists.
  bool emptyDocumentIdIsMissing;
  // IsDocumentAvailable gives false for ECouchError_NotFound; otherwise that propagates.
  bool notFoundIsMissing;
  // GetDocumentRevision gives "" for any failure; otherwise the failure propagates.
  bool revisionLookupFailureIsEmpty;

  // ---- attachments ----
  // SaveAttachment's address: the root (ending in "/"), database, document id, attachment name
  // and the revision it replaces.
  std::string (*attachmentURL)(const std::string& rootURL, const std::string& dbName,
                               const std::string& docId, const std::string& attachmentName,
                               const std::string& docRev);
};

const TCouchBuildPolicy& CouchBuildPolicy(TCouchBuild build);

}  // namespace qx
