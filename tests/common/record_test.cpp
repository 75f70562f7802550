/*
 * Tests records declared with QX_RECORD, which lists a struct's fields with optional defaults and
 * JSON names; RecordToJson, RecordFromJson and RecordWithDefaults all work from that list. Reading
 * matches names regardless of case, ignores unknown members and replaces empty or zero values with
 * defaults, while writing follows field order. A TKeptMembers field named kept_, or the
 * TKeptRecord wrapper, keeps the object that was read. Writing then edits that object in place,
 * keeping unknown members, spelling and order, and appends only fields that differ from what a
 * missing member would read as.
 */
#include "records/record.h"

#include <gtest/gtest.h>

namespace qx::test {

// The plain record, without defaults, used nested, inside vectors and on its own.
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
  // The initial 0 differs from the declared default of 1.0; since an empty or zero value takes the
  // default, a fresh record writes 1.0.
  double dpi_scaling_factor = 0;
  int transparency = 0;
  std::int64_t counter = 0;
  std::vector<TScanFetchEntry> folders;
  std::vector<std::string> names;
  TScanFetchEntry single;
  std::string _type;
  JsonValue extra;
};
// QX_FIELD_DEFAULT supplies the value used when a field is empty or zero; QX_FIELD_AS_DEFAULT also
// stores _type under the JSON name type.
QX_RECORD(TSampleConfig, QX_FIELD(_id), QX_FIELD_DEFAULT(language, "en"),
          QX_FIELD_DEFAULT(dpi_scaling_factor, 1.0), QX_FIELD_DEFAULT(transparency, 65),
          QX_FIELD(counter), QX_FIELD(folders), QX_FIELD(names), QX_FIELD(single),
          QX_FIELD_AS_DEFAULT(_type, "type", "measurement"), QX_FIELD(extra))

TEST(Records, WriteMembersInDeclarationOrderWithDefaultsForEmptyValues) {
  TSampleConfig config;
  config._id = "config-cockpit";
  // Five billion needs more than 32 bits, so this checks that the counter is written in full.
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
  // LANGUAGE, Transparency, FOLDERS, TYPE and the lower-case nested names all still match their
  // fields, and the member named unknown is skipped.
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
  // A member absent from the input leaves the vector empty.
  EXPECT_TRUE(config.names.empty());
}

TEST(Records, MissingMembersGetDefaultsAndRoundTripIsStable) {
  auto config = RecordFromJson<TSampleConfig>(ParseJson("{}"));
  EXPECT_EQ(config.language, "en");
  EXPECT_DOUBLE_EQ(config.dpi_scaling_factor, 1.0);
  EXPECT_EQ(config._type, "measurement");
  JsonValue once = RecordToJson(config);
  // Reading the written JSON and writing it again gives the same JSON, so defaults stay stable
  // across a round trip.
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
    // RecordWithDefaults must equal writing an empty record, reading it back and writing it again,
    // for both flat and nested records.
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
  // The number 7 is converted to text, an array reads as empty text, and the text yes does not
  // count as true.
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
  // A shorter array is padded with zeros, and a longer one, found under VALUES, is cut to four
  // elements.
  auto shorter = RecordFromJson<TFixedSpectrum>(ParseJson(R"({"values":[7]})"));
  EXPECT_EQ(shorter.values, (std::array<double, 4>{7, 0, 0, 0}));
  auto longer = RecordFromJson<TFixedSpectrum>(ParseJson(R"({"VALUES":[1,2,3,4,5,6]})"));
  EXPECT_EQ(longer.values, (std::array<double, 4>{1, 2, 3, 4}));
}

// --- Kept members ------------------------------------------------------------------------------

// NOLINTNEXTLINE(bugprone-exception-escape): its implicit members are JsonValue's own, noexcept
struct TKeptEntry {
  std::string FolderPath;
  std::string ScanType;
  bool ScanSubfolders = false;
  // kept_ holds the object this entry was read from; as this file's tests show, an entry that has
  // one writes by editing that object.
  TKeptMembers kept_;
};
QX_RECORD(TKeptEntry, QX_FIELD(FolderPath), QX_FIELD(ScanType), QX_FIELD(ScanSubfolders))

