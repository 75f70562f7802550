// Work posted to the main loop runs in the order it was posted, also when a piece runs a nested
// loop (as a modal box or a page call waiting for the page does) and more work is posted from
// another thread meanwhile: work that waited before it is not overtaken.
#include "runtime/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "main_loop_pump.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

TEST(MainLoop, PostedWorkKeepsItsOrderAcrossANestedLoop) {
  TMainLoopPump pump;
  std::vector<std::string> trace;
  std::atomic<bool> firstRuns{false};
  std::thread other;
  pump.Loop()->Post([&] {
    trace.push_back("first");
    firstRuns = true;
    pump.RunUntil([&] { return trace.size() == 3; }, 2s);  // a nested loop
  });
  pump.Loop()->Post([&] { trace.push_back("second"); });  // waits in the queue already
  other = std::thread([&] {
    while (!firstRuns)
      std::this_thread::sleep_for(1ms);
    pump.Loop()->Post([&] { trace.push_back("third"); });
  });
  ASSERT_TRUE(pump.RunUntil([&] { return trace.size() == 3; }));
  other.join();
  EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(MainLoop, WorkPostedFromManyThreadsRunsOncePerPost) {
  TMainLoopPump pump;
  std::vector<int> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i)
        pump.Loop()->Post([&seen, t, i] { seen.push_back(t * 1000 + i); });
    });
  for (std::thread& thread : threads)
    thread.join();
  ASSERT_TRUE(pump.RunUntil([&] { return seen.size() == 1000; }));
  pump.RunFor(20ms);
  EXPECT_EQ(seen.size(), 1000U);
  // Each thread's work in the order it posted it.
  for (int t = 0; t < 4; ++t) {
    int last = -1;
    for (int value : seen)
      if (value / 1000 == t) {
        EXPECT_GT(value % 1000, last);
        last = value % 1000;
      }
  }
}

}  // namespace
}  // namespace qx::test
