// JMF texts of the commands, character for character, and the unit lists built from the press
// document.
#include "commands/jmf_messages.h"

#include <gtest/gtest.h>

#include "commands/commands_qxloop.h"

namespace qx::test {
namespace {

// The stamp every case is rendered with; it appears as the Command's Time.
const std::string kStamp = "2023-10-16T12:11:29";
// The envelope shared by every command up to the end of the Command start tag.
const std::string kHead =
    R"(<JMF SenderID="QXV" Version="1.3" xmlns="http://www.CIP4.org/JDFSchema_1_1" )"
    R"(xmlns:varde="urn:varde:ostrel:jmf"><Command ID="cmd.1" Type="Resource" )"
    R"(Time="2023-10-16T12:11:29">)";
const std::string kTail = "</Command></JMF>";

// The expected text is written as whole or body, never both; the loop below builds it from
// whichever is set.
struct JmfCase {
  std::string command;
  std::string payload;  // empty: no payload
  std::string body;     // between Command and its end; "" for a text that is wholly empty
  std::string whole;    // the whole text instead, when it is not an envelope
};

TEST(JmfMessages, EveryCommandRendersExactly) {
  // Archive copies JobName into both JobName and ArchiveName. Without a payload the %JOB%
  // placeholder stays, and UpdateUnits commands also keep %MANAGE%. Special characters in names
  // become XML entities. LoadJob leaves To and Command out, hence the run of blanks. KeyStatus
  // lists are joined by blanks, while BMode ignores "Value" and always writes value="FALSE".
  // TargetChanged and ScanReceived render empty text.
  const JmfCase cases[] = {
      {"Synchronize", "{}", "", "<JMF/>"},
      {"Archive", R"({"JobName":"Job 7"})",
       R"(<varde:command To="" Command="" QXH="" JobManage_Upper="Archive" )"
       R"(JobManage_Lower="Archive" JobName="Job 7" ArchiveName="Job 7"/>)",
       ""},
      {"Linearize", "",  // without a payload %JOB% stays
       R"(<varde:command To="" Command="" QXH="" JobManage_Upper="Linearize" )"
       R"(JobManage_Lower="Linearize" JobName="%JOB%" ArchiveName="%JOB%"/>)",
       ""},
      {"MarkSearch", R"({"JobName":"A&B \"x\" <1>"})",
       R"(<varde:command To="" Command="" QXH="" JobManage_Upper="MarkSearch" )"
       R"(JobManage_Lower="MarkSearch" JobName="A&amp;B &quot;x&quot; &lt;1&gt;" )"
       R"(ArchiveName="A&amp;B &quot;x&quot; &lt;1&gt;"/>)",
       ""},
      {"UpdateUnits_Lower", "",
       R"(<varde:command To="QXH" Command="transfertoQXH" QXH="UpdateUnits_Lower" )"
       R"(JobManage_Upper="%MANAGE%" JobManage_Lower="%MANAGE%" JobName="%JOB%" )"
       R"(ArchiveName="%JOB%"/>)",
       ""},
      {"LoadJob", "",
       R"(<varde:command   QXH="LoadJob" JobManage_Upper="" JobManage_Lower="" JobName="" )"
       R"(ArchiveName=""/>)",
       ""},
      {"KeyStatusChanged",
       R"({"Units":[{"Number":1,"KeyStatus":[1,0,1]},{"Number":2,"KeyStatus":[]}]})",
       R"(<varde:command QXH="KeyStatusChanged" JobManage_Upper="" JobManage_Lower="" )"
       R"(JobName="%JOB%" ArchiveName="%JOB%"><unit1 KeyStatus="1 0 1"/><unit2 KeyStatus=""/>)"
       R"(</varde:command>)",
       ""},
      {"BMode",
       R"({"Units":[{"Number":1,"ColorControl_Adjustment":0.5,"Value":2},{"Number":2,"ColorControl_Adjustment":3}]})",
       R"(<varde:command QXH="BMode" JobManage_Upper="" JobManage_Lower="" JobName="%JOB%" )"
       R"(ArchiveName="%JOB%"><unit1 value="FALSE" KeyStatus="0.5"/>)"
       R"(<unit2 value="FALSE" KeyStatus="3"/></varde:command>)",
       ""},
      {"BMode", "",
       R"(<varde:command QXH="BMode" JobManage_Upper="" JobManage_Lower="" JobName="%JOB%" )"
       R"(ArchiveName="%JOB%"></varde:command>)",
       ""},
      {"TargetChanged", R"({"Side":"Front"})", "", ""},
      {"ScanReceived", R"({"DB":"x"})", "", ""},  // rendered by the database's show function
  };
  for (const auto& c : cases) {
    std::optional<JsonValue> payload;
    // An empty payload string stands for no payload at all, not an empty object.
    if (!c.payload.empty()) payload = ParseJson(c.payload);
    // A whole text wins; otherwise an empty body means the rendering is wholly empty.
    std::string expected = !c.whole.empty() ? c.whole
                           : c.body.empty() ? ""
                                            : kHead + c.body + kTail;
    EXPECT_EQ(RenderJmf(c.command, payload, kStamp), expected) << c.command << " " << c.payload;
  }
}

