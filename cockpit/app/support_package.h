#pragma once
// The support package: a working folder with the log folder, the console log, the press
// document and an export of the three databases, zipped into "package.zip" (runtime/zip_files.h).

#include <string>

#include "couchdb/couchdb.h"

namespace qx {

// A support package: built on construction in a new working folder below $TMPDIR (else the
// system's temporary folder) and zipped into "package.zip" there. The working folder holds
// full exports of the databases: it goes with the object, and with a failed construction.
class TSupportPackage {
 public:
  // Raises on any failure.
  TSupportPackage(ICouchDB& couch, const std::string& cockpitFolder);
  ~TSupportPackage();
  TSupportPackage(const TSupportPackage&) = delete;
  TSupportPackage& operator=(const TSupportPackage&) = delete;

  const std::string& WorkingFolder() const { return work_.path; }
  // Moves the zip to `target`, replacing a file of that name (across file systems by copying).
  void MoveTo(const std::string& target) const;
  // The zip's bytes.
  std::string Bytes() const;

 private:
  // Removes its folder when it goes.
  struct TWorkingFolder {
    TWorkingFolder();
    ~TWorkingFolder();
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;
    std::string path;
  };
  TWorkingFolder work_;
  std::string zip_;
};

}  // namespace qx
