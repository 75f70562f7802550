// The sheet counter against a scripted device on loopback: readings and the idle decision, every
// kind of failed reading, the reset message, the on/off rules and the polling interval.
#include "tasks/sheet_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "main_loop_pump.h"
#include "scripted_http_peer.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A device whose next answers the test chooses; it records when each request came.
class TDevice {
 public:
  // The handler records each request's target and arrival time and answers with a copy of the
  // current reply, all under the mutex, so a test can change the answer while polling goes on.
  // Until Answer is called again, every request gets "CDM;0;0".
  TDevice()
      : peer_([this](const TPeerRequest& r) {
          std::lock_guard lock(mutex_);
          targets_.push_back(r.target);
          times_.push_back(Clock::now());
          return reply_;
        }) {
    Answer("CDM;0;0");
  }
  std::string Address() const {
    std::string url = peer_.RootURL();  // http://127.0.0.1:PORT/
    return url.substr(7, url.size() - 8);
  }
  // Status, body and delay hold for every later request until the next call. A delay lets a test
  // keep the reply back past the counter's read time-out.
  void Answer(std::string body, int status = 200, std::chrono::milliseconds delay = 0ms) {
    std::lock_guard lock(mutex_);
    reply_.status = status;
    reply_.body = std::move(body);
    reply_.delay = delay;
  }
  std::vector<std::string> Targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  std::vector<Clock::time_point> Times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  std::mutex mutex_;
  TPeerReply reply_;
  std::vector<std::string> targets_;
  std::vector<Clock::time_point> times_;
  // Declared last, so it is built after, and destroyed before, the mutex, reply and vectors its
  // handler uses.
  TScriptedHttpPeer peer_;
};

struct TReading {
  std::int32_t counter;
  std::int32_t production;
  bool idle;
  Clock::time_point at;
};

class SheetCounter : public ::testing::Test {
 protected:
  // Each reading is stored with the time it arrived, so tests can measure from the moment a value
  // changed.
  TSheetCounterCallback Record() {
    return [this](std::int32_t c, std::int32_t p, bool idle) {
      readings.push_back({c, p, idle, Clock::now()});
    };
  }
  // Pumps the main loop until at least n readings are in; false if RunUntil gives up first.
  bool WaitReadings(std::size_t n) {
    return pump.RunUntil([&] { return readings.size() >= n; });
  }
  TMainLoopPump pump;
  TDevice device;
  std::vector<TReading> readings;
};

TEST_F(SheetCounter, ReadingsGiveBothCountersAndTheLargerOneAndTurnIdleFourSecondsAfterAChange) {
  device.Answer("CDM-1;120;118\r\n");
  TSheetCounter counter(Record(), pump.Loop());
  counter.Initialize(true, device.Address(), "s&cret word", 250);
  ASSERT_TRUE(WaitReadings(1));
  // The first reading carries the first value, so the four seconds to idle are counted from here.
  auto changed = readings[0].at;
  EXPECT_EQ(readings[0].counter, 120);
  EXPECT_EQ(readings[0].production, 118);
  EXPECT_FALSE(readings[0].idle);
  EXPECT_EQ(counter.GetCounter(), 120);
  ASSERT_TRUE(pump.RunUntil([&] { return readings.back().at - changed > 4500ms; }));
  for (const auto& r : readings) {
    EXPECT_EQ(r.counter, 120);
    // Between 3.8 s and 4.3 s, a poll every 250 ms may fall on either side of the idle decision,
    // so that band is left unchecked.
    if (r.at - changed < 3800ms) {
      EXPECT_FALSE(r.idle);
    } else if (r.at - changed > 4300ms) {
      EXPECT_TRUE(r.idle);
    }
  }
  EXPECT_TRUE(counter.IsIdle());
  device.Answer("CDM-1;121;118");  // a change: busy again
  std::size_t before = readings.size();
  // Waiting for two more readings makes sure the last one was taken after the new answer.
  ASSERT_TRUE(pump.RunUntil([&] { return readings.size() > before + 1; }));
  EXPECT_EQ(readings.back().counter, 121);
  EXPECT_FALSE(readings.back().idle);
  // The password is URL-encoded in the query: "&" becomes %26 and the space becomes +.
  EXPECT_EQ(device.Targets()[0], "/counter?PW=s%26cret+word");
}

