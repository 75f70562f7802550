// Main-thread work one piece at a time: what arrives inside a running piece's nested loop waits,
// runs in arrival order from the main loop (not inside the running piece's frame), a throwing
// piece ends only itself, and a drain posted for a queue that is gone does nothing.
#include "runtime/serial_work.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "main_loop_pump.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

TEST(SerialWork, WorkArrivingInsideARunningPieceWaitsAndRunsAfterItFromTheLoop) {
  TMainLoopPump pump;
  TSerialWork work(pump.Loop());
  std::vector<std::string> trace;
  int depth = 0;
  auto piece = [&](const std::string& name, std::function<void()> inside = {}) {
    return [&, name, inside = std::move(inside)] {
      trace.push_back("begin " + name + " at depth " + std::to_string(depth));
      struct TDeeper {
        int& depth;
        explicit TDeeper(int& d) : depth(++d) {}
        ~TDeeper() { --depth; }
      } deeper(depth);
      if (inside) inside();
      trace.push_back("end " + name);
    };
  };
  work.Run(piece("first", [&] {
    // As a modal box would: more work arrives and the loop runs.
    work.Run(piece("second"));
    work.Run(piece("third", [] { throw std::runtime_error("fails"); }));
    work.Run(piece("fourth"));
    EXPECT_TRUE(work.Busy());
    pump.RunFor(50ms);
  }));
  EXPECT_EQ(trace, (std::vector<std::string>{"begin first at depth 0", "end first"}))
      << "nothing ran inside the first piece, nor in the frame that ended it";
  ASSERT_TRUE(pump.RunUntil([&] { return trace.size() == 7; }));
  EXPECT_EQ(trace,
            (std::vector<std::string>{
                "begin first at depth 0", "end first", "begin second at depth 0", "end second",
                "begin third at depth 0", "begin fourth at depth 0", "end fourth"}));
  EXPECT_FALSE(work.Busy());

  // Idle again: the next piece runs at once.
  work.Run(piece("fifth"));
  EXPECT_EQ(trace.back(), "end fifth");
}

TEST(SerialWork, WaitingWorkIsDroppedWithTheQueueOrByClear) {
  TMainLoopPump pump;
  std::vector<std::string> trace;
  {
    TSerialWork gone(pump.Loop());
    gone.Run([&] { gone.Run([&] { trace.push_back("after the queue went"); }); });
  }
  TSerialWork cleared(pump.Loop());
  cleared.Run([&] {
    cleared.Run([&] { trace.push_back("cleared"); });
    cleared.Clear();
  });
  cleared.Run([&] { trace.push_back("later"); });
  pump.RunFor(50ms);
  EXPECT_EQ(trace, std::vector<std::string>{"later"});
}

}  // namespace
}  // namespace qx::test
