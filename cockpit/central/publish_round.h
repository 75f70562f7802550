#pragma once
// One round of publishing, run on the publisher's thread: the central server asked whether the
// account logs in and whether another cockpit publishes under this press id; "_replicator" kept
// to the plan; the replications' states read; "qxcockpit-status" written. What it found is one
// text for the operator.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "central/publish_status.h"
#include "central/replication_plan.h"
#include "central/replication_state.h"
#include "couchdb/couchdb.h"

namespace qx {

// What the cockpit tells the publisher, as it holds it now.
struct TPublishRequest {
  std::string centralURL;  // "central_url"; empty: nothing published
  std::string pressId;     // as configured
  std::string runningArchive;
  TPublishLoopStatus loop;

  bool operator==(const TPublishRequest&) const = default;
};

// Who the publisher is to both servers.
struct TPublishAccounts {
  std::string localURL;  // this server's root as the cockpit reaches it
  std::string localUser;
  std::string localPassword;
  std::string centralUser;
  std::string centralPassword;
  bool allowPlainHttp = false;
};

// A client of the central server at `url` with the central account.
using TCentralConnect = std::function<std::shared_ptr<ICouchDB>(const std::string& url)>;

struct TPublishOutcome {
  std::string notice;  // for the operator; empty when all is well
  std::string installation;
  std::vector<TReplicationState> states;
  bool refused = false;  // another cockpit publishes under this press id
};

// What the publisher keeps between rounds: the central databases readied (PrepareCentralDatabase)
// by this process, and those whose replication document was written while the central server could
// not ready them (the replicator then creates them, without their security).
struct TPublishMemory {
  std::set<std::string> prepared;
  std::set<std::string> unprepared;
};

// The operator's texts (exact, tests hold them).
std::string WrongAccountNotice(const std::string& user);

// A whole round. Failures of the central server become the notice; failures of this press's
// server propagate (the next round tries again).
TPublishOutcome PublishRound(ICouchDB& local, const TCentralConnect& connect,
                             const TPublishAccounts& accounts, const TPublishRequest& request,
                             TPublishMemory& memory);

// Only "qxcockpit-status" anew (the closed-loop status changed), with what the last round found.
void WriteStatusOnly(ICouchDB& local, const TPublishRequest& request, const TPublishOutcome& last);

}  // namespace qx