TEST_F(SheetCounter, FailedReadingsReportMinusOneAndLeaveTheStoredValuesWhilePollingGoesOn) {
  struct Case {
    std::string what;
    std::string body;
    int status;
    std::chrono::milliseconds delay;
  };
  const Case cases[] = {
      {"garbage", "<html>hello</html>", 200, 0ms},
      {"two fields", "CDM;77", 200, 0ms},
      {"HTTP error", "CDM;1;2", 500, 0ms},
      {"a device that hangs past the read time-out", "CDM;1;2", 200, 2600ms},
  };
  device.Answer("CDM;300;5");
  TSheetCounter counter(Record(), pump.Loop());
  counter.Initialize(true, device.Address(), "", 100);
  ASSERT_TRUE(WaitReadings(1));
  for (const auto& c : cases) {
    // Each failure case ends with a good answer again, so a failure from one case does not carry
    // into the next.
    device.Answer(c.body, c.status, c.delay);
    readings.clear();
    ASSERT_TRUE(WaitReadings(1)) << c.what;
    EXPECT_EQ(readings[0].counter, -1) << c.what;
    EXPECT_EQ(readings[0].production, 0) << c.what;
    EXPECT_TRUE(readings[0].idle) << c.what;
    // GetCounter keeps the larger of the last good pair, max(300, 5) = 300, through the failed
    // reading.
    EXPECT_EQ(counter.GetCounter(), 300) << c.what;
    device.Answer("CDM;300;5");
    // Polling continues after the failure: the next good reading arrives without any new
    // Initialize.
    ASSERT_TRUE(pump.RunUntil([&] { return readings.back().counter == 300; })) << c.what;
  }
  // Fields that are not numbers read as 0.
  device.Answer("CDM;x;9");
  // With counter x read as 0 and production 9, the larger one is 9.
  ASSERT_TRUE(pump.RunUntil([&] { return readings.back().counter == 0; }));
  EXPECT_EQ(readings.back().production, 9);
  EXPECT_EQ(counter.GetCounter(), 9);
}

TEST_F(SheetCounter, AnUnreachableDeviceAndABadAddressAreErrorsToo) {
  TSheetCounter unreachable(Record(), pump.Loop());
  unreachable.Initialize(true, "127.0.0.1:" + std::to_string(UnusedLoopbackPort()), "", 100);
  // Two readings show that polling goes on after a refused connection.
  ASSERT_TRUE(WaitReadings(2));
  EXPECT_EQ(readings[0].counter, -1);
  // The first counter is turned off before the check, so its readings cannot mix into the next
  // one.
  unreachable.Initialize(false, "", "", 0);
  readings.clear();
  TSheetCounter badAddress(Record(), pump.Loop());
  badAddress.Initialize(true, device.Address() + "/x?", "", 100);
  ASSERT_TRUE(WaitReadings(1));
  EXPECT_EQ(readings[0].counter, -1);
  // The malformed address gives a -1 reading without any request reaching the device.
  EXPECT_TRUE(device.Targets().empty());
}

