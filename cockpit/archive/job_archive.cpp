#include "archive/job_archive.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "archive/archive_copy.h"
#include "archive/archive_names.h"
#include "archive/job_summary.h"
#include "archive/jobs_index.h"
#include "couchdb/couch_errors.h"
#include "database/design_doc.h"
#include "tasks/durable_file.h"

namespace qx {

namespace {
constexpr int kNameAttempts = 50;
constexpr int kCopyRounds = 3;

bool IsJobDocument(const std::string& id) {
  return !id.starts_with("_design/");
}

// The views of the live job's design document, to read the archive with; without its
// validation function, which has nothing to guard in an archive and which a server may apply to
// the copied revisions.
JsonValue ArchiveDesignDoc() {
  JsonValue doc = RecordToJson(JobDesignDoc());
  RemoveMember(doc, "_rev");
  RemoveMember(doc, "validate_doc_update");
  return doc;
}

JsonValue ToleranceSnapshot(const TConfigCockpit& config, const std::string& pressId) {
  JsonValue doc = JsonValue::object();
  doc["_id"] = kArchivedConfigId;
  doc["press_id"] = pressId;
  doc["tolerance_delta_e_cmy"] = config.tolerance_delta_e_cmy;
  doc["tolerance_delta_e_black"] = config.tolerance_delta_e_black;
  doc["tolerance_delta_e_spot"] = config.tolerance_delta_e_spot;
  doc["tolerance_density"] = config.tolerance_density;
  doc["tolerance_density_alarm"] = config.tolerance_density_alarm;
  return doc;
}

// Saves those of `docs` whose ids `database` lacks, in one request after one look (none when the
// database was just made): a start or a job's end with the archive in place writes nothing.
void SaveMissing(ICouchDB& couch, const std::string& database, const std::vector<JsonValue>& docs,
                 bool madeNow) {
  std::set<std::string> present;
  if (!madeNow) {
    JsonValue keys = JsonValue::object();
    keys["keys"] = JsonValue::array();
    for (const JsonValue& doc : docs)
      keys["keys"].push_back(GetText(doc, "_id"));
    for (const JsonValue& row : couch.PostAllDocs(database, keys)) {
      const JsonValue* value = FindMember(row, "value");
      if (value && !GetBool(*value, "deleted")) present.insert(GetText(row, "id"));
    }
  }
  JsonValue missing = JsonValue::array();
  for (const JsonValue& doc : docs) {
    if (!present.contains(GetText(doc, "_id"))) missing.push_back(doc);
  }
  couch.SaveBulk(database, missing);
}
}  // namespace

TJobArchive::TJobArchive(std::shared_ptr<ICouchDB> couch, TCouchFactory factory,
                         TJobArchiveSettings settings, std::function<void(const std::string&)> log,
                         std::function<void(const std::string&)> problem)
    : couch_(std::move(couch)),
      settings_(std::move(settings)),
      log_(std::move(log)),
      follower_(std::move(factory), std::move(problem)) {}

std::string TJobArchive::Pointer() {
  try {
    return GetText(couch_->GetLocal(settings_.live, kArchivePointerName), "archive");
  } catch (const ECouchError_NotFound&) {
    return {};
  }
}

void TJobArchive::SetPointer(const std::string& archive) {
  JsonValue pointer = JsonValue::object();
  try {
    pointer = couch_->GetLocal(settings_.live, kArchivePointerName);
  } catch (const ECouchError_NotFound&) {
  }
  pointer["archive"] = archive;
  couch_->SaveLocal(settings_.live, kArchivePointerName, std::move(pointer));
}

void TJobArchive::Open(const TJobStart& job) {
  press_ = job.press;
  tolerances_ = job.config;
  EnsureJobsDatabase(*couch_);
  const std::string archive = Pointer();
  if (archive.empty()) {
    BeginJob(job.name.empty() ? StartFrom(ReadJobStatus(*couch_, settings_.live)) : job);
    return;
  }
  // A job that was being ended when the cockpit stopped goes on in the archive it had.
  EnsureArchive(archive, job);
  current_ = archive;
  Follow(archive, job.config);
}

void TJobArchive::BeginJob(const TJobStart& job) {
  press_ = job.press;
  tolerances_ = job.config;
  EnsureJobsDatabase(*couch_);
  const std::string archive = CreateArchive(job);
  EnsureArchive(archive, job);
  current_ = archive;
  Follow(archive, job.config);
  log_("Job archive: " + archive);
}

std::string TJobArchive::CreateArchive(const TJobStart& job) {
  const auto now = std::chrono::system_clock::now();
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    std::string name = ArchiveDatabaseName(settings_.pressId, job.name, now, attempt);
    if (discarded_.contains(name) || couch_->IsDatabaseAvailable(name) ||
        ReadJobIndex(*couch_, name))
      continue;
    // Named in the live database first: a cockpit stopped right after finds and makes it.
    SetPointer(name);
    try {
      couch_->CreateDatabase(name);
    } catch (const ECouchError_DbExists&) {
      continue;  // another job took the name meanwhile
    }
    return name;
  }
  throw std::runtime_error("No free archive name for the job \"" + job.name + "\"");
}

