// TChromiumHostForm's secondary window: a window of its own over the main one with a second page.
#include "host/desktop_window.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>

namespace qx {

namespace {

// Opening is debounced by 150 ms; closing is deferred by 50 ms so that it runs outside the
// delete-event signal.
constexpr guint kOpenSecondaryMs = 150;
constexpr guint kCloseSecondaryMs = 50;
// Used when the requested width or height is zero or negative.
constexpr int kSecondaryWidth = 1200;
constexpr int kSecondaryHeight = 750;

// The call handler is cleared first so the page can no longer reach the form. destroy plus unref
// releases the reference the form took with g_object_ref_sink.
void FreeSecondary(GtkWidget* window, std::shared_ptr<TChrome>& chrome) {
  if (chrome) chrome->SetCallHandler(nullptr);
  if (window) {
    gtk_widget_destroy(window);
    g_object_unref(window);
  }
  chrome.reset();
}

}  // namespace

// Pending timers and the reap source are removed so none of them fires on a freed form. The
// current secondary and every retired one are then freed.
void TChromiumHostForm::FreeSecondaries() {
  if (openSecondaryTimer_) g_source_remove(openSecondaryTimer_);
  if (closeSecondaryTimer_) g_source_remove(closeSecondaryTimer_);
  if (reapSecondariesSource_) g_source_remove(reapSecondariesSource_);
  DestroySecondary();
  for (TRetiredSecondary& retired : std::exchange(retiredSecondaries_, {}))
    FreeSecondary(retired.window, retired.chrome);
}

// Disconnects the delete-event handler connected with `this`. If a call from this page is still on
// the stack, the window is hidden and parked with its counter until OnReapSecondaries frees it.
// Either way the form's fields are cleared, so the old page's handler fails its identity check.
void TChromiumHostForm::DestroySecondary() {
  if (secondaryWindow_) g_signal_handlers_disconnect_by_data(secondaryWindow_, this);
  if (secondaryCallsRunning_ && *secondaryCallsRunning_ > 0) {
    // Freeing the page now would pull it from under its running call.
    if (secondaryWindow_) gtk_widget_hide(secondaryWindow_);
    retiredSecondaries_.push_back({std::exchange(secondaryWindow_, nullptr),
                                   std::move(secondaryChrome_), secondaryCallsRunning_});
  } else {
    FreeSecondary(std::exchange(secondaryWindow_, nullptr), secondaryChrome_);
  }
  secondaryChrome_.reset();
  secondaryCallsRunning_.reset();
  secondaryRoute_.clear();
}

// Clears its source id first so that a later leave can schedule a new reap. Only retired entries
// whose running-call count has fallen to 0 are freed and erased; the rest wait.
int TChromiumHostForm::OnReapSecondaries(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->reapSecondariesSource_ = 0;
  std::erase_if(self->retiredSecondaries_, [](TRetiredSecondary& retired) {
    if (*retired.callsRunning > 0) return false;
    FreeSecondary(retired.window, retired.chrome);
    return true;
  });
  return G_SOURCE_REMOVE;
}

void TChromiumHostForm::OpenSecondaryWindow(const std::string& route, int width, int height) {
  DestroySecondary();
  secondaryChrome_ = std::make_shared<TChrome>(NewGlibMainLoop());
  // A fresh counter for each opened page. It counts handler calls in progress, nested ones
  // included, and also marks which page is current.
  auto running = std::make_shared<int>(0);
  secondaryCallsRunning_ = running;
  secondaryChrome_->SetCallHandler(
      [this, running](const std::string& name, const std::string& p1, const std::string& p2) {
        // A retired window's page has nothing more to say.
        if (running != secondaryCallsRunning_ || !secondaryHandler_) return;
        // The handler may itself retire this page, for example through DestroySecondary. Freeing
        // therefore waits for an idle callback after the outermost call has returned.
        auto leave = [&] {
          // Freed from the main loop, once the page's bridge has left this call.
          if (--*running == 0 && !retiredSecondaries_.empty() && !reapSecondariesSource_)
            reapSecondariesSource_ = g_idle_add(&OnReapSecondaries, this);
        };
        // The counter rises before the call and falls on both the normal path and the exception
        // path. Without the catch, a throwing handler would keep a retired page alive forever.
        ++*running;
        try {
          secondaryHandler_(name, p1, p2);
        } catch (...) {
          leave();
          throw;
        }
        leave();
      });
  secondaryWindow_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Sinks the floating reference so the form owns one; FreeSecondary drops it.
  g_object_ref_sink(secondaryWindow_);
  gtk_window_set_title(GTK_WINDOW(secondaryWindow_), "QXCockpit");
  gtk_window_set_transient_for(GTK_WINDOW(secondaryWindow_), GTK_WINDOW(window_));
  gtk_window_set_default_size(GTK_WINDOW(secondaryWindow_), width > 0 ? width : kSecondaryWidth,
                              height > 0 ? height : kSecondaryHeight);
  // Closed by the operator: freed later, outside the signal.
  g_signal_connect_swapped(secondaryWindow_, "delete-event", G_CALLBACK(+[](gpointer data) {
                             // Returning TRUE stops GTK from destroying the window inside the
                             // signal; DestroySecondary runs 50 ms later.
                             static_cast<TChromiumHostForm*>(data)->CloseSecondaryWindow();
                             return TRUE;
                           }),
                           this);
  secondaryChrome_->Render(secondaryWindow_);
  // The route becomes a hash route, e.g. route "qxcockpit/jobs" gives pageURL_ +
  // "#/qxcockpit/jobs".
  secondaryChrome_->OpenURL(pageURL_ + "#/" + route);
  secondaryRoute_ = route;
  ++secondaryOpenCount_;
  gtk_widget_show_all(secondaryWindow_);
}

int TChromiumHostForm::OnOpenSecondaryTimer(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->openSecondaryTimer_ = 0;
  const std::string route = std::exchange(self->secondaryToOpen_, {});
  if (!route.empty()) self->OpenSecondaryWindow(route, kSecondaryWidth, kSecondaryHeight);
  return G_SOURCE_REMOVE;
}

int TChromiumHostForm::OnCloseSecondaryTimer(void* data) {
  auto* self = static_cast<TChromiumHostForm*>(data);
  self->closeSecondaryTimer_ = 0;
  self->DestroySecondary();
  return G_SOURCE_REMOVE;
}

void TChromiumHostForm::CommitToSecondary(const std::string& commitName, const JsonValue& payload) {
  // Commits and dispatches are dropped when no secondary page is open.
  if (secondaryChrome_) secondaryChrome_->CommitState(commitName, payload);
}

void TChromiumHostForm::DispatchToSecondary(const std::string& actionName, JsonValue& payload) {
  if (secondaryChrome_) secondaryChrome_->DispatchAction(actionName, payload);
}

// Each call restarts the timer, so only the last route asked for within 150 ms opens. A route that
// is empty when the timer fires opens nothing.
void TChromiumHostForm::SetSecondaryWindowToOpen(const std::string& route) {
  secondaryToOpen_ = route;
  if (openSecondaryTimer_) g_source_remove(openSecondaryTimer_);
  openSecondaryTimer_ = g_timeout_add(kOpenSecondaryMs, &OnOpenSecondaryTimer, this);
}

void TChromiumHostForm::CloseSecondaryWindow() {
  if (closeSecondaryTimer_) g_source_remove(closeSecondaryTimer_);
  // Repeated closes within 50 ms restart the timer and lead to a single DestroySecondary.
  closeSecondaryTimer_ = g_timeout_add(kCloseSecondaryMs, &OnCloseSecondaryTimer, this);
}

}  // namespace qx
