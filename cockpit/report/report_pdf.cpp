#include "report/report_pdf.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "report/report_pdf_module.h"
#include "runtime/platform_paths.h"
#include "text/text_files.h"

namespace qx {
namespace {

constexpr const char* kModuleVariable = "QXCOCKPIT_REPORT_PDF_MODULE";

std::string ModulePath() {
  if (const char* set = std::getenv(kModuleVariable); set && *set) {
    std::string path = set;
    if (path.front() != '/')
      throw std::runtime_error(std::string(kModuleVariable) + " must be an absolute path, not " +
                               path);
    if (access(path.c_str(), R_OK) != 0)
      throw std::runtime_error(std::string("The report's PDF module was not found at ") + path +
                               " (" + kModuleVariable + ")");
    return path;
  }
  std::string looked;
  for (const std::string& candidate : CompanionFileCandidates(kReportPdfModuleFile)) {
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
    looked += (looked.empty() ? "" : ", ") + candidate;
  }
  throw std::runtime_error(
      std::string("The report's PDF module ") + kReportPdfModuleFile + " was not found (" +
      (looked.empty() ? "the running program's folder is unknown" : "looked for " + looked) + ")");
}

// The entry of the module at `path`, loaded once per path and kept (the libraries it brings
// cannot all be unloaded safely).
TDrawReportPdf Entry(const std::string& path) {
  static std::mutex lock;
  static std::string loadedPath;
  static TDrawReportPdf loaded = nullptr;
  const std::lock_guard<std::mutex> guard(lock);
  if (loaded && loadedPath == path) return loaded;
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    throw std::runtime_error("Cannot load the report's PDF module " + path + ": " +
                             (reason ? reason : "unknown reason"));
  }
  void* entry = dlsym(module, kReportPdfEntryName);
  if (!entry) {
    dlclose(module);
    throw std::runtime_error("The report's PDF module " + path + " has no entry " +
                             kReportPdfEntryName);
  }
  // dlsym gives the function as an object pointer; POSIX makes the two convertible.
  loaded = reinterpret_cast<TDrawReportPdf>(entry);
  loadedPath = path;
  return loaded;
}

}  // namespace

std::string ReportPdfBytes(const TJobReport& report, const TReportTexts& texts,
                           const std::string& paper) {
  const TDrawReportPdf draw = Entry(ModulePath());
  std::string pdf;
  std::string error;
  if (!draw(&report, &texts, paper.c_str(), &pdf, &error))
    throw std::runtime_error("The report's PDF could not be drawn: " + error);
  return pdf;
}

void WriteReportPdf(const TJobReport& report, const TReportTexts& texts, const std::string& path,
                    const std::string& paper) {
  WriteTextFile(path, ReportPdfBytes(report, texts, paper));
}

}  // namespace qx
