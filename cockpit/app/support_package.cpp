#include "app/support_package.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "database/documents.h"
#include "runtime/zip_files.h"
#include "text/helpers.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

std::string NewWorkingFolder() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = tmp && *tmp ? fs::path(tmp) : fs::temp_directory_path();
  fs::create_directories(base);
  std::string pattern = (base / "qxcockpit-package-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a working folder");
  return pattern;
}

// A database as the server exports it: every document with its attachments.
JsonValue ExportDatabase(ICouchDB& couch, const std::string& dbName) {
  JsonValue rows = couch.GetAllDocs(dbName, {{"include_docs", "true"}, {"attachments", "true"}});
  JsonValue docs = JsonValue::array();
  if (rows.is_array())
    for (const JsonValue& row : rows)
      if (const JsonValue* doc = FindMember(row, "doc")) docs.push_back(*doc);
  JsonValue exported = JsonValue::object();
  exported["db_name"] = dbName;
  exported["docs"] = std::move(docs);
  return exported;
}

}  // namespace

TSupportPackage::TWorkingFolder::TWorkingFolder() : path(NewWorkingFolder()) {}

TSupportPackage::TWorkingFolder::~TWorkingFolder() {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

TSupportPackage::TSupportPackage(ICouchDB& couch, const std::string& cockpitFolder) {
  const fs::path work = work_.path;
  const fs::path logFolder = fs::path(cockpitFolder) / "log";
  if (fs::is_directory(logFolder))
    fs::copy(logFolder, work / "log", fs::copy_options::recursive);
  else
    fs::create_directories(work / "log");
  const fs::path consoleLog = fs::path(cockpitFolder) / "console.log";
  if (fs::is_regular_file(consoleLog)) fs::copy_file(consoleLog, work / "console.log");
  JsonValue press = couch.GetDocument(kCentralDatabase, kPressHaldenId);
  WriteTextFile((work / "press-halden.json").string(),
                press.dump(2, ' ', false, JsonValue::error_handler_t::replace));
  for (const char* dbName : {kScansDatabase, kCentralDatabase, kCommandsDatabase})
    WriteTextFile((work / (std::string(dbName) + ".couch")).string(),
                  PrintJson(ExportDatabase(couch, dbName)));
  zip_ = (work / "package.zip").string();
  ZipFolder(work.string(), zip_);
}

TSupportPackage::~TSupportPackage() = default;

void TSupportPackage::MoveTo(const std::string& target) const {
  std::error_code ec;
  fs::remove(target, ec);
  fs::rename(zip_, target, ec);
  // Another file system: a copy (the original goes with the working folder).
  if (ec) fs::copy_file(zip_, target, fs::copy_options::overwrite_existing);
}

std::string TSupportPackage::Bytes() const {
  std::ifstream file(zip_, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + zip_);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace qx
