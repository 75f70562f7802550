#include "archive/archive_follower.h"

#include <chrono>

#include "archive/archive_copy.h"
#include "archive/job_summary.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"
#include "couchdb/http_connection.h"

namespace qx {

using namespace std::chrono_literals;

namespace {
constexpr int kIdlePollMs = 10000;
constexpr int kDirtyPollMs = 1000;
constexpr auto kSummaryEvery = 2s;
constexpr auto kRetryPause = 2s;

// A change that alters what the jobs index says of the job.
bool ChangesFigures(const std::string& id) {
  return id == kStatusId || id == kOKSheetId || id.starts_with(kMeasurementIdPrefix);
}

std::string SequenceText(const JsonValue& seq) {
  return seq.is_string() ? seq.get<std::string>() : PrintJson(seq);
}
}  // namespace

TArchiveFollower::TArchiveFollower(TCouchFactory factory,
                                   std::function<void(const std::string&)> problem)
    : factory_(std::move(factory)), problem_(std::move(problem)) {
  thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

TArchiveFollower::~TArchiveFollower() {
  {
    std::lock_guard lock(mutex_);
    current_.request_stop();
  }
  thread_.request_stop();
  cv_.notify_all();
}

void TArchiveFollower::Follow(TArchiveTarget target) {
  Stop();
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
  current_ = std::stop_source();
  ++generation_;
  cv_.notify_all();
}

void TArchiveFollower::Stop() {
  {
    std::lock_guard lock(mutex_);
    current_.request_stop();
  }
  // Waits for a read or write of the old generation that is under way (abandoned above).
  std::lock_guard work(workMutex_);
  std::lock_guard lock(mutex_);
  target_.reset();
  ++generation_;
}

std::uint64_t TArchiveFollower::Copied() const {
  std::lock_guard lock(mutex_);
  return copied_;
}

bool TArchiveFollower::CopyWhileCurrent(std::uint64_t generation, ICouchDB& couch,
                                        const TArchiveTarget& target,
                                        const std::function<JsonValue()>& idRevs) {
  std::size_t copied = 0;
  {
    std::lock_guard guard(workMutex_);
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_) return false;
    }
    copied = CopyMissing(couch, target.live, target.archive, idRevs());
  }
  {
    std::lock_guard lock(mutex_);
    copied_ += copied;
  }
  Report("");
  return true;
}

void TArchiveFollower::Report(const std::string& problem) {
  if (problem == lastProblem_) return;
  lastProblem_ = problem;
  if (problem_) problem_(problem);
}

void TArchiveFollower::Run(const std::stop_token& threadStop) {
  std::shared_ptr<ICouchDB> couch;
  while (!threadStop.stop_requested()) {
    TArchiveTarget target;
    std::uint64_t generation = 0;
    std::stop_token token;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, threadStop, [&] { return target_.has_value(); });
      if (threadStop.stop_requested()) return;
      target = *target_;
      generation = generation_;
      token = current_.get_token();
    }
    try {
      if (!couch) couch = NewCouchFrom(factory_);
      couch->SetStopToken({});
      FollowOne(target, generation, token, *couch);
    } catch (const std::exception& e) {
      if (token.stop_requested()) continue;  // taken off: not a fault
      Report(std::string("The job archive ") + target.archive + " cannot be written: " + e.what());
      std::unique_lock lock(mutex_);
      cv_.wait_for(lock, threadStop, kRetryPause, [&] { return generation != generation_; });
    }
  }
}

void TArchiveFollower::FollowOne(const TArchiveTarget& target, std::uint64_t generation,
                                 const std::stop_token& token, ICouchDB& couch) {
  // Everything there is now, then every change after it.
  std::string since = SequenceText(couch.GetDatabaseInfo(target.live)["update_seq"]);
  bool dirty = true;
  auto lastSummary = std::chrono::steady_clock::now() - kSummaryEvery;
  if (!CopyWhileCurrent(generation, couch, target,
                        [&] { return CurrentRevisions(couch, target.live); }))
    return;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (dirty && now - lastSummary >= kSummaryEvery) {
      // A summary may wait for the server to index a long job's views: the owner's Stop does not
      // wait for it (it is abandoned and made again later).
      SummarizeAbandonably(couch, token, target);
      dirty = false;
      lastSummary = now;
    }
    if (auto ended = NextEndedJob()) SummarizeAbandonably(couch, token, *ended);
    JsonValue changes;
    try {
      // Only the wait is abandoned when the owner takes the follower off: a copy under way is
      // finished (Stop waits for it), so no half-sent write crosses the owner's own.
      couch.SetStopToken(token);
      changes = couch.WatchChangesFeedExtended(target.live, since, "longpoll", "", false,
                                               dirty ? kDirtyPollMs : kIdlePollMs);
      couch.SetStopToken({});
    } catch (const EReadTimeout&) {
      couch.SetStopToken({});
      continue;
    }
    JsonValue idRevs = JsonValue::object();
    const JsonValue* results = FindMember(changes, "results");
    if (results && results->is_array()) {
      for (const JsonValue& change : *results) {
        const std::string id = GetText(change, "id");
        const JsonValue* revs = FindMember(change, "changes");
        if (id.empty() || id.starts_with("_design/") || !revs || !revs->is_array() || revs->empty())
          continue;
        JsonValue& list = MemberArray(idRevs, id);
        for (const JsonValue& rev : *revs)
          list.push_back(GetText(rev, "rev"));
        if (ChangesFigures(id)) dirty = true;
      }
    }
    if (!CopyWhileCurrent(generation, couch, target, [&] { return idRevs; })) return;
    if (const JsonValue* last = FindMember(changes, "last_seq")) since = SequenceText(*last);
  }
}

void TArchiveFollower::SummarizeLater(TArchiveTarget ended) {
  std::lock_guard lock(mutex_);
  ended_.push_back(std::move(ended));
}

std::optional<TArchiveTarget> TArchiveFollower::NextEndedJob() {
  std::lock_guard lock(mutex_);
  if (ended_.empty()) return std::nullopt;
  TArchiveTarget next = std::move(ended_.front());
  ended_.pop_front();
  return next;
}

void TArchiveFollower::SummarizeAbandonably(ICouchDB& couch, const std::stop_token& token,
                                            const TArchiveTarget& target) {
  couch.SetStopToken(token);
  try {
    Summarize(couch, target);
  } catch (const std::exception&) {
    couch.SetStopToken({});
    if (token.stop_requested()) {
      // taken off meanwhile: an ended job's summary is made when the follower runs again
      if (target.live.empty()) SummarizeLater(target);
      throw;
    }
    return;  // the figures lag behind; the documents are what counts
  }
  couch.SetStopToken({});
}

void TArchiveFollower::Summarize(ICouchDB& couch, const TArchiveTarget& target) {
  const TJobStatusDoc status = ReadJobStatus(couch, target.archive);
  const TJobFigures figures = ReadArchiveFigures(couch, target.archive, status, target.tolerances);
  auto doc = ReadJobIndex(couch, target.archive);
  if (!doc) return;
  UpdateJobIndex(couch, std::move(*doc),
                 [&](TJobIndexDoc& d) { SetJobFigures(d, status, figures); });
}

}  // namespace qx
