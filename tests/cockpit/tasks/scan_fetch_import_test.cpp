// The folder watcher with the real measurement import behind it: content detection and the
// conversion run on the task's thread with the task's database client; a detection failure is
// reported with the watcher's prefix.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "main_loop_pump.h"
#include "tasks/scan_converter_import.h"
#include "temp_folder.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

TEST(ScanFetchWithImport, ReportsTheImportsDocumentsAndFailures) {
  const TTempFolder temp("qx-scanfetch-import");
  const fs::path& root = temp.Path();
  fs::create_directories(root / "in");
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("PROGRAMDATA", (root / "programdata").c_str(), 1);

  struct Case {
    std::string name;
    std::string text;
    std::string expectedPrefix;  // of the error; empty: a document is expected
    std::string expectedType;    // "type" of the document
  };

  const Case cases[] = {
      {"unknown.xml", "<Other/>", "", ""},  // not recognised: an empty document
      {"post.xml", "<PostScan/>", "", "measurement"},
      {"short.svf", "[Sheet Information]\nMode:\tPrint\n",
       "Error processing file " + (root / "in" / "short.svf").string() + ": ", ""},
  };
  TMainLoopPump pump;
  std::vector<JsonValue> reports;
  TScanFetch::TOptions options;
  options.converterFactory = [] { return NewImportScanConverter(); };
  TScanFetch fetch(
      200,
      [&](const JsonValue& r, const std::shared_ptr<TPendingClaim>& scan) {
        reports.push_back(r);
        if (scan) scan->Done();
      },
      pump.Loop(), options);
  fetch.StartFolderWatch({{(root / "in").string(), "SVF", false}}, (root / "log").string());
  for (const auto& c : cases) {
    reports.clear();
    std::ofstream(root / "in" / c.name) << c.text;
    ASSERT_TRUE(pump.RunUntil([&] { return !reports.empty(); })) << c.name;
    if (c.expectedPrefix.empty() && c.expectedType.empty()) {
      EXPECT_EQ(PrintJson(reports[0]), "{}") << c.name;
    } else if (c.expectedPrefix.empty()) {
      EXPECT_EQ(GetText(reports[0], "type"), c.expectedType) << PrintJson(reports[0]);
    } else {
      std::string error = GetText(reports[0], "error");
      EXPECT_EQ(error.rfind(c.expectedPrefix, 0), 0u) << c.name << " " << PrintJson(reports[0]);
      EXPECT_GT(error.size(), c.expectedPrefix.size()) << error;
    }
    std::error_code ec;
    fs::remove(root / "in" / c.name, ec);
  }
}

}  // namespace
}  // namespace qx::test