void TJobArchive::EnsureArchive(const std::string& archive, const TJobStart& job) {
  bool madeNow = false;
  if (!couch_->IsDatabaseAvailable(archive)) {
    try {
      couch_->CreateDatabase(archive);
      madeNow = true;
    } catch (const ECouchError_DbExists&) {
    }
  }
  JsonValue press = job.press.is_object() ? job.press : JsonValue::object();
  RemoveMember(press, "_rev");
  press["_id"] = kArchivedPressId;
  SaveMissing(*couch_, archive,
              {std::move(press), ToleranceSnapshot(job.config, settings_.pressId)}, madeNow);
  // The job this cockpit runs is read with its views; an ended job's archive keeps those it had.
  UpdateDesignDoc(*couch_, archive, ArchiveDesignDoc());
  TJobIndexDoc doc;
  if (auto stored = ReadJobIndex(*couch_, archive)) {
    doc = std::move(*stored);
  } else {
    doc.id = archive;
    doc.database = archive;
    doc.press_id = settings_.pressId;
    doc.name = job.name;
    doc.created = job.created;
    doc.started = UtcText(std::chrono::system_clock::now());
  }
  if (doc.state == kJobRunning && !doc.rev.empty()) return;
  UpdateJobIndex(*couch_, std::move(doc), [](TJobIndexDoc& d) {
    d.state = kJobRunning;
    d.ended.clear();
  });
}

void TJobArchive::Follow(const std::string& archive, const TConfigCockpit& tolerances) {
  tolerances_ = tolerances;
  follower_.Follow({settings_.live, archive, tolerances});
}

TJobEnd TJobArchive::EndJob() {
  follower_.Stop();
  TJobEnd end;
  if (!couch_->IsDatabaseAvailable(settings_.live)) return end;
  const JsonValue idRevs = CurrentRevisions(*couch_, settings_.live);
  for (const auto& [id, revs] : idRevs.items()) {
    if (IsJobDocument(id)) ++end.documents;
  }
  std::string archive = Pointer();
  if (end.documents == 0) {
    if (!archive.empty()) DiscardIfEmpty(archive);
    current_.clear();
    return end;
  }
  EnsureJobsDatabase(*couch_);
  const TJobStatusDoc status = ReadJobStatus(*couch_, settings_.live);
  const TJobStart start = StartFrom(status);
  if (archive.empty()) archive = CreateArchive(start);
  end.archive = archive;
  try {
    EnsureArchive(archive, start);
    // The server's own answer decides; a copy that another writer crossed is made again.
    JsonValue missing = idRevs;
    for (int round = 0; round < kCopyRounds && !missing.empty(); ++round) {
      CopyMissing(*couch_, settings_.live, archive, missing);
      missing = MissingRevisions(*couch_, archive, idRevs);
    }
    if (!missing.empty())
      throw std::runtime_error(std::to_string(missing.size()) +
                               " documents are still missing after copying");
  } catch (const std::exception& e) {
    end.unarchivedFile = KeepInFile(archive, e.what());
  }
  MarkEnded(archive, status, end.documents, end.unarchivedFile);
  current_.clear();
  return end;
}

