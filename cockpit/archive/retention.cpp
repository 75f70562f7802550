/*
 * Applies the age and size limits to one press's archived jobs, oldest first. ApplyRetention walks
 * the index in reverse of its newest-first order and skips other presses, the live job and jobs
 * neither running nor ended. A gone database is marked missing, and an ended job past the age
 * limit is removed. The remaining ended jobs have their sizes summed and are removed oldest first
 * until the total fits the bound. MarkRemoved deletes the database, then records when and why.
 */
#include "archive/retention.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <set>

#include "archive/archive_names.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"

namespace qx {

namespace {
constexpr std::int64_t kBytesPerMb = 1024 * 1024;

void MarkRemoved(ICouchDB& couch, TJobIndexDoc doc, const std::string& at,
                 const std::string& reason) {
  try {
    couch.DeleteDatabase(ArchiveDatabaseOf(doc));
  } catch (const ECouchError_NotFound&) {
  }
  UpdateJobIndex(couch, std::move(doc), [&](TJobIndexDoc& d) {
    d.state = kJobRemoved;
    d.removed.at = at;
    d.removed.reason = reason;
  });
}
}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseUtcText(const std::string& text) {
  // "yyyy-mm-ddThh:mm:ssZ": the fields at fixed places.
  constexpr std::size_t kLength = 20;
  // Rejects any other length or separator before parsing digits.
  if (text.size() != kLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z')
    return std::nullopt;
  // True only when from_chars consumes the whole field, so "2x" fails.
  auto field = [&](std::size_t at, std::size_t length, int& value) {
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + length, value);
    return error == std::errc() && end == begin + length;
  };
  std::tm t{};
  if (!field(0, 4, t.tm_year) || !field(5, 2, t.tm_mon) || !field(8, 2, t.tm_mday) ||
      !field(11, 2, t.tm_hour) || !field(14, 2, t.tm_min) || !field(17, 2, t.tm_sec))
    return std::nullopt;
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  // timegm reads the fields as UTC. A 31st of April normalizes to the 1st of May, whose text
  // differs, so the round trip below rejects it.
  const auto time = std::chrono::system_clock::from_time_t(timegm(&t));
  // timegm takes more (a 13th month, a 30th of February): only a time written as the text counts.
  if (UtcText(time) != text) return std::nullopt;
  return time;
}

std::vector<TRemovedJob> ApplyRetention(ICouchDB& couch, const std::string& pressId,
                                        const std::string& currentId, const TRetentionRules& rules,
                                        std::chrono::system_clock::time_point now) {
  std::vector<TRemovedJob> removed;
  const std::string at = UtcText(now);
  const std::set<std::string> databases = DatabaseNames(couch);
  // Oldest first.
  std::vector<TJobIndexDoc> jobs = ListJobIndex(couch);
  // ListJobIndex sorts newest first by "started", so this puts the earliest started first, and the
  // size trim removes in that order.
  std::reverse(jobs.begin(), jobs.end());
  std::vector<TJobIndexDoc> kept;
  for (TJobIndexDoc& job : jobs) {
    // The live job is never touched, even when its state says ended.
    if (job.press_id != pressId || job.id == currentId) continue;
    if (job.state != kJobEnded && job.state != kJobRunning) continue;
    if (IsArchiveGone(job.state, ArchiveDatabaseOf(job), databases)) {
      UpdateJobIndex(couch, std::move(job), [](TJobIndexDoc& d) { d.state = kJobMissing; });
      continue;
    }
    if (job.state != kJobEnded) continue;  // another cockpit of this press may be running it
    const auto ended = ParseUtcText(job.ended);
    // With keepDays 30, a job that ended 31 days before `now` goes and one exactly 30 days back
    // stays. An unreadable end time escapes the age rule but still counts toward the size.
    if (rules.keepDays > 0 && ended && now - *ended > std::chrono::days(rules.keepDays)) {
      const std::string reason = "older than " + std::to_string(rules.keepDays) + " days";
      removed.push_back({job.id, job.name, at, reason});
      MarkRemoved(couch, std::move(job), at, reason);
      continue;
    }
    kept.push_back(std::move(job));
  }
  if (rules.maxSizeMb <= 0) return removed;
  std::int64_t total = 0;
  for (const TJobIndexDoc& job : kept)
    total += job.size_bytes;
  // For example, 10240 MB gives a bound of 10737418240 bytes.
  const std::int64_t bound = rules.maxSizeMb * kBytesPerMb;
  for (TJobIndexDoc& job : kept) {
    // Sizes 6, 3 and 4 MB against a 10 MB bound total 13: the oldest goes, leaving 7, and the loop
    // stops.
    if (total <= bound) break;
    total -= job.size_bytes;
    const std::string reason = "archives above " + std::to_string(rules.maxSizeMb) + " MB";
    removed.push_back({job.id, job.name, at, reason});
    MarkRemoved(couch, std::move(job), at, reason);
  }
  return removed;
}

}  // namespace qx
