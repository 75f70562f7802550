// The messages the bridge posts into the page, whatever carries them.
#include <gtest/gtest.h>

#include <thread>

#include "page/recording_browser.h"

namespace qx {
namespace {

std::string Printed(const JsonValue& message) {
  return PrintJson(message);
}

TEST(PageMessages, CommitsEventsAndActionsHaveTheirMembersInOrder) {
  TRecordingBrowser browser(NewGlibMainLoop());
  browser.CommitState("cockpit/LoadOKSheet", ParseJson(R"({"_id":"oksheet","_commit":"x","a":1})"));
  browser.CommitState("cockpit/SetJobName", std::string("Job \"7\" \\ a\xe2\x80\xa8"));
  browser.CommitState("cockpit/LoadMeasurements", ParseJson(R"([{"n":1}])"));
  browser.CommitState("cockpit/TransferIsDone");
  browser.BroadcastEvent("SheetCounter", std::string("12"));
  browser.BroadcastEvent("Scan", ParseJson(R"({"side":"front"})"));
  browser.Broadcast("NewData");
  JsonValue action = ParseJson(R"({"route":"settings"})");
  browser.DispatchAction("navigate", action);
  EXPECT_EQ(GetText(action, "_action"), "navigate");  // added to the caller's object

  auto messages = browser.Messages();
  ASSERT_EQ(messages.size(), 8u);
  const char* expected[] = {
      R"({"_id":"oksheet","a":1,"_commit":"cockpit/LoadOKSheet"})",
      R"({"_commit":"cockpit/SetJobName","_value":"Job \"7\" \\ a\u2028"})",
      R"({"_commit":"cockpit/LoadMeasurements","_value":[{"n":1}]})",
      R"({"_commit":"cockpit/TransferIsDone"})",
      R"({"_event":"SheetCounter","_value":"12"})",
      R"({"_event":"Scan","_value":{"side":"front"}})",
      R"({"_event":"NewData","_value":""})",
      R"({"route":"settings","_action":"navigate"})",
  };
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(Printed(messages[i]), expected[i]);
  // The committed text arrives exactly.
  EXPECT_EQ(GetText(messages[1], "_value"), "Job \"7\" \\ a\xe2\x80\xa8");
}

TEST(PageMessages, ConsoleLinesQueueUntilThePageCanTakeThemAndKeepTheirOrder) {
  TRecordingBrowser browser(NewGlibMainLoop());
  browser.SetConsoleReady(false);
  std::thread task([&] {
    for (int i = 0; i < 50; ++i)
      browser.ConsoleLog("task " + std::to_string(i));
  });
  task.join();
  browser.ConsoleLog("main before");
  EXPECT_TRUE(browser.ConsoleLines().empty());
  browser.SetConsoleReady(true);
  browser.ConsoleLog("main after");
  auto lines = browser.ConsoleLines();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "task 0");
  EXPECT_EQ(lines[49], "task 49");
  EXPECT_EQ(lines[50], "main before");
  EXPECT_EQ(lines[51], "main after");
}

TEST(PageMessages, PageCallsReachTheHandlerWithEmptyMissingParameters) {
  TRecordingBrowser browser(NewGlibMainLoop());
  std::vector<std::string> calls;
  browser.SetCallHandler(
      [&](const std::string& name, const std::string& p1, const std::string& p2) {
        calls.push_back(name + "|" + p1 + "|" + p2);
      });
  browser.CallFromPage("InitialLoad");
  browser.CallFromPage("SaveSettings", R"({"currentConfig":{}})");
  EXPECT_EQ(calls,
            (std::vector<std::string>{"InitialLoad||", R"(SaveSettings|{"currentConfig":{}}|)"}));
}

}  // namespace
}  // namespace qx
