#pragma once
// The test's main thread as the cockpit's main loop: a GLib context of its own, iterated until a
// condition holds or a generous deadline passes.

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "runtime/main_loop.h"

namespace qx::test {

class TMainLoopPump {
 public:
  TMainLoopPump() : context_(g_main_context_new()), loop_(NewGlibMainLoop(context_)) {}
  ~TMainLoopPump() {
    loop_->Shutdown();
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_unref(context_);
  }
  TMainLoopPump(const TMainLoopPump&) = delete;
  TMainLoopPump& operator=(const TMainLoopPump&) = delete;

  const std::shared_ptr<IMainLoop>& Loop() const { return loop_; }

  // Runs the loop until `done` holds (true) or `limit` has passed (false).
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(context_, FALSE))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs the loop for a while, whatever happens.
  void RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
  }

 private:
  GMainContext* context_;
  std::shared_ptr<IMainLoop> loop_;
};

}  // namespace qx::test
