// The main loop over GLib. Posted work goes into one queue drained by one idle source at a time,
// so work runs in exactly the order posted, whatever GLib does with sources of equal priority.
#include "runtime/main_loop.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "runtime/debug_output.h"

namespace qx {
namespace {

struct TPostQueue {
  explicit TPostQueue(GMainContext* c) : context(g_main_context_ref(c)) {}
  ~TPostQueue() { g_main_context_unref(context); }
  TPostQueue(const TPostQueue&) = delete;
  TPostQueue& operator=(const TPostQueue&) = delete;

  GMainContext* context;
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  bool scheduled = false;
  bool shutdown = false;
};

// What an idle source carries: the queue, kept alive while the source exists. The pointer is
// published with release and read with acquire, so the hand-over does not depend on GLib's
// internal locking (which thread checkers cannot see).
struct TQueueRef {
  explicit TQueueRef(std::shared_ptr<TPostQueue> q) : keep(std::move(q)) {
    queue.store(keep.get(), std::memory_order_release);
  }
  std::shared_ptr<TPostQueue> keep;
  std::atomic<TPostQueue*> queue{nullptr};
};

// Runs the posted work one piece at a time, taking each from the front of the shared queue. A
// piece may run a nested main loop (a modal box, a page call waiting): work posted meanwhile is
// drained there by a source of its own, and the pieces that were waiting already come first, so
// posted work never overtakes work posted before it.
gboolean DrainQueue(gpointer data) {
  auto& queue = *static_cast<TQueueRef*>(data)->queue.load(std::memory_order_acquire);
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(queue.mutex);
      // This source is not dispatched again while it runs: a Post schedules another one.
      queue.scheduled = false;
      if (queue.shutdown || queue.work.empty()) break;
      work = std::move(queue.work.front());
      queue.work.pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      DebugOutput(std::string("Unhandled error on the main thread: ") + e.what());
    }
    // What the work holds goes now: a scan's pending claim it kept is let go before the next
    // work runs (a later scan must find it let go).
    work = nullptr;
  }
  return G_SOURCE_REMOVE;
}

void FreeQueueRef(gpointer data) {
  auto* ref = static_cast<TQueueRef*>(data);
  ref->queue.load(std::memory_order_acquire);
  delete ref;
}

class TGlibTimer final : public IMainTimer {
 public:
  TGlibTimer(GMainContext* context, std::chrono::milliseconds interval, std::function<void()> tick)
      : context_(context), interval_(interval), tick_(std::move(tick)) {}
  ~TGlibTimer() override { Stop(); }
  TGlibTimer(const TGlibTimer&) = delete;
  TGlibTimer& operator=(const TGlibTimer&) = delete;

  void Start() override {
    Stop();
    source_ = g_timeout_source_new(static_cast<guint>(interval_.count()));
    g_source_set_callback(source_, &TGlibTimer::OnTick, this, nullptr);
    g_source_attach(source_, context_);
  }
  void Stop() override {
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  bool Enabled() const override { return source_ != nullptr; }
  std::chrono::milliseconds Interval() const override { return interval_; }

 private:
  static gboolean OnTick(gpointer data) {
    // A copy: the tick may stop or even destroy this timer.
    auto tick = static_cast<TGlibTimer*>(data)->tick_;
    try {
      tick();
    } catch (const std::exception& e) {
      DebugOutput(std::string("Unhandled error in a timer: ") + e.what());
    }
    return G_SOURCE_CONTINUE;
  }

  GMainContext* context_;
  std::chrono::milliseconds interval_;
  std::function<void()> tick_;
  GSource* source_ = nullptr;
};

class TGlibMainLoop final : public IMainLoop {
 public:
  explicit TGlibMainLoop(GMainContext* context)
      : queue_(std::make_shared<TPostQueue>(context ? context : g_main_context_default())) {}
  ~TGlibMainLoop() override { Shutdown(); }
  TGlibMainLoop(const TGlibMainLoop&) = delete;
  TGlibMainLoop& operator=(const TGlibMainLoop&) = delete;

  void Post(std::function<void()> work) override {
    std::lock_guard lock(queue_->mutex);
    if (queue_->shutdown) return;
    queue_->work.push_back(std::move(work));
    if (queue_->scheduled) return;
    queue_->scheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, DrainQueue, new TQueueRef(queue_), FreeQueueRef);
    g_source_attach(source, queue_->context);
    g_source_unref(source);
  }

  std::unique_ptr<IMainTimer> NewTimer(std::chrono::milliseconds interval,
                                       std::function<void()> tick) override {
    return std::make_unique<TGlibTimer>(queue_->context, interval, std::move(tick));
  }

  void Shutdown() override {
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(queue_->mutex);
    queue_->shutdown = true;
    dropped.swap(queue_->work);
  }

 private:
  std::shared_ptr<TPostQueue> queue_;
};

}  // namespace

std::shared_ptr<IMainLoop> NewGlibMainLoop(GMainContext* context) {
  return std::make_shared<TGlibMainLoop>(context);
}

}  // namespace qx
