// Files made for the operator on request: the CGATS.17 export of measurements and a job's colour
// report as a PDF (app_report.cpp), saved through the save dialog (desktop) or downloaded by the
// page (headless bridge, DownloadForPage). Which files there are (`what`) is decided here, not in
// the bridge.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/app_qxcockpit.h"
#include "report/cgats_files.h"
#include "runtime/zip_files.h"

namespace qx {

namespace {

struct TMadeFile {
  std::string bytes;
  std::string name;
  std::string contentType;
};

// One measurement: its text; a job: its files zipped. Raises ECgatsNotFound for a job without
// measurements too.
TMadeFile MakeCgats(ICouchDB& couch, const TCgatsTarget& target) {
  std::vector<TCgatsFile> files = ReadCgatsFiles(couch, target);
  if (files.empty()) throw ECgatsNotFound("the job " + target.jobId + " has no measurements");
  if (!target.measurementId.empty())
    return {std::move(files.front().text), files.front().name, "text/plain; charset=utf-8"};
  std::vector<TZipEntry> entries;
  entries.reserve(files.size());
  for (TCgatsFile& file : files)
    entries.emplace_back(file.name, std::move(file.text));
  return {ZipBytes(entries), CgatsZipName(files, target), "application/zip"};
}

std::string NoSuchId(const std::string& id) {
  return "no measurement or job " + id;
}

}  // namespace

void TAppQXCockpit::ExportCgats(const std::string& id) {
  const std::optional<TCgatsTarget> target = ParseCgatsId(id);
  if (!target) {
    ShowMessage("CGATS export: " + NoSuchId(id));
    return;
  }
  if (!FWindowHost) {
    // Served by the headless bridge the page downloads the file instead (/download).
    ShowMessage("No save dialog is available without a window; the page downloads the file.");
    return;
  }
  try {
    const TMadeFile made = MakeCgats(*FCouch, *target);
    const bool zip = target->measurementId.empty();
    auto chosen = FWindowHost->PickSaveFile(zip ? "zip" : "txt", zip ? "*.zip" : "*.txt");
    if (!chosen) return;
    std::ofstream file(*chosen, std::ios::binary | std::ios::trunc);
    file << made.bytes;
    if (!file.flush()) throw std::runtime_error("cannot write " + *chosen);
    FWindowHost->ShowInFileManager(*chosen);
  } catch (const std::exception& e) {
    ShowMessage(std::string("CGATS export failed: ") + e.what());
  }
}

std::string TAppQXCockpit::DownloadForPage(const std::string& what, const std::string& id,
                                           TDownloadDone done) {
  if (what == "report-pdf") return ReportPdfForPage(id, std::move(done));
  if (what != "cgats") return "no download " + what;
  const std::optional<TCgatsTarget> target = ParseCgatsId(id);
  if (!target) return NoSuchId(id);
  serialWork_.Run([this, target = *target, done = std::move(done)] {
    SettleBeforePageCall();
    try {
      TMadeFile made = MakeCgats(*FCouch, target);
      done(std::move(made.bytes), made.name, made.contentType, {});
    } catch (const std::exception& e) {
      std::cerr << "CGATS export failed: " << e.what() << std::endl;
      done({}, {}, {}, e.what());
    }
  });
  return {};
}

}  // namespace qx
