#pragma once
// The main thread's event loop as the tasks and the command senders see it: hand a closure to the
// main thread from any thread (run there in the order posted), and main-thread timers. All
// application state lives on the main thread; background threads reach it only through Post.

#include <chrono>
#include <functional>
#include <memory>

typedef struct _GMainContext GMainContext;

namespace qx {

// A repeating timer on the main thread, stopped at creation. Start, Stop and the destructor are
// called on the main thread; the tick runs there.
class IMainTimer {
 public:
  virtual ~IMainTimer() = default;
  virtual void Start() = 0;  // (re)starts: the next tick comes one interval from now
  virtual void Stop() = 0;
  virtual bool Enabled() const = 0;
  virtual std::chrono::milliseconds Interval() const = 0;
};

class IMainLoop {
 public:
  virtual ~IMainLoop() = default;
  // Any thread: runs `work` on the main thread after everything posted before it, and lets it go
  // (with what it captured) before the next piece runs. Dropped once shutdown has started.
  virtual void Post(std::function<void()> work) = 0;
  // Main thread: a new timer calling `tick` every `interval` while enabled.
  virtual std::unique_ptr<IMainTimer> NewTimer(std::chrono::milliseconds interval,
                                               std::function<void()> tick) = 0;
  // From now on nothing posted is run, also what waits already.
  virtual void Shutdown() = 0;
};

// The loop over a GLib main context (the default context when `context` is null). The object
// must outlive its timers; posts from threads that outlive it are dropped safely.
std::shared_ptr<IMainLoop> NewGlibMainLoop(GMainContext* context = nullptr);

}  // namespace qx