struct TKeptDoc {
  std::string _id;
  std::string language;
  double factor = 0;
  int counter = 0;
  std::vector<TKeptEntry> folders;
  std::vector<TScanFetchEntry> plain;  // without kept members of its own
  std::vector<double> values;
  TKeptEntry single;
  std::array<double, 3> fixed{};
  // Starting as an empty object makes a fresh record write {} for extra.
  JsonValue extra = JsonValue::object();
  TKeptMembers kept_;
};
QX_RECORD(TKeptDoc, QX_FIELD(_id), QX_FIELD_DEFAULT(language, "en"), QX_FIELD(factor),
          QX_FIELD(counter), QX_FIELD(folders), QX_FIELD(plain), QX_FIELD(values), QX_FIELD(single),
          QX_FIELD(fixed), QX_FIELD(extra))

std::string RoundTrip(const std::string& text) {
  // Reads the text into TKeptDoc and writes it straight back, which is the whole path an unchanged
  // record takes.
  return PrintJson(RecordToJson(RecordFromJson<TKeptDoc>(ParseJson(text))));
}

TEST(KeptMembers, AnUnchangedRecordIsWrittenAsItWasRead) {
  // Unknown members everywhere, members in another order, names in another case.
  const char* const mixed =
      R"({"zeta":1,"COUNTER":"12","_id":"d","Factor":2,"folders":[{"x":[1],)"
      R"("scantype":"svf","FolderPath":"/a"}],"plain":[{"FolderPath":"/p","more":true}],)"
      R"("values":[1,2.5,"3"],"single":{"ScanSubfolders":1},"fixed":[1],"extra":{"b":1,"a":2},)"
      R"("language":"","last":null})";
  // Each text must come back byte for byte. For example, COUNTER read as the text 12 gives the
  // integer 12, and since the field still holds 12, the original text is kept.
  for (const char* text : {
           mixed,
           // members missing that read as the record's initial values or defaults
           R"({"_id":"d"})",
           R"({})",
           R"({"language":"en","counter":0,"values":[]})",
           // members of the wrong kind that read as the value the record holds
           R"({"counter":"x","values":{},"folders":7,"fixed":null,"single":"s"})",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RoundTrip(text), text);
  }
}

TEST(KeptMembers, EditsLandInPlaceUnderTheNameAsSpelled) {
  auto doc = RecordFromJson<TKeptDoc>(
      ParseJson(R"({"other":"x","COUNTER":"12","Factor":2,"folders":[{"x":1,"FolderPath":"/a"}],)"
                R"("values":[1,2],"Fixed":[1,2,3],"tail":true})"));
  // Each edit replaces only the changed member's value, under the spelling read (COUNTER, Factor,
  // Fixed). Unchanged members and elements keep their original form, so values prints as 1 beside
  // 3.0.
  doc.counter = 13;
  doc.factor = 2.5;
  doc.folders[0].ScanType = "xml";
  doc.values[1] = 3;
  doc.fixed[2] = 4;
  EXPECT_EQ(PrintJson(RecordToJson(doc)),
            R"({"other":"x","COUNTER":13,"Factor":2.5,"folders":[{"x":1,"FolderPath":"/a",)"
            R"("ScanType":"xml"}],"values":[1,3.0],"Fixed":[1,2,4.0],"tail":true})");
}

TEST(KeptMembers, MembersTheObjectLackedAreAppendedInFieldOrderUnlessTheyReadSo) {
  auto doc = RecordFromJson<TKeptDoc>(ParseJson(R"({"keep":1,"_id":"d"})"));
  // single and language now differ from what a missing member reads as, so they are appended after
  // the read members, in field order.
  doc.single.FolderPath = "/s";
  doc.language = "de";
  doc.counter = 0;  // what a missing member reads as: not appended
  EXPECT_EQ(PrintJson(RecordToJson(doc)),
            R"({"keep":1,"_id":"d","language":"de","single":{"FolderPath":"/s","ScanType":"",)"
            R"("ScanSubfolders":false}})");
  // Back to the default: the member already written keeps its form, an empty one reads so too.
  auto back = RecordFromJson<TKeptDoc>(ParseJson(R"({"language":"","counter":5})"));
  back.language = "en";
  back.counter = 0;
  // language was read as empty text, which reads as en, so setting en keeps the written empty
  // text; counter was present, so 0 replaces 5 in place.
  EXPECT_EQ(PrintJson(RecordToJson(back)), R"({"language":"","counter":0})");
}

