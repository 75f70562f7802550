#pragma once
// The support package: a working folder with the log folder, the console log, the press
// document and an export of the three databases, zipped into "package.zip".

#include <string>

#include "couchdb/couchdb.h"

namespace qx {

// Fills a new working folder below the system's temporary folder and zips it; the path of
// "package.zip" inside it. Raises on any failure (the partial working folder stays).
std::string BuildSupportPackage(ICouchDB& couch, const std::string& cockpitFolder);

// Zips every file and folder below `folder` (deflate) into zipPath, which may lie inside it
// (it is not packed into itself).
void ZipFolder(const std::string& folder, const std::string& zipPath);

}  // namespace qx
