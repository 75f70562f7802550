#pragma once
// How long job archives are kept: the settings "archive_keep_days" (0: no age limit) and
// "archive_max_size_mb" (0: no size limit) of "config-cockpit". Archives of this press that
// ended longer ago than the days go first; then, while the ended archives together are larger
// than the bound, the oldest. The live job's archive never goes. A removed archive's database is
// deleted; its "ostrel-jobs" document stays, marked "removed" with when and why. An archive whose
// database is gone by other means is marked "missing".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "couchdb/couchdb.h"

namespace qx {

struct TRetentionRules {
  std::int64_t keepDays = 0;
  std::int64_t maxSizeMb = 0;
};

struct TRemovedJob {
  std::string id;
  std::string name;
  std::string at;
  std::string reason;
};

std::vector<TRemovedJob> ApplyRetention(ICouchDB& couch, const std::string& pressId,
                                        const std::string& currentId, const TRetentionRules& rules,
                                        std::chrono::system_clock::time_point now);

// "yyyy-mm-ddThh:mm:ssZ" as a time; nothing for another form.
std::optional<std::chrono::system_clock::time_point> ParseUtcText(const std::string& text);

}  // namespace qx
