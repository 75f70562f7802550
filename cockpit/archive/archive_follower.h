#pragma once
// Keeps the live job's archive current while the job runs: a thread of its own follows the live
// database's changes and copies each changed document into the archive within moments (see
// archive_copy.h), and keeps the job's document in "ostrel-jobs" current (name, sheets, OK
// sheets, colour summary), at most every two seconds.
//
// The owner (the main thread) points it at a live database and an archive with Follow, and
// takes it off with Stop before it ends the job: once Stop returns, nothing of the previous
// pair is read or written any more, so the live database may be dropped.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "database/documents.h"
#include "runtime/couch_factory.h"

namespace qx {

struct TArchiveTarget {
  std::string live;
  std::string archive;
  TConfigCockpit tolerances;  // in force when the job began
};

class TArchiveFollower {
 public:
  // `problem` is called on the follower's thread: the text of what keeps the archive from being
  // written, or "" once it is written again.
  TArchiveFollower(TCouchFactory factory, std::function<void(const std::string&)> problem);
  ~TArchiveFollower();
  TArchiveFollower(const TArchiveFollower&) = delete;
  TArchiveFollower& operator=(const TArchiveFollower&) = delete;

  void Follow(TArchiveTarget target);
  void Stop();
  // The figures of an ended job's document made anew from its archive once the server has
  // indexed it, while the next job is followed (`live` empty).
  void SummarizeLater(TArchiveTarget ended);
  // Documents copied since the start (for tests and benchmarks).
  std::uint64_t Copied() const;

 private:
  void Run(const std::stop_token& threadStop);
  void FollowOne(const TArchiveTarget& target, std::uint64_t generation,
                 const std::stop_token& token, ICouchDB& couch);
  // Copies what the archive lacks of the revisions `idRevs` gives (asked under the work lock)
  // unless the target changed meanwhile; false when it did.
  bool CopyWhileCurrent(std::uint64_t generation, ICouchDB& couch, const TArchiveTarget& target,
                        const std::function<JsonValue()>& idRevs);
  void Summarize(ICouchDB& couch, const TArchiveTarget& target);
  void SummarizeAbandonably(ICouchDB& couch, const std::stop_token& token,
                            const TArchiveTarget& target);
  std::optional<TArchiveTarget> NextEndedJob();
  void Report(const std::string& problem);

  TCouchFactory factory_;
  std::function<void(const std::string&)> problem_;
  std::string lastProblem_;  // follower thread only

  mutable std::mutex mutex_;
  std::condition_variable_any cv_;
  std::optional<TArchiveTarget> target_;
  std::deque<TArchiveTarget> ended_;  // jobs whose figures are to be made anew
  std::uint64_t generation_ = 0;
  std::stop_source current_;  // abandons the requests of the current generation
  std::uint64_t copied_ = 0;

  std::mutex workMutex_;  // held while the thread reads or writes for a generation
  std::jthread thread_;
};

}  // namespace qx
