#pragma once
// A storing round: while more scans are in hand (a backlog), measurements are stored one after
// another and each one's change to the job's OK sheet and status is made in memory only; the two
// documents are saved once for the round, then each scan is announced to the press, in order,
// and its pending entry let go. So the press never reads an OK sheet or status older than a scan
// it is told of, and a kill before the end offers every scan of the round again. When another
// writer saved a document meanwhile, the round's changes are applied again, in order, to the
// document as stored.

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "job/job_status.h"
#include "json/json.h"

namespace qx {

class TPendingClaim;

struct TRoundScan {
  std::shared_ptr<TPendingClaim> claim;  // null for a scan not taken from a pending entry
  std::string measurementId;
  std::string side;  // "Front" or "Back", as announced
  job::TStoredScan stored;
  bool keywise = false;
  JsonValue densityTargets;  // the OK sheet's "density_names" of the scan's side after it
};

class TScanRound {
 public:
  bool Empty() const { return scans_.empty(); }
  std::size_t Size() const { return scans_.size(); }
  std::chrono::steady_clock::duration Age() const {
    return std::chrono::steady_clock::now() - started_;
  }
  const std::vector<TRoundScan>& Scans() const { return scans_; }
  // `measurement`: the document stored, shown on the page once the round is saved.
  void Add(TRoundScan scan, JsonValue measurement);
  // Per side as the measurement names it ("Front", "Back"), the round's last measurement.
  const std::map<std::string, JsonValue>& Latest() const { return latest_; }

  // The round's changes, in order, on the documents as stored.
  void ApplyToOKSheet(TOKSheetDoc& okSheet) const;
  void ApplyToStatus(TJobStatusDoc& status, const std::string& now) const;

 private:
  std::vector<TRoundScan> scans_;
  std::map<std::string, JsonValue> latest_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace qx
