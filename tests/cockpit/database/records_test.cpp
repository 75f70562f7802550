// The cockpit's documents as records: the default-value rule in both directions and the
// configuration completed with its defaults.
#include <gtest/gtest.h>

#include "database/documents.h"

namespace qx {
namespace {

TEST(JobStatusRecord, TheEmptyStatusIsStatusWithZerosEmptyTextsAndFalse) {
  JsonValue status = EmptyStatusJson();
  EXPECT_EQ(GetText(status, "_id"), "status");
  for (auto& [name, value] : status.items()) {
    if (name == "_id") continue;
    if (value.is_number()) {
      EXPECT_EQ(AsInteger(value), 0) << name;
    } else if (value.is_string()) {
      EXPECT_EQ(AsText(value), "") << name;
    } else if (value.is_boolean()) {
      EXPECT_FALSE(AsBool(value)) << name;
    }
  }
  // Members in the document's order, the carried ones included.
  std::vector<std::string> names;
  for (auto& [name, value] : status.items())
    names.push_back(name);
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names.front(), "_id");
  EXPECT_EQ(names[5], "most_recent_sheet");
  EXPECT_EQ(names.back(), "excluded_keys");
  EXPECT_TRUE(FindMember(status, "reports_trend_disabled")->is_object());
  EXPECT_TRUE(FindMember(status, "excluded_keys")->is_array());
}

TEST(ConfigRecord, EmptyOrZeroStoredValuesReadAsTheirDefaults) {
  JsonValue stored = ParseJson(
      R"({"_id":"config-cockpit","LANGUAGE":"","orientation":"","dpi_scaling_factor":0,
          "transparency":0,"transfer_together_interval_ms":0,"floating_left":-20,
          "folders":[{"folderpath":"/scans","ScanType":"SVF","ScanSubfolders":true}],
          "unknown_member":1})");
  auto config = RecordFromJson<TConfigCockpit>(stored);
  EXPECT_EQ(config.language, "en");
  EXPECT_EQ(config.orientation, "vertical");
  EXPECT_EQ(config.style, "appbar");  // missing member: the default too
  EXPECT_DOUBLE_EQ(config.dpi_scaling_factor, 1.0);
  EXPECT_EQ(config.transparency, 65);
  EXPECT_EQ(config.transfer_together_interval_ms, 2500);
  EXPECT_EQ(config.floating_left, -20);
  ASSERT_EQ(config.folders.size(), 1u);
  EXPECT_EQ(config.folders[0].FolderPath, "/scans");
  EXPECT_TRUE(config.folders[0].ScanSubfolders);
  EXPECT_FALSE(config.enable_press_sync);
  EXPECT_DOUBLE_EQ(config.tolerance_delta_e_black, 5.0);  // a configuration from before them
  EXPECT_DOUBLE_EQ(config.tolerance_density_alarm, 0.1);
}

TEST(ConfigRecord, TheDefaultDocumentCarriesEveryMemberWithPressSyncOn) {
  JsonValue defaults = DefaultConfigurationJson();
  EXPECT_EQ(PrintJson(defaults),
            R"({"_id":"","_rev":"","language":"en","style":"appbar","floating_left":0,)"
            R"("floating_top":0,"dpi_scaling_factor":1.0,"transparency":65,)"
            R"("orientation":"vertical","folders":[],"buttons":[],"active_monitor":0,)"
            R"("transfer_upper_text":"","transfer_lower_text":"",)"
            R"("transfer_together_interval_ms":2500,"sheet_counter_enabled":false,)"
            R"("sheet_counter_ip":"","sheet_counter_interval":0,"enable_press_sync":true,)"
            R"("reverse_front":false,"reverse_back":false,"tolerance_delta_e_cmy":3.5,)"
            R"("tolerance_delta_e_black":5.0,"tolerance_delta_e_spot":3.5,)"
            R"("tolerance_density":0.05,"tolerance_density_alarm":0.1,"press_id":"",)"
            R"("archive_keep_days":365,"archive_max_size_mb":20480,"text_size":100,)"
            R"("alarm_enabled":true,"print_characteristic":"FOGRA51",)"
            R"("tolerance_variation_delta_e_cmy":2.8,"tolerance_variation_delta_e_black":3.0,)"
            R"("tolerance_variation_delta_e_spot":2.8,"variation_required_share":68.0,)"
            R"("central_url":""})");
}

TEST(MeasurementIds, AreThePrefixAndTheDecimalNumber) {
  EXPECT_EQ(MeasurementId(7), "measurement_7");
  EXPECT_EQ(MeasurementId(10007), "measurement_10007");
  EXPECT_EQ(MeasurementId(0), "measurement_0");
}

}  // namespace
}  // namespace qx
