#include "records/record.h"

#include <gtest/gtest.h>

namespace qx::test {

struct TScanFetchEntry {
  std::string FolderPath;
  std::string ScanType;
  bool ScanSubfolders = false;
};
QX_RECORD(TScanFetchEntry, QX_FIELD(FolderPath), QX_FIELD(ScanType), QX_FIELD(ScanSubfolders))

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TSampleConfig {
  std::string _id;
  std::string language;
  double dpi_scaling_factor = 0;
  int transparency = 0;
  std::int64_t counter = 0;
  std::vector<TScanFetchEntry> folders;
  std::vector<std::string> names;
  TScanFetchEntry single;
  std::string _type;
  JsonValue extra;
};
QX_RECORD(TSampleConfig, QX_FIELD(_id), QX_FIELD_DEFAULT(language, "en"),
          QX_FIELD_DEFAULT(dpi_scaling_factor, 1.0), QX_FIELD_DEFAULT(transparency, 65),
          QX_FIELD(counter), QX_FIELD(folders), QX_FIELD(names), QX_FIELD(single),
          QX_FIELD_AS_DEFAULT(_type, "type", "measurement"), QX_FIELD(extra))

TEST(Records, WriteMembersInDeclarationOrderWithDefaultsForEmptyValues) {
  TSampleConfig config;
  config._id = "config-cockpit";
  config.counter = 5'000'000'000;
  config.folders = {{"/scans/a", "svf", true}, {"/scans/b", "xml", false}};
  config.names = {"x", "y"};
  config.extra = ParseJson(R"({"free":[1]})");
  EXPECT_EQ(PrintJson(RecordToJson(config)),
            R"({"_id":"config-cockpit","language":"en","dpi_scaling_factor":1.0,)"
            R"("transparency":65,"counter":5000000000,"folders":[{"FolderPath":"/scans/a",)"
            R"("ScanType":"svf","ScanSubfolders":true},{"FolderPath":"/scans/b","ScanType":"xml",)"
            R"("ScanSubfolders":false}],"names":["x","y"],"single":{"FolderPath":"",)"
            R"("ScanType":"","ScanSubfolders":false},"type":"measurement","extra":{"free":[1]}})");
}

TEST(Records, ReadMatchesNamesWithoutCaseIgnoresUnknownAndAppliesDefaults) {
  auto config = RecordFromJson<TSampleConfig>(
      ParseJson(R"({"LANGUAGE":"","Transparency":0,"dpi_scaling_factor":1.5,"unknown":{"a":1},)"
                R"("FOLDERS":[{"folderpath":"/x","scantype":"svf","scansubfolders":true}],)"
                R"("TYPE":"targets","counter":12})"));
  EXPECT_EQ(config.language, "en");    // empty text read -> default
  EXPECT_EQ(config.transparency, 65);  // 0 read -> default
  EXPECT_DOUBLE_EQ(config.dpi_scaling_factor, 1.5);
  EXPECT_EQ(config.counter, 12);
  ASSERT_EQ(config.folders.size(), 1u);
  EXPECT_EQ(config.folders[0].FolderPath, "/x");
  EXPECT_TRUE(config.folders[0].ScanSubfolders);
  EXPECT_EQ(config._type, "targets");
  EXPECT_TRUE(config.names.empty());
}

TEST(Records, MissingMembersGetDefaultsAndRoundTripIsStable) {
  auto config = RecordFromJson<TSampleConfig>(ParseJson("{}"));
  EXPECT_EQ(config.language, "en");
  EXPECT_DOUBLE_EQ(config.dpi_scaling_factor, 1.0);
  EXPECT_EQ(config._type, "measurement");
  JsonValue once = RecordToJson(config);
  EXPECT_EQ(RecordToJson(RecordFromJson<TSampleConfig>(once)), once);
}

struct TWithNested {
  std::string name;
  TSampleConfig config;
  std::vector<TSampleConfig> list;
};
QX_RECORD(TWithNested, QX_FIELD_DEFAULT(name, "n"), QX_FIELD(config), QX_FIELD(list))

TEST(Records, WithDefaultsIsWhatAnEmptyRecordWrittenAndReadBackGives) {
  auto check = [](auto empty) {
    using T = decltype(empty);
    EXPECT_EQ(PrintJson(RecordToJson(RecordWithDefaults<T>())),
              PrintJson(RecordToJson(RecordFromJson<T>(RecordToJson(T{})))));
  };
  check(TSampleConfig{});
  check(TWithNested{});
  const auto nested = RecordWithDefaults<TWithNested>();
  EXPECT_EQ(nested.name, "n");
  EXPECT_EQ(nested.config.language, "en");  // the nested record's defaults too
  EXPECT_EQ(nested.config._type, "measurement");
  EXPECT_TRUE(nested.list.empty());
}

TEST(Records, ValuesOfTheWrongKindReadAsEmpty) {
  auto entry = RecordFromJson<TScanFetchEntry>(
      ParseJson(R"({"FolderPath":["not text"],"ScanType":7,"ScanSubfolders":"yes"})"));
  EXPECT_EQ(entry.FolderPath, "");
  EXPECT_EQ(entry.ScanType, "7");
  EXPECT_FALSE(entry.ScanSubfolders);
  // Not an object at all: every field keeps its initial value.
  auto none = RecordFromJson<TScanFetchEntry>(ParseJson("[1,2]"));
  EXPECT_EQ(none.FolderPath, "");
}

struct TFixedSpectrum {
  std::array<double, 4> values{};
};
QX_RECORD(TFixedSpectrum, QX_FIELD(values))

TEST(Records, FixedArraysWriteEveryElementAndReadPaddedOrCut) {
  TFixedSpectrum spectrum{{1.5, 0, 2, 3}};
  EXPECT_EQ(PrintJson(RecordToJson(spectrum)), R"({"values":[1.5,0.0,2.0,3.0]})");
  auto shorter = RecordFromJson<TFixedSpectrum>(ParseJson(R"({"values":[7]})"));
  EXPECT_EQ(shorter.values, (std::array<double, 4>{7, 0, 0, 0}));
  auto longer = RecordFromJson<TFixedSpectrum>(ParseJson(R"({"VALUES":[1,2,3,4,5,6]})"));
  EXPECT_EQ(longer.values, (std::array<double, 4>{1, 2, 3, 4}));
}

}  // namespace qx::test
