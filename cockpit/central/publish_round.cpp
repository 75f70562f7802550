#include "central/publish_round.h"

#include <chrono>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "central/central_names.h"
#include "central/central_security.h"
#include "central/replicator_sync.h"
#include "couchdb/couch_errors.h"
#include "couchdb/http_connection.h"
#include "report/report_source.h"
#include "text/strings.h"

namespace qx {

namespace {

struct TCentralCheck {
  std::string notice;
  bool refused = false;
  bool reachable = false;  // and the account logs in
};

// Whether the central server takes the account, and whether another cockpit publishes under
// this press id already (its "qxcockpit-status" names another installation).
TCentralCheck CheckCentral(ICouchDB& central, const TPublishAccounts& accounts,
                           const std::string& pressId, const std::string& installation) {
  TCentralCheck check;
  try {
    const JsonValue session = central.GetServerPath("_session");
    const JsonValue* userCtx = FindMember(session, "userCtx");
    const std::string name = userCtx ? GetText(*userCtx, "name") : std::string();
    if (!accounts.centralUser.empty() && name != accounts.centralUser) {
      check.notice = WrongAccountNotice(accounts.centralUser);
      return check;
    }
  } catch (const EHttpError& e) {
    check.notice = e.Status() == 401 ? WrongAccountNotice(accounts.centralUser)
                                     : "The central server does not let this press log in (" +
                                           FirstLine(e.what()) + ").";
    return check;
  } catch (const ECouchError_ServerOff& e) {
    check.notice = "The central server does not answer (" + FirstLine(e.what()) +
                   "). This press works on; its server publishes once the central server is back.";
    return check;
  }
  check.reachable = true;
  try {
    const JsonValue status = central.GetDocument(CentralPressDatabase(pressId), kPublishStatusId);
    const std::string other = GetText(status, "installation");
    if (!other.empty() && other != installation) {
      check.refused = true;
      check.notice = DuplicatePressNotice(pressId);
    }
  } catch (const ECouchError_NotFound&) {
    // nothing published under this press id yet
  } catch (const ECouchError_Forbidden&) {
    // not this account's to read: the replication says so
  }
  return check;
}

// The press's entry in "ostrel-shop" when the setup did not write it (the database is there,
// the account may write it).
void EnsureShopEntry(ICouchDB& central, const std::string& pressId, const std::string& account) {
  const std::string id = CentralRegistryDocumentId(pressId);
  try {
    central.GetDocument(kCentralShopDatabase, id);
    return;
  } catch (const ECouchError_NotFound&) {
  }
  JsonValue doc = JsonValue::object();
  doc["_id"] = id;
  doc["type"] = "press";
  doc["press_id"] = pressId;
  doc["account"] = account;
  doc["registered"] = UtcText(std::chrono::system_clock::now());
  try {
    central.SaveDocument(kCentralShopDatabase, std::move(doc));
  } catch (const ECouchError_NotFound&) {
    // no "ostrel-shop": the setup has not run on the central server
  } catch (const ECouchError_Forbidden&) {
  } catch (const ECouchError_Conflict&) {
  }
}

// This server's ended archives, newest first: each is published once more (one-shot).
std::vector<std::string> EndedArchives(ICouchDB& local, const std::string& running) {
  std::vector<std::string> ended;
  try {
    for (const TJobIndexDoc& job : ListJobIndex(local)) {
      const std::string& database = ArchiveDatabaseOf(job);
      if (job.state == kJobEnded && database != running && IsArchiveName(database))
        ended.push_back(database);
    }
  } catch (const ECouchError_NotFound&) {
    // no jobs index yet
  }
  return ended;
}

std::vector<TPublishReplication> ReplicationsOf(const std::vector<TReplicationState>& states) {
  std::vector<TPublishReplication> list;
  for (const TReplicationState& state : states)
    list.push_back({state.docId, KindName(state.kind), state.stateText, state.reason});
  return list;
}

void WriteStatus(ICouchDB& local, const TPublishRequest& request, const TPublishOutcome& outcome) {
  TPublishStatusDoc doc;
  doc.press_id = request.pressId;
  doc.installation = outcome.installation;
  doc.time = UtcText(std::chrono::system_clock::now());
  doc.job = request.runningArchive;
  doc.loop_status = request.loop;
  doc.replications = ReplicationsOf(outcome.states);
  doc.publishing = outcome.notice;
  WritePublishStatus(local, std::move(doc));
}

// The ids "_replicator" holds (none when it is missing).
std::set<std::string> StoredReplications(ICouchDB& local) {
  std::set<std::string> ids;
  if (!local.IsDatabaseAvailable(kReplicatorDatabase)) return ids;
  for (const JsonValue& row : local.GetAllDocs(kReplicatorDatabase))
    ids.insert(GetText(row, "id"));
  return ids;
}

// Each target readied on the central server before its replication document is written, so
// that the overview's account may read it and only this press writes it (an archive with the
// report's views): once per process for
// the jobs index and the press documents, every round for the running archive; an ended archive
// when its document is new, or was written while the central server could not ready it. The account
// may not be allowed to (a press account that is no server admin): the replication says what fails.
void PrepareTargets(ICouchDB* central, const TReplicationPlan& plan, const std::string& account,
                    const std::set<std::string>& stored, TPublishMemory& memory) {
  for (const TReplicationDoc& doc : plan.docs) {
    const std::string& database = doc.targetDatabase;
    // The running archive every round: deleted on the central server, its replication creates it
    // anew (create_target) without its security, so the overview could not read it.
    const bool running = doc.kind == TReplicationKind::Archive && doc.continuous;
    if (memory.prepared.contains(database) && !running) continue;
    const bool endedBefore = !doc.continuous && stored.contains(doc.id);
    if (endedBefore && !memory.unprepared.contains(database)) {
      memory.prepared.insert(database);
      continue;
    }
    if (!central) {
      memory.unprepared.insert(database);
      continue;
    }
    try {
      // The account that publishes writes: the press's own, or one the shop chose instead.
      PrepareCentralDatabase(*central, database, plan.pressId, account);
      // The report's views, which the overview reads there and cannot write (the archive here
      // gets them only with its first report on this press).
      if (doc.kind == TReplicationKind::Archive) InstallReportViews(*central, database);
      memory.prepared.insert(database);
      memory.unprepared.erase(database);
    } catch (const ECouchError_Forbidden&) {
      memory.prepared.insert(database);  // not this account's to ready: asked once
    } catch (const EHttpError&) {
      memory.prepared.insert(database);
    } catch (const ECouchError_ServerOff&) {
      memory.unprepared.insert(database);
    }
  }
}

void RemoveOurs(ICouchDB& local, const std::string& pressId) {
  if (CentralPressPart(pressId).empty() || !local.IsDatabaseAvailable(kReplicatorDatabase)) return;
  TPublishSettings none;
  none.pressId = pressId;
  SyncReplications(local, PlanReplications(none));
}

}  // namespace

std::string WrongAccountNotice(const std::string& user) {
  return "The central server refused the account \"" + user +
         "\": check QXCOCKPIT_CENTRAL_USER and QXCOCKPIT_CENTRAL_PASSWORD. This press works on; "
         "nothing reaches the central server until the account logs in.";
}

TPublishOutcome PublishRound(ICouchDB& local, const TCentralConnect& connect,
                             const TPublishAccounts& accounts, const TPublishRequest& request,
                             TPublishMemory& memory) {
  TPublishOutcome outcome;
  if (request.centralURL.empty() || CentralPressPart(request.pressId).empty()) {
    RemoveOurs(local, request.pressId);
    return outcome;
  }
  outcome.installation = InstallationId(local);
  TPublishSettings settings;
  settings.centralURL = request.centralURL;
  settings.centralUser = accounts.centralUser;
  settings.centralPassword = accounts.centralPassword;
  settings.localURL = accounts.localURL;
  settings.localUser = accounts.localUser;
  settings.localPassword = accounts.localPassword;
  settings.pressId = request.pressId;
  settings.runningArchive = request.runningArchive;
  settings.endedArchives = EndedArchives(local, request.runningArchive);
  settings.allowPlainHttp = accounts.allowPlainHttp;
  TReplicationPlan plan;
  try {
    plan = PlanReplications(settings);
  } catch (const std::invalid_argument& e) {
    outcome.notice = std::string("Nothing is published to the central server: ") + e.what();
    RemoveOurs(local, request.pressId);
    WriteStatus(local, request, outcome);
    return outcome;
  }
  TCentralCheck check;
  std::shared_ptr<ICouchDB> central;
  try {
    central = connect(request.centralURL);
    check = CheckCentral(*central, accounts, request.pressId, outcome.installation);
    if (check.reachable && !check.refused)
      EnsureShopEntry(*central, request.pressId, accounts.centralUser);
  } catch (const ECouchError_ServerOff& e) {
    check.notice = "The central server cannot be reached (" + FirstLine(e.what()) + ").";
  }
  outcome.refused = check.refused;
  if (check.refused) plan.docs.clear();
  const std::set<std::string> stored = StoredReplications(local);
  try {
    PrepareTargets(check.reachable && !check.refused ? central.get() : nullptr, plan,
                   accounts.centralUser, stored, memory);
  } catch (const ECouchError_ServerOff&) {
    // the central server went away meanwhile: the next round readies what is left
  }
  SyncReplications(local, plan);
  try {
    outcome.states = ReadReplicationStates(local, plan);
  } catch (const ECouchError_NotFound&) {
    // a server without a scheduler (pouchdb-server): the states stay unknown
  } catch (const EHttpError&) {
  }
  std::string notice = check.notice;
  for (const TReplicationState& state : outcome.states) {
    if (!state.Fails()) continue;
    if (!notice.empty()) notice += " ";
    notice += "Publishing \"" + state.docId + "\" to the central server fails: " +
              (state.reason.empty() ? state.stateText : state.reason) + ".";
  }
  outcome.notice = notice;
  WriteStatus(local, request, outcome);
  return outcome;
}

void WriteStatusOnly(ICouchDB& local, const TPublishRequest& request, const TPublishOutcome& last) {
  if (request.centralURL.empty() || last.installation.empty()) return;
  WriteStatus(local, request, last);
}

}  // namespace qx
