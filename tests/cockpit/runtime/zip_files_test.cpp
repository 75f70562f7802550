// Zips read back with libzip: a folder (without the zip inside it) and texts made in memory.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/zip_files.h"
#include "temp_folder.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

class TempFolder : public test::TTempFolder {
 public:
  TempFolder() : TTempFolder("qx-zip") {}
  const fs::path& path() const { return Path(); }
  void Write(const std::string& name, const std::string& bytes) const {
    fs::create_directories((Path() / name).parent_path());
    std::ofstream(Path() / name, std::ios::binary) << bytes;
  }
};

std::vector<std::string> Names(zip_t* archive) {
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
  return names;
}

std::string Read(zip_t* archive, const char* name) {
  zip_stat_t stat;
  if (zip_stat(archive, name, 0, &stat) != 0) return "(missing)";
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << name;
  zip_file_t* file = zip_fopen(archive, name, 0);
  std::string text(static_cast<std::size_t>(stat.size), '\0');
  zip_fread(file, text.data(), stat.size);
  zip_fclose(file);
  return text;
}

TEST(ZipFiles, ZipsEveryFileAndFolderButItself) {
  TempFolder dir;
  dir.Write("work/log/20231016-121129_debug.json", "{}");
  dir.Write("work/console.log", "line\r");
  dir.Write("work/press-halden.json", "{\n  \"a\": 1\n}");
  const std::string zipPath = (dir.path() / "work/package.zip").string();
  ZipFolder((dir.path() / "work").string(), zipPath);
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  std::vector<std::string> names = Names(archive);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"console.log", "log/", "log/20231016-121129_debug.json",
                                      "press-halden.json"}));
  EXPECT_EQ(Read(archive, "press-halden.json"), "{\n  \"a\": 1\n}");
  zip_close(archive);
}

TEST(ZipFiles, ZipsTextsInMemoryInTheirOrder) {
  const std::string big(200000, 'x');
  const std::string bytes =
      ZipBytes({{"a-measurement_1.txt", "CGATS.17\n"}, {"b.txt", big}, {"empty.txt", ""}});
  ASSERT_TRUE(bytes.starts_with("PK\x03\x04"));
  EXPECT_LT(bytes.size(), big.size() / 10) << "deflated";
  TempFolder dir;
  dir.Write("made.zip", bytes);
  int error = 0;
  zip_t* archive = zip_open((dir.path() / "made.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(Names(archive),
            (std::vector<std::string>{"a-measurement_1.txt", "b.txt", "empty.txt"}));
  EXPECT_EQ(Read(archive, "a-measurement_1.txt"), "CGATS.17\n");
  EXPECT_EQ(Read(archive, "b.txt"), big);
  EXPECT_EQ(Read(archive, "empty.txt"), "");
  zip_close(archive);

  // No entries: still a zip, one without files.
  dir.Write("none.zip", ZipBytes({}));
  archive = zip_open((dir.path() / "none.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  EXPECT_EQ(zip_get_num_entries(archive, 0), 0);
  zip_close(archive);
}

}  // namespace
}  // namespace qx
