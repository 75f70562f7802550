#pragma once
// The documents of the shop's central server that say how a press is doing: its entry in the
// registry "ostrel-shop" and its status document "qxcockpit-status" (written by the press's
// cockpit into its local "ostrel-central", replicated to ostrel-press-<press>).

#include <string>
#include <vector>

#include "central/publish_status.h"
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

// A replication state that means the press's data does not reach the central server.
bool IsFailingReplication(const std::string& state);

}  // namespace qx
