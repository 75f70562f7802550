// Every stored document read into its record and written back unchanged is the same JSON text,
// byte for byte: in the form the cockpit writes it and in the form the database server gives it
// back (JavaScript's numbers: a whole double as an integer). Edits land in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "database/documents.h"
#include "import/measurement.h"

namespace qx {
namespace {

const std::filesystem::path kScans = std::filesystem::path(QX_TEST_DATA_DIR) / "scans";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value as a JavaScript server keeps it: whole doubles become integers.
JsonValue ServerForm(JsonValue value) {
  if (value.is_object() || value.is_array()) {
    for (auto& element : value)
      element = ServerForm(element);
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d)) && std::abs(d) < 1e15)
      value = static_cast<std::int64_t>(d);
  }
  return value;
}

// Read into its record and written back.
template <class Record>
std::string Rewritten(const std::string& text) {
  return PrintJson(RecordToJson(RecordFromJson<Record>(ParseJson(text))));
}

template <class Record>
void ExpectSameBytes(const std::string& what, const JsonValue& document) {
  for (const std::string& text : {PrintJson(document), PrintJson(ServerForm(document))}) {
    SCOPED_TRACE(what + ": " + text.substr(0, 200));
    EXPECT_EQ(Rewritten<Record>(text), text);
  }
}

JsonValue StoredStatus() {
  JsonValue status = EmptyStatusJson();
  status["_rev"] = "7-0b1e";
  status["name"] = "J16-0815 Catalogue";
  status["most_recent_sheet"] = 12;
  status["sheet_counter_front"] = 12;
  status["last_measurement_time"] = "2026-12-13T10:00:00";
  status["timestamp"] = "2026-12-13T10:00:01";  // written by the job rules, unknown to the record
  status["reports_trend_disabled"] = ParseJson(R"({"front":{"Black":true}})");
  status["excluded_keys"] = ParseJson("[1,28]");
  return status;
}

const char* const kOKSheet =
    R"({"_id":"oksheet","_rev":"3-77aa","name":"J16-0815 Catalogue","density":{"1":[0,0,0],)"
    R"("2":[1.45,1.45,1.5]},"density_names":{"front":{"Black":[1.8,1.8,1.85],"PANTONE 485 C":)"
    R"([0,1.2,0]},"back":{}},"missing_spots":["Orange 021"],"side":"front","xrite_mode":"Target",)"
    R"("rgb":{"Black":{"R":34,"G":34,"B":33}},"saved_by":"ReceiveMeasurement",)"
    R"("timestamp":"2026-12-13T10:00:01","operator_note":"from the page"})";

