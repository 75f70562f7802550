/*
 * Tests reading text files as UTF-8, with a Windows-1252 fallback, and writing them back as UTF-8.
 * The fixture gives each process its own temporary folder, created before and removed after every
 * test. Write puts raw bytes into that folder unchanged, so the decoder sees exactly the bytes the
 * test wrote.
 */
#include "text/text_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qx {
namespace {

class TextFiles : public ::testing::Test {
 protected:
  // The process id in the name keeps parallel test processes from sharing or deleting each other's
  // files.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qx-text-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string Write(const std::string& name, std::string_view bytes) {
    auto path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    return path;
  }
};

TEST_F(TextFiles, ReadsUtf8AndFallsBackToWindows1252) {
  EXPECT_EQ(ReadTextFile(Write("utf8.txt", "Gr\xc3\xbcn \xe2\x82\xac")),
            "Gr\xc3\xbcn \xe2\x82\xac");
  // A leading UTF-8 byte-order mark is stripped.
  EXPECT_EQ(ReadTextFile(Write("bom.txt", "\xef\xbb\xbfok")), "ok");
  // Windows-1252: ä, €, and 0x81 (undefined there, kept as U+0081).
  EXPECT_EQ(ReadTextFile(Write("cp1252.txt", "K\xe4se \x80 \x81")),
            "K\xc3\xa4se \xe2\x82\xac \xc2\x81");
}

TEST_F(TextFiles, ReadErrorNamesTheFile) {
  auto path = (dir / "missing.txt").string();
  try {
    ReadTextFile(path);
    FAIL();
  } catch (const std::runtime_error& e) {
    // The message joins the path and the system's error text.
    EXPECT_EQ(std::string(e.what()), "Error reading file " + path + ": No such file or directory");
  }
}

TEST_F(TextFiles, WriterReplacesTheFileWithUtf8WithoutBom) {
  auto path = (dir / "out.json").string();
  // The second text is shorter, so any bytes left over from the first write would show.
  WriteTextFile(path, "first version, longer");
  WriteTextFile(path, "{\"a\":\"\xc3\xa4\"}");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "{\"a\":\"\xc3\xa4\"}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left
  // A folder that does not exist is not created; the write fails with std::runtime_error.
  EXPECT_THROW(WriteTextFile((dir / "no" / "such" / "x").string(), "x"), std::runtime_error);
}

}  // namespace
}  // namespace qx
