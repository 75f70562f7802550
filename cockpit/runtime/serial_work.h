#pragma once
// Work on the main thread that runs one piece at a time, in arrival order.
//
// A piece that arrives while another runs (through the nested main loop of a modal box, a
// picker, a page call waiting for the page) waits. The waiting pieces run afterwards from the
// main loop itself, never inside the frame of the piece that was running: that piece may be the
// handler of a task or a bridge that the waiting work replaces. The page bridges hand their page
// calls through one of these; the application runs its page calls, scan reports, commands and
// handler restarts through another, so that none of them runs inside another.

#include <deque>
#include <functional>
#include <memory>

#include "runtime/main_loop.h"

namespace qx {

class TSerialWork {
 public:
  explicit TSerialWork(std::shared_ptr<IMainLoop> loop);
  TSerialWork(const TSerialWork&) = delete;
  TSerialWork& operator=(const TSerialWork&) = delete;

  // Main thread: runs `work` now when nothing runs and nothing waits, otherwise queues it. A
  // piece that throws ends only itself: every piece reports its own failures.
  void Run(std::function<void()> work);
  // True while a piece runs.
  bool Busy() const { return running_; }
  // Drops what waits (not the running piece).
  void Clear() { waiting_.clear(); }

 private:
  void ScheduleDrain();
  void Drain();

  std::shared_ptr<IMainLoop> loop_;
  bool running_ = false;
  bool drainPosted_ = false;
  std::deque<std::function<void()>> waiting_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);  // a posted drain checks it
};

}  // namespace qx