TEST(KeptDocuments, EveryStoredDocumentIsWrittenBackByteForByte) {
  // config-cockpit: as the cockpit writes it, and as another program left it.
  JsonValue config = DefaultConfigurationJson();
  config["_id"] = kConfigCockpitId;
  config["_rev"] = "12-ab";
  config["folders"] = ParseJson(R"([{"FolderPath":"/scans","ScanType":"SVF","ScanSubfolders":true,)"
                                R"("note":"kept"}])");
  ExpectSameBytes<TKeptRecord<TConfigCockpit>>("config-cockpit", config);
  ExpectSameBytes<TKeptRecord<TConfigCockpit>>(
      "config-cockpit by another program",
      ParseJson(R"({"_rev":"1-a","_id":"config-cockpit","Language":"de","theme":"dark",)"
                R"("dpi_scaling_factor":1.25,"folders":[],"TRANSPARENCY":"65"})"));
  // status: the empty one, one after a scan, one the press-side programs wrote.
  JsonValue empty = EmptyStatusJson();
  ExpectSameBytes<TJobStatusDoc>("empty status", empty);
  ExpectSameBytes<TJobStatusDoc>("status", StoredStatus());
  ExpectSameBytes<TJobStatusDoc>(
      "status by the press",
      ParseJson(R"({"_id":"status","_rev":"2-c","Name":"Job 2","ok_sheet_number_front":"3",)"
                R"("press_state":{"speed":12000}})"));
  // oksheet
  ExpectSameBytes<TOKSheetDoc>("oksheet", ParseJson(kOKSheet));
  ExpectSameBytes<TOKSheetDoc>("new oksheet",
                               ParseJson(R"({"_id":"oksheet","name":"Job 2","density_names":)"
                                         R"({"front":{},"back":{}},"_rev":"1-a"})"));
  // report, aliases, a command: carried as they are
  ExpectSameBytes<TStoredDocument>(
      "report", ParseJson(R"({"_id":"report","_rev":"4-d","sheets":[{"number":12,"dE":1.25}],)"
                          R"("created":"2026-12-13T10:00:00"})"));
  ExpectSameBytes<TStoredDocument>("aliases", ParseJson(ReadFile(kScans / "aliases.json")));
  ExpectSameBytes<TStoredDocument>(
      "command",
      ParseJson(R"({"_id":"qxloop_2026-12-13T10:00:00.000_ScanReceived","_rev":"1-e",)"
                R"("database":"ostrel-cockpit-scans","id":"measurement_12","side":"Front"})"));
  // the press document
  ExpectSameBytes<TPressDoc>("press", ParseJson(ReadFile(kScans / "press-halden.json")));
  ExpectSameBytes<TPressDoc>(
      "press with keys",
      ParseJson(R"({"_id":"press-halden","_rev":"9-f","keys":28,"currentjob_name":"J",)"
                R"("front":[{"unit":1,"name":"Black","zonesettingsx":[0,12.5,100],"x":1}],)"
                R"("back":[],"sheet_format":{"w":1020}})"));
  // measurement_…: every golden conversion
  for (const auto& entry : std::filesystem::directory_iterator(kScans / "expected")) {
    ExpectSameBytes<TKeptRecord<TBaseMeasurement>>(entry.path().filename().string(),
                                                   ParseJson(ReadFile(entry.path())));
  }
}

TEST(KeptDocuments, EditsLandInPlaceAndUnknownMembersStay) {
  auto status = RecordFromJson<TJobStatusDoc>(ServerForm(StoredStatus()));
  status.rev = "8-1";
  status.most_recent_sheet = 13;
  status.ok_sheet_number_front = 13;
  JsonValue written = RecordToJson(status);
  JsonValue expected = ServerForm(StoredStatus());
  expected["_rev"] = "8-1";
  expected["most_recent_sheet"] = 13;
  expected["ok_sheet_number_front"] = 13;
  EXPECT_EQ(PrintJson(written), PrintJson(expected));

  // Names as another program spelled them stay, also when their value changes.
  auto byPress = RecordFromJson<TJobStatusDoc>(
      ParseJson(R"({"_id":"status","Name":"Job 2","ok_sheet_number_front":"3","x":{}})"));
  EXPECT_EQ(byPress.ok_sheet_number_front, 3);
  byPress.name = "Job 3";
  byPress.sheet_counter_back = 4;
  EXPECT_EQ(PrintJson(RecordToJson(byPress)),
            R"({"_id":"status","Name":"Job 3","ok_sheet_number_front":"3","x":{},)"
            R"("sheet_counter_back":4})");

  auto okSheet = RecordFromJson<TOKSheetDoc>(ParseJson(kOKSheet));
  okSheet.density_names["front"]["Black"][0] = 1.9;
  okSheet.saved_by = "ReceiveNewTargets";
  const std::string text = PrintJson(RecordToJson(okSheet));
  EXPECT_NE(text.find(R"("Black":[1.9,1.8,1.85])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("saved_by":"ReceiveNewTargets","timestamp")"), std::string::npos);
  EXPECT_NE(text.find(R"("operator_note":"from the page"})"), std::string::npos);
}

}  // namespace
}  // namespace qx
