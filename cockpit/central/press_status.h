#pragma once
// The documents of the shop's central server that say how a press is doing: its entry in the
// registry "ostrel-shop" and its status document "qxcockpit-status" (written by the press's
// cockpit into its local "ostrel-central", replicated to ostrel-press-<press>).

#include <string>
#include <vector>

#include "records/record.h"

namespace qx {

// "press-<press>" of "ostrel-shop".
struct TShopPressDoc {
  std::string id;
  std::string rev;
  std::string type = "press";
  std::string press_id;    // as the press's "config-cockpit" says it
  std::string account;     // qxcockpit-press-<press>
  std::string registered;  // UTC
  TKeptMembers kept_;
};
QX_RECORD(TShopPressDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(type, "press"), QX_FIELD(press_id), QX_FIELD(account),
          QX_FIELD(registered))

// The closed-loop program's last status text per side.
struct TLoopStatusSides {
  std::string front;
  std::string back;
  std::string time;  // UTC
};
QX_RECORD(TLoopStatusSides, QX_FIELD(front), QX_FIELD(back), QX_FIELD(time))

// One of the press's replications to the central server as the server's scheduler saw it.
struct TReplicationStatus {
  std::string id;
  std::string kind;
  std::string state;  // running, pending, crashing, error, failed, completed, initializing
  std::string reason;
};
QX_RECORD(TReplicationStatus, QX_FIELD(id), QX_FIELD(kind), QX_FIELD(state), QX_FIELD(reason))

struct TPressStatusDoc {
  std::string id;
  std::string rev;
  std::string type = "qxcockpit-status";
  std::string press_id;
  std::string installation;  // 32 hex, random once per cockpit installation
  std::string time;          // UTC: when written (a heartbeat)
  std::string job;           // the running archive's name, or empty
  TLoopStatusSides loop_status;
  std::vector<TReplicationStatus> replications;
  std::string publishing;  // empty, or why the cockpit does not publish
  TKeptMembers kept_;
};
QX_RECORD(TPressStatusDoc, QX_FIELD_AS(id, "_id"), QX_FIELD_AS(rev, "_rev"),
          QX_FIELD_DEFAULT(type, "qxcockpit-status"), QX_FIELD(press_id), QX_FIELD(installation),
          QX_FIELD(time), QX_FIELD(job), QX_FIELD(loop_status), QX_FIELD(replications),
          QX_FIELD(publishing))

// A replication state that means the press's data does not reach the central server.
bool IsFailingReplication(const std::string& state);

// What a cockpit says when another cockpit publishes as its press already.
std::string DuplicatePressNotice(const std::string& pressId);

}  // namespace qx