void TJobArchive::MarkEnded(const std::string& archive, const TJobStatusDoc& status,
                            std::int64_t documents, const std::string& file) {
  try {
    std::optional<TJobFigures> figures;
    std::int64_t size = 0;
    if (file.empty()) {
      // The view as the server has indexed it so far (the follower kept it nearly current); the
      // figures are made anew in the background once it is whole.
      figures =
          ReadArchiveFigures(*couch_, archive, status, tolerances_, {{"stale", "update_after"}});
      follower_.SummarizeLater({{}, archive, tolerances_});
      const JsonValue info = couch_->GetDatabaseInfo(archive);
      const JsonValue* sizes = FindMember(info, "sizes");
      size = sizes ? GetInteger(*sizes, "file") : GetInteger(info, "disk_size");
    }
    auto doc = ReadJobIndex(*couch_, archive);
    if (!doc) return;
    UpdateJobIndex(*couch_, std::move(*doc), [&](TJobIndexDoc& d) {
      d.state = kJobEnded;
      d.ended = UtcText(std::chrono::system_clock::now());
      d.documents = documents;
      if (size > 0) d.size_bytes = size;
      if (!file.empty()) d.unarchived_file = file;
      if (figures)
        SetJobFigures(d, status, *figures);
      else if (!status.name.empty())
        d.name = status.name;
    });
  } catch (const std::exception& e) {
    // The documents are kept; only the index lags behind.
    log_(std::string("The jobs index could not be updated for ") + archive + ": " + e.what());
  }
}

std::string TJobArchive::KeepInFile(const std::string& archive, const std::string& reason) {
  const auto now = std::chrono::system_clock::now();
  std::string stamp = UtcText(now);
  for (char& c : stamp) {
    if (c == ':') c = '-';
  }
  const std::filesystem::path file =
      std::filesystem::path(settings_.fallbackFolder) / (archive + "-" + stamp + ".json");
  try {
    JsonValue kept = JsonValue::object();
    kept["database"] = settings_.live;
    kept["archive"] = archive;
    kept["reason"] = reason;
    kept["docs"] = JsonValue::array();
    for (const JsonValue& row :
         couch_->GetAllDocs(settings_.live, {{"include_docs", "true"}, {"attachments", "true"}})) {
      const JsonValue* doc = FindMember(row, "doc");
      if (doc && doc->is_object()) kept["docs"].push_back(*doc);
    }
    std::filesystem::create_directories(settings_.fallbackFolder);
    WriteFileDurably(file, PrintJson(kept));
  } catch (const std::exception& e) {
    throw std::runtime_error("The job's documents could be kept neither in its archive " + archive +
                             " (" + reason + ") nor in " + file.string() + " (" + e.what() +
                             "); the job is kept as it is");
  }
  log_("The job archive " + archive + " could not take the job's documents (" + reason +
       "); they are kept in " + file.string());
  return file.string();
}

void TJobArchive::DiscardIfEmpty(const std::string& archive) {
  try {
    const JsonValue held = CurrentRevisions(*couch_, archive);
    for (const auto& [id, revs] : held.items()) {
      if (IsJobDocument(id) && id != kArchivedPressId && id != kArchivedConfigId) return;
    }
    couch_->DeleteDatabase(archive);
    // Not named again by this cockpit: a server may still hold what it knew of the old one.
    discarded_.insert(archive);
  } catch (const ECouchError_NotFound&) {
  }
  if (auto doc = ReadJobIndex(*couch_, archive))
    couch_->DeleteDocument(kJobsDatabase, doc->id, doc->rev);
}

TJobStart TJobArchive::StartFrom(const TJobStatusDoc& status) const {
  TJobStart job;
  job.press = press_;
  job.config = tolerances_;
  job.name = status.name;
  job.created = status.created;
  return job;
}

}  // namespace qx
