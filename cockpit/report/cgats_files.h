#pragma once
// The CGATS.17 files of a job's measurements, read from the database server: what
// `qxcockpit export --cgats` writes and what the page downloads.
//
// An id names what to export:
//   measurement_12             a measurement of the job on press ("ostrel-cockpit-scans")
//   current/measurement_12     the same
//   <job id>/measurement_12    a measurement of an archived job (<job id>: an archive database
//                              that "ostrel-jobs" lists, see `qxcockpit jobs list`)
//   current, <job id>          every measurement of the job, by sheet and side
// File names: "<job>-measurement_12-front.txt", <job> the job id, for the job on press its name
// as a database name may hold it (else "current"); a whole job zipped: "<job>-cgats.zip".
// Every part of a name comes from a checked id or is reduced to a-z, 0-9 and "-".

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "couchdb/couchdb.h"

namespace qx {

inline constexpr const char* kCurrentJobId = "current";

struct TCgatsTarget {
  std::string jobId;          // "current" or an archive's id
  std::string measurementId;  // "measurement_<n>"; empty: every measurement of the job
};

// The id read; nothing when it is none of the forms above (the job's existence is not checked).
std::optional<TCgatsTarget> ParseCgatsId(std::string_view id);

// What the id names is not there: an unknown job, a job whose archive is gone, no such
// measurement. The message says which.
class ECgatsNotFound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TCgatsFile {
  std::string name;  // file name, no folder
  std::string text;
};

// The files of the target: one for a measurement, one per measurement for a job (none for a
// job without measurements). Raises ECgatsNotFound, and the database client's errors.
std::vector<TCgatsFile> ReadCgatsFiles(ICouchDB& couch, const TCgatsTarget& target);

// The name of the zip holding every file of a job.
std::string CgatsZipName(const std::vector<TCgatsFile>& files, const TCgatsTarget& target);

}  // namespace qx