TEST(KeptMembers, VectorsOfRecordsGrowAndShrinkKeepingEachElementsOwn) {
  auto doc = RecordFromJson<TKeptDoc>(
      ParseJson(R"({"folders":[{"FolderPath":"/a","u":1},{"FolderPath":"/b","u":2}],)"
                R"("plain":[{"FolderPath":"/p","u":3}]})"));
  // Erasing the first element drops its object along with its unknown member u; the pushed element
  // has no kept object and is written from its fields.
  doc.folders.erase(doc.folders.begin());
  doc.folders.push_back(TKeptEntry{"/c", "svf", true, {}});
  doc.plain[0].ScanType = "xml";  // a record without kept members is written from its fields
  EXPECT_EQ(PrintJson(RecordToJson(doc)),
            R"({"folders":[{"FolderPath":"/b","u":2},{"FolderPath":"/c","ScanType":"svf",)"
            R"("ScanSubfolders":true}],"plain":[{"FolderPath":"/p","ScanType":"xml",)"
            R"("ScanSubfolders":false}]})");
}

TEST(KeptMembers, ARecordNotReadFromAnObjectAndARecordWithoutKeptMembersAreWrittenFromFields) {
  TKeptDoc fresh;
  fresh._id = "d";
  // A record that was never read has nothing kept, so every field is written in field order,
  // defaults included.
  EXPECT_EQ(PrintJson(RecordToJson(fresh)),
            R"({"_id":"d","language":"en","factor":0.0,"counter":0,"folders":[],"plain":[],)"
            R"("values":[],"single":{"FolderPath":"","ScanType":"","ScanSubfolders":false},)"
            R"("fixed":[0.0,0.0,0.0],"extra":{}})");
  auto plain = RecordFromJson<TScanFetchEntry>(ParseJson(R"({"u":1,"scantype":"svf"})"));
  // TScanFetchEntry has no kept_, so the unknown u and the lower-case spelling are not written
  // back.
  EXPECT_EQ(PrintJson(RecordToJson(plain)),
            R"({"FolderPath":"","ScanType":"svf","ScanSubfolders":false})");
  // Any record keeps what it read as TKeptRecord<T>.
  auto kept =
      RecordFromJson<TKeptRecord<TScanFetchEntry>>(ParseJson(R"({"u":1,"scantype":"svf"})"));
  EXPECT_EQ(kept.ScanType, "svf");
  EXPECT_EQ(PrintJson(RecordToJson(kept)), R"({"u":1,"scantype":"svf"})");
  // The kept form is not part of the value.
  EXPECT_TRUE(TKeptMembers{ParseJson("[1]")} == TKeptMembers{});
}

TEST(KeptMembers, FieldsSetAsTheObjectWouldBeEditedAppendInTheOrderSet) {
  auto doc = RecordFromJson<TKeptDoc>(ParseJson(R"({"x":1,"Counter":4})"));
  SetField(doc, &TKeptDoc::values, std::vector<double>{});  // appended, though empty
  SetField(doc, &TKeptDoc::_id, std::string("d"));
  SetField(doc, &TKeptDoc::counter, 5);  // in place
  SetKeptMember(doc, "stamp", "now");
  SetKeptMember(doc, "X", 2);  // a member it does not know, in place as spelled
  // KeptMember reads straight from the kept object, giving access to the stored JSON value.
  EXPECT_EQ(KeptMember(doc, "stamp")->get<std::string>(), "now");
  EXPECT_EQ(PrintJson(RecordToJson(doc)),
            R"({"x":2,"Counter":5,"values":[],"_id":"d","stamp":"now"})");
  // Removing a field resets it to its initial value and drops its member from the kept object.
  RemoveField(doc, &TKeptDoc::counter);
  EXPECT_EQ(doc.counter, 0);
  EXPECT_EQ(PrintJson(RecordToJson(doc)), R"({"x":2,"values":[],"_id":"d","stamp":"now"})");
  // A record not read from an object starts from the object of its fields.
  TKeptEntry fresh;
  SetKeptMember(fresh, "more", true);
  // The member set by name follows the members written from the fields.
  EXPECT_EQ(PrintJson(RecordToJson(fresh)),
            R"({"FolderPath":"","ScanType":"","ScanSubfolders":false,"more":true})");
}

}  // namespace qx::test