TEST_F(SheetCounter, OnOffRulesResetAndIntervals) {
  TSheetCounter counter(Record(), pump.Loop());
  counter.ResetCounter();  // off: nothing
  counter.Initialize(true, "  ", "pw", 100);
  EXPECT_FALSE(counter.IsPolling());
  // Polling starts only on a change from off to on. The earlier blank-address call already set
  // "on", so this valid address still starts nothing.
  counter.Initialize(true, device.Address(), "pw", 0);  // no change of state: still nothing
  EXPECT_FALSE(counter.IsPolling());
  pump.RunFor(400ms);
  EXPECT_TRUE(device.Targets().empty());

  counter.Initialize(false, "", "", 0);
  counter.Initialize(true, device.Address(), "pw", 0);  // interval 0 keeps 100 from before
  ASSERT_TRUE(counter.IsPolling());
  ASSERT_TRUE(WaitReadings(2));
  counter.ResetCounter();  // carried out before the next read
  ASSERT_TRUE(pump.RunUntil([&] { return device.Targets().size() >= 5; }));
  auto targets = device.Targets();
  // The reset goes out exactly once, and the very next request is an ordinary counter read.
  auto reset = std::find(targets.begin(), targets.end(), "/counterclear?PW=pw");
  ASSERT_NE(reset, targets.end());
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/counterclear?PW=pw"), 1);
  EXPECT_EQ(*(reset + 1), "/counter?PW=pw");
  counter.Initialize(false, "", "", 0);
  // The first 300 ms lets a request already under way finish; after that, no request may arrive.
  pump.RunFor(300ms);
  auto stoppedAt = device.Targets().size();
  pump.RunFor(400ms);
  EXPECT_EQ(device.Targets().size(), stoppedAt);
}

TEST_F(SheetCounter, ANewCounterPollsEverySecondAndAGivenIntervalIsKept) {
  for (int interval : {0, 1500}) {
    // Each interval gets its own device, so request times from the previous round are not mixed
    // in.
    TDevice own;
    TSheetCounter counter([](std::int32_t, std::int32_t, bool) {}, pump.Loop());
    counter.Initialize(true, own.Address(), "", interval);
    ASSERT_TRUE(pump.RunUntil([&] { return own.Times().size() >= 3; }));
    auto times = own.Times();
    auto expected = interval == 0 ? 1000ms : 1500ms;
    for (std::size_t i = 1; i < times.size(); ++i) {
      // A gap must be at least the interval minus 100 ms, and less than the interval plus 900 ms
      // to allow for scheduling and request time.
      EXPECT_GE(times[i] - times[i - 1], expected - 100ms) << interval;
      EXPECT_LT(times[i] - times[i - 1], expected + 900ms) << interval;
    }
  }
}

TEST_F(SheetCounter, AnIntervalChangeWhilePollingReachesTheTaskAsAMessage) {
  TSheetCounter counter(Record(), pump.Loop());
  counter.Initialize(true, device.Address(), "", 1500);
  ASSERT_TRUE(WaitReadings(1));
  // Changing only the interval while polling is on must take effect without turning polling off
  // and on.
  counter.Initialize(true, device.Address(), "", 100);
  ASSERT_TRUE(WaitReadings(8));
  auto times = device.Times();
  // A last gap under 700 ms shows the 100 ms interval replaced the 1500 ms one.
  EXPECT_LT(times.back() - times[times.size() - 2], 700ms);
}

TEST(SheetCounterAnswer, FieldsAreSplitAtSemicolons) {
  // The first field is ignored, and the second and third give counter and production. Later fields
  // are ignored and empty fields read as 0. Fewer than three fields throw.
  EXPECT_EQ(TParallelWorker::ParseCounterAnswer("a;120;118"),
            std::make_pair(std::int64_t{120}, std::int64_t{118}));
  EXPECT_EQ(TParallelWorker::ParseCounterAnswer(";5;6;7"),
            std::make_pair(std::int64_t{5}, std::int64_t{6}));
  EXPECT_EQ(TParallelWorker::ParseCounterAnswer("a;;"),
            std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_THROW(TParallelWorker::ParseCounterAnswer("a;1"), std::runtime_error);
  EXPECT_THROW(TParallelWorker::ParseCounterAnswer(""), std::runtime_error);
}

}  // namespace
}  // namespace qx::test