TEST(LoopPayloads, KeyStatusUnitsFollowTheInkKeysInStoredOrder) {
  // Units follow the stored member order, so unit 2 comes before unit 1. A key that is not a
  // number gives unit 0. A value that is not an array gives an Error member and an empty
  // KeyStatus.
  JsonValue press = ParseJson(R"({"inkkeys":{"2":[0,1],"1":[1,1,0],"x":[1],"4":"broken"}})");
  EXPECT_EQ(PrintJson(KeyStatusUnits(press)),
            R"([{"Number":2,"KeyStatus":[0,1]},{"Number":1,"KeyStatus":[1,1,0]},)"
            R"({"Number":0,"KeyStatus":[1]},)"
            R"({"Number":4,"Error":"Key status of unit 4 is not an array","KeyStatus":[]}])");
  EXPECT_EQ(PrintJson(KeyStatusUnits(std::nullopt)), "[]");
  // A missing press document or an inkkeys array gives an empty list.
  EXPECT_EQ(PrintJson(KeyStatusUnits(ParseJson(R"({"inkkeys":[1,2]})"))), "[]");
}

TEST(LoopPayloads, BModeUnitsComeFromThePerfectingListOnlyWhenThePerfectorIsUsed) {
  std::string units =
      R"("unit_nonperfecting":[{"regulation_strength":0.25},{"regulation_strength":"0.75","bestmatchmode":3}],)"
      R"("unit_perfecting":[{"regulation_strength":1},7])";
  // With perfector_position 0 the non-perfecting list is used. Units are numbered from 1 by
  // position, "0.75" as text is read as a number, and bestmatchmode becomes Value.
  EXPECT_EQ(PrintJson(BModeUnits(ParseJson("{\"perfector_position\":0," + units + "}"))),
            R"([{"Number":1,"ColorControl_Adjustment":0.25},)"
            R"({"Number":2,"ColorControl_Adjustment":0.75,"Value":3}])");
  // A non-zero perfector_position switches to the perfecting list. An entry that is not an object
  // gets an Error and adjustment 0.
  EXPECT_EQ(PrintJson(BModeUnits(ParseJson("{\"perfector_position\":2," + units + "}"))),
            R"([{"Number":1,"ColorControl_Adjustment":1.0},)"
            R"({"Number":2,"Error":"Unit 2 is not an object","ColorControl_Adjustment":0}])");
  EXPECT_EQ(PrintJson(BModeUnits(std::nullopt)), "[]");
}

TEST(LoopPayloads, DeltaDensitiesPerUnitAndKeyAgainstTheOkSheet) {
  JsonValue measurement = ParseJson(R"({"Side":"Back","Number":12,"Patches":[
      {"Number":0,"CMYK":{"C":1.40}},
      {"Number":1,"CMYK":{"C":1.33,"M":0.2}},
      {"Number":2,"SpectralDensity":0,"DominantDensity":{"Value":0.91}},
      {"Number":3,"SpectralDensity":1.05},
      {"Number":9,"CMYK":{"C":5}}]})");
  // Index i of the three back-side lists describes patch i: its unit, key and channel. The front
  // lists are not copied into the payload.
  JsonValue status = ParseJson(R"({
      "patches_on_units_back":[0,1,2,2],"patches_on_keys_back":[1,2,1,3],
      "patches_on_channel_back":["C","C","S1","S1"],"patches_on_units_front":[1],
      "ok_sheet_number_back":0,"production_number_back":4,"transfer_active_back":true})");
  JsonValue ok = ParseJson(R"({"density":{"1":[1.5,1.5,1.5],"2":[0.9,1.0,1.1]}})");

  // Each delta is target minus printed. Patch 1 is unit 1, key 2, channel C, so 1.5 - 1.33 = 0.17.
  // Patch 2 is unit 2, key 1, S1; its spectral density is 0, so the dominant 0.91 is used, and 0.9
  // - 0.91 = -0.01. Patch 3 gives 1.1 - 1.05 = 0.05. Keys without a patch stay 0. Unit 0 and patch
  // 9 are left out.
  auto payload = DeltaDensitiesPayload("job-db", measurement, status, ok, 250);
  ASSERT_TRUE(payload);
  EXPECT_EQ(
      PrintJson(*payload),
      R"({"DB":"job-db","Side":"Back","Document":"measurement_12","SheetsDeltaCounter":250,)"
      R"("SheetCounter":12,"patches_on_units_back":[0,1,2,2],"patches_on_keys_back":[1,2,1,3],)"
      R"("patches_on_channel_back":["C","C","S1","S1"],"Mode":"Production","AutoTransfer":true,)"
      R"("Density":{"1":[0,0.17,0],"2":[-0.01,0,0.05]},)"
      R"("Density_Printed":{"1":[0,1.33,0],"2":[0.91,0,1.05]},)"
      R"("Density_Target":{"1":[0,1.5,0],"2":[0.9,0,1.1]}})");

  JsonValue noKeys = status;
  RemoveMember(noKeys, "patches_on_keys_back");
  // Without the side's keys list there is no payload.
  EXPECT_FALSE(DeltaDensitiesPayload("job-db", measurement, noKeys, ok, 1));
  noKeys["patches_on_keys_back"] = nullptr;
  // A null list counts as missing too.
  EXPECT_FALSE(DeltaDensitiesPayload("job-db", measurement, noKeys, ok, 1));
}

}  // namespace
}  // namespace qx::test
