#pragma once
// The replication documents this press keeps in its server's "_replicator" so that the server's
// own replicator publishes the press to the shop's central server: the jobs index, the press's
// documents and the running job's archive (the live job, as it is archived) continuously; each
// ended archive not yet published once (a one-shot document: it catches up and completes). Pure:
// the settings in, the documents out.

#include <string>
#include <vector>

#include "json/json.h"

namespace qx {

// What publishing needs, as the cockpit holds it.
struct TPublishSettings {
  std::string centralURL;  // "central_url" of "config-cockpit"; empty: not published
  std::string centralUser;
  std::string centralPassword;
  std::string localURL;  // this server's root as the cockpit reaches it
  std::string localUser;
  std::string localPassword;
  std::string pressId;
  std::string runningArchive;              // the current job's archive; empty: none
  std::vector<std::string> endedArchives;  // ended archives not yet published
  // Plain http:// to a central server on another machine (QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP,
  // plain_http.h): the central account's password would cross the network unencrypted.
  bool allowPlainHttp = false;
};

// One side of a replication: a database's URL and the account that reaches it. The account
// goes into the document's "auth" object, never into the URL.
struct TReplicationEndpoint {
  std::string url;
  std::string user;  // empty: no "auth"
  std::string password;

  bool operator==(const TReplicationEndpoint&) const = default;
};

enum class TReplicationKind { Jobs, Press, Archive };

struct TReplicationDoc {
  std::string id;
  TReplicationKind kind = TReplicationKind::Jobs;
  TReplicationEndpoint source;
  TReplicationEndpoint target;
  bool continuous = true;
  std::vector<std::string> docIds;  // empty: every document
  std::string targetDatabase;       // the target's name on the central server

  bool operator==(const TReplicationDoc&) const = default;
};

// The wanted documents and whose they are: `pressId` (as the names hold it) marks this press's
// documents in "_replicator", also when none is wanted any more.
struct TReplicationPlan {
  std::string pressId;
  std::vector<TReplicationDoc> docs;
};

// The member that tells this program's documents from others': {"press_id", "kind"}.
inline constexpr const char* kReplicationMarker = "qxcockpit";

// No documents without a central URL or a press id. Raises std::invalid_argument naming the
// setting when the central URL is not an http:// or https:// address, holds an account or is
// plain http:// to another machine without allowPlainHttp, and naming the archive that is not an
// archive's name.
TReplicationPlan PlanReplications(const TPublishSettings& settings);

// "jobs", "press", "archive".
const char* KindName(TReplicationKind kind);

// The document as "_replicator" holds it (Apache CouchDB 3's form): "source" and "target" as
// {"url", "auth": {"basic": {"username", "password"}}}, "continuous", "create_target": true,
// "doc_ids" when there are any, and the marker.
JsonValue ReplicationDocumentJson(const TReplicationDoc& doc, const std::string& pressId);

}  // namespace qx
