#pragma once
// Every job kept: the live job's database ("ostrel-cockpit-scans") is archived as it runs into a
// database of its own, listed in "ostrel-jobs". The live database names its archive in a local
// document ("_local/qxcockpit-archive"), which goes with the database when a reset drops it.
//
// A job's end (EndJob, before the live database is dropped or a renamed job's measurements are
// deleted) makes sure the archive holds every document of the live database, revision for
// revision; what the server will not take is written to a file in the cockpit folder, and when
// that fails too the end is refused (the live job goes on). A job's start (BeginJob) names a new
// archive and follows the live database into it. Every step can be repeated: a cockpit killed
// between two of them finds a consistent state at its next start (Open).

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "archive/archive_follower.h"
#include "database/documents.h"
#include "runtime/couch_factory.h"

namespace qx {

inline constexpr const char* kArchivePointerName = "qxcockpit-archive";
// Documents of an archive that are not the live database's: what reading it later needs.
inline constexpr const char* kArchivedPressId = "job-press";    // the press document at the start
inline constexpr const char* kArchivedConfigId = "job-config";  // the tolerances in force

struct TJobStart {
  std::string name;
  std::string created;
  JsonValue press = JsonValue::object();
  TConfigCockpit config;  // its tolerance_… members
};

struct TJobEnd {
  std::string archive;         // empty: there was nothing to keep
  std::int64_t documents = 0;  // documents of the live database
  std::string unarchivedFile;  // not empty: the server would not take them; kept here
};

struct TJobArchiveSettings {
  std::string live;            // the live job's database
  std::string pressId;         // valid press id (archive_names.h)
  std::string fallbackFolder;  // where documents the server will not take are written
};

class TJobArchive {
 public:
  // `log`: a line for the operator's console (main thread). `problem`: as TArchiveFollower's,
  // called on its thread.
  TJobArchive(std::shared_ptr<ICouchDB> couch, TCouchFactory factory, TJobArchiveSettings settings,
              std::function<void(const std::string&)> log,
              std::function<void(const std::string&)> problem);

  // At the start: the live job gets its archive (an installation's running job from before this
  // version included, with all its documents) and is followed.
  void Open(const TJobStart& job);
  // Before the live job's documents go. Throws when they could be kept neither in the archive
  // nor in a file.
  TJobEnd EndJob();
  // After the live database was made anew, or emptied for a renamed job.
  void BeginJob(const TJobStart& job);

  // The live job's archive (empty before Open).
  const std::string& CurrentId() const { return current_; }
  const TJobArchiveSettings& Settings() const { return settings_; }
  TArchiveFollower& Follower() { return follower_; }

 private:
  std::string Pointer();
  void SetPointer(const std::string& archive);
  // A new archive database for the live job, named and pointed to.
  std::string CreateArchive(const TJobStart& job);
  // The archive's database, its index document (running) and its snapshot documents exist.
  void EnsureArchive(const std::string& archive, const TJobStart& job);
  void Follow(const std::string& archive, const TConfigCockpit& tolerances);
  // An archive holding no document of a job is not kept.
  void DiscardIfEmpty(const std::string& archive);
  void MarkEnded(const std::string& archive, const TJobStatusDoc& status, std::int64_t documents,
                 const std::string& file);
  std::string KeepInFile(const std::string& archive, const std::string& reason);
  // The job as its status names it, with the press and tolerances of its start.
  TJobStart StartFrom(const TJobStatusDoc& status) const;

  std::shared_ptr<ICouchDB> couch_;
  TJobArchiveSettings settings_;
  std::function<void(const std::string&)> log_;
  std::string current_;
  JsonValue press_ = JsonValue::object();  // of the job's start
  TConfigCockpit tolerances_;
  std::set<std::string> discarded_;  // empty archives this cockpit deleted
  TArchiveFollower follower_;
};

}  // namespace qx
