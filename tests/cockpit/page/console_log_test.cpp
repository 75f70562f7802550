// The console-log writer: at most one entry per tick, each ending in a carriage return, the file
// created when missing, a failed write losing only its own entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "page/console_log.h"
#include "temp_folder.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// A main loop whose timers tick only when the test says so.
class TManualLoop final : public IMainLoop {
 public:
  class TTimer final : public IMainTimer {
   public:
    TTimer(std::chrono::milliseconds interval, std::function<void()> tick)
        : interval_(interval), tick_(std::move(tick)) {}
    void Start() override {
      enabled_ = true;
      ++starts;
    }
    void Stop() override { enabled_ = false; }
    bool Enabled() const override { return enabled_; }
    std::chrono::milliseconds Interval() const override { return interval_; }
    void Fire() {
      if (enabled_) tick_();
    }
    int starts = 0;

   private:
    std::chrono::milliseconds interval_;
    std::function<void()> tick_;
    bool enabled_ = false;
  };

  void Post(std::function<void()> work) override { work(); }
  std::unique_ptr<IMainTimer> NewTimer(std::chrono::milliseconds interval,
                                       std::function<void()> tick) override {
    auto timer = std::make_unique<TTimer>(interval, std::move(tick));
    timers.push_back(timer.get());
    return timer;
  }
  void Shutdown() override {}
  std::vector<TTimer*> timers;
};

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ConsoleLogWriter : public ::testing::Test {
 protected:
  test::TTempFolder temp_{"qx-console-log"};
  const fs::path dir_ = temp_.Path();
  TManualLoop loop_;
};

TEST_F(ConsoleLogWriter, WritesOneEntryPerTickInArrivalOrder) {
  const fs::path file = dir_ / "console.log";
  TLogSaveTrhottler writer(loop_, file.string(), std::chrono::milliseconds(500));
  ASSERT_EQ(loop_.timers.size(), 1u);
  auto& timer = *loop_.timers[0];
  EXPECT_EQ(timer.Interval(), std::chrono::milliseconds(500));
  EXPECT_FALSE(timer.Enabled());

  writer.WriteLogEntry("first");
  writer.WriteLogEntry("second \xc3\xa9");
  writer.WriteLogEntry("third");
  EXPECT_EQ(timer.starts, 1) << "an enabled timer keeps its rhythm";
  EXPECT_FALSE(fs::exists(file)) << "nothing is written before a tick";

  timer.Fire();
  EXPECT_EQ(ReadAll(file), "first\r");  // created when missing; CR, no line feed
  timer.Fire();
  EXPECT_EQ(ReadAll(file), "first\rsecond \xc3\xa9\r");
  EXPECT_TRUE(timer.Enabled());
  timer.Fire();
  EXPECT_EQ(ReadAll(file), "first\rsecond \xc3\xa9\rthird\r");
  EXPECT_FALSE(timer.Enabled()) << "the timer stops when nothing is pending";

  writer.WriteLogEntry("later");
  EXPECT_TRUE(timer.Enabled());
  timer.Fire();
  EXPECT_EQ(ReadAll(file), "first\rsecond \xc3\xa9\rthird\rlater\r");
}

TEST_F(ConsoleLogWriter, AFailedWriteDropsThatEntryOnly) {
  const fs::path folder = dir_ / "not-yet";
  TLogSaveTrhottler writer(loop_, (folder / "console.log").string(),
                           std::chrono::milliseconds(500));
  auto& timer = *loop_.timers[0];
  writer.WriteLogEntry("lost");
  writer.WriteLogEntry("kept");
  timer.Fire();  // the folder is missing: the write fails
  EXPECT_EQ(writer.PendingCount(), 1u);
  fs::create_directories(folder);
  timer.Fire();
  EXPECT_EQ(ReadAll(folder / "console.log"), "kept\r");
  EXPECT_EQ(writer.PendingCount(), 0u);
}

TEST(ConsoleLogEntry, LocalTimeWithMillisecondsThenZAndTheText) {
  const std::string entry = ConsoleLogEntry("page says \"hi\"");
  EXPECT_TRUE(std::regex_match(
      entry, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z: page says "hi")")))
      << entry;
}

}  // namespace
}  // namespace qx
