#pragma once
// The names of job archives: one CouchDB database per job, named so that the archives of several
// presses can meet on one server and a press's archives sort by the time their job began.
//
//   ostrel-job-<press id>-<yyyymmdd>-<hhmmss>-<job name, as a name may hold it>-<4 hex digits>
//
// The time is UTC (sorting survives a change of summer time); the hex digits come from the job
// name as typed, so that names a database name would spell alike ("Job 2", "job-2") still differ.

#include <chrono>
#include <string>
#include <string_view>

namespace qx {

inline constexpr const char* kArchivePrefix = "ostrel-job-";

// What a CouchDB database name may hold: a lower-case letter first, then lower-case letters,
// digits and _ $ ( ) + - /; at most 238 characters.
bool IsValidDatabaseName(std::string_view name);
// A valid database name that begins as an archive's does.
bool IsArchiveName(std::string_view name);

// `text` in lower case with every run of other characters than a-z and 0-9 as one "-", without
// a "-" at either end, at most `maxLength` characters; empty when nothing is left.
std::string NameSlug(std::string_view text, std::size_t maxLength);

// The archive's name for a job of `pressId` named `jobName` that began at `started`; `attempt`
// 2, 3, … is appended for a second job of the same name in the same second.
std::string ArchiveDatabaseName(std::string_view pressId, std::string_view jobName,
                                std::chrono::system_clock::time_point started, int attempt = 1);

// `time` as UTC "yyyy-mm-ddThh:mm:ssZ".
std::string UtcText(std::chrono::system_clock::time_point time);

}  // namespace qx
