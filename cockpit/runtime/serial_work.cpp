#include "runtime/serial_work.h"

namespace qx {

namespace {
void RunOne(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    // Every piece reports its own failures; nothing may end the queue.
  }
}
}  // namespace

TSerialWork::TSerialWork(std::shared_ptr<IMainLoop> loop) : loop_(std::move(loop)) {}

void TSerialWork::Run(std::function<void()> work) {
  if (running_ || !waiting_.empty()) {
    waiting_.push_back(std::move(work));
    ScheduleDrain();
    return;
  }
  running_ = true;
  RunOne(work);
  running_ = false;
  if (!waiting_.empty()) ScheduleDrain();
}

void TSerialWork::ScheduleDrain() {
  // While a piece runs, its end schedules the drain.
  if (drainPosted_ || running_) return;
  drainPosted_ = true;
  std::weak_ptr<int> alive = lifetime_;
  loop_->Post([this, alive] {
    if (!alive.lock()) return;
    drainPosted_ = false;
    Drain();
  });
}

void TSerialWork::Drain() {
  while (!waiting_.empty() && !running_) {
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = true;
    RunOne(next);
    running_ = false;
  }
}

}  // namespace qx
