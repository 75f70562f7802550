#include "runtime/zip_files.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace qx {

namespace fs = std::filesystem;

namespace {

std::string ZipError(zip_t* archive) {
  const char* text = archive ? zip_strerror(archive) : nullptr;
  return text ? text : "zip error";
}

// Adds `source` as `name`, deflated; the source is freed on failure.
void AddEntry(zip_t* archive, const std::string& name, zip_source_t* source) {
  if (!source) throw std::runtime_error(ZipError(archive));
  const zip_int64_t index =
      zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw std::runtime_error(ZipError(archive));
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
}

// zip_close writes the archive; on failure the archive is discarded and the reason raised.
void CloseArchive(zip_t* archive) {
  if (zip_close(archive) < 0) {
    std::string text = ZipError(archive);
    zip_discard(archive);
    throw std::runtime_error(text);
  }
}

}  // namespace

void ZipFolder(const std::string& folder, const std::string& zipPath) {
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + zipPath);
  try {
    const fs::path root(folder);
    const fs::path target = fs::absolute(zipPath);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = fs::relative(entry.path(), root).generic_string();
      if (entry.is_directory()) {
        if (zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
          throw std::runtime_error(ZipError(archive));
        continue;
      }
      if (!entry.is_regular_file() || fs::absolute(entry.path()) == target) continue;
      AddEntry(archive, name, zip_source_file(archive, entry.path().c_str(), 0, -1));
    }
  } catch (...) {
    zip_discard(archive);
    throw;
  }
  CloseArchive(archive);
}

std::string ZipBytes(const std::vector<TZipEntry>& entries) {
  // libzip writes no archive without entries: an empty zip is its end record alone.
  if (entries.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t error;
  zip_error_init(&error);
  // The buffer source the archive is written into; kept (zip_source_keep) past zip_close to be
  // read back.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error(text);
  }
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    zip_source_free(buffer);
    zip_source_free(buffer);
    throw std::runtime_error(text);
  }
  zip_error_fini(&error);
  std::string bytes;
  try {
    for (const auto& [name, content] : entries)
      AddEntry(archive, name, zip_source_buffer(archive, content.data(), content.size(), 0));
  } catch (...) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw;
  }
  try {
    CloseArchive(archive);
  } catch (...) {
    zip_source_free(buffer);
    throw;
  }
  try {
    if (zip_source_open(buffer) < 0) throw std::runtime_error("cannot read the zip made");
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    bytes.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (size > 0 && zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size)) != size)
      throw std::runtime_error("cannot read the zip made");
    zip_source_close(buffer);
  } catch (...) {
    zip_source_free(buffer);
    throw;
  }
  zip_source_free(buffer);
  return bytes;
}

}  // namespace qx
