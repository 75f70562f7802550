#include "host/appbar_mouse.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace qx {

TAppBar::TAppBar(GtkWidget* window, TAppBarHooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
  gesture_ = gtk_gesture_drag_new(window_);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture_), GDK_BUTTON_PRIMARY);
  // Before the page: a press in a resize zone and a drag never reach it.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture_), GTK_PHASE_CAPTURE);
  g_signal_connect(gesture_, "drag-begin",
                   G_CALLBACK(+[](GtkGestureDrag*, gdouble x, gdouble y, gpointer self) {
                     static_cast<TAppBar*>(self)->Begin(x, y);
                   }),
                   this);
  g_signal_connect(gesture_, "drag-update",
                   G_CALLBACK(+[](GtkGestureDrag*, gdouble, gdouble, gpointer self) {
                     static_cast<TAppBar*>(self)->Update();
                   }),
                   this);
  g_signal_connect(gesture_, "drag-end",
                   G_CALLBACK(+[](GtkGestureDrag*, gdouble, gdouble, gpointer self) {
                     static_cast<TAppBar*>(self)->End();
                   }),
                   this);
  g_signal_connect(gesture_, "cancel",
                   G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer self) {
                     static_cast<TAppBar*>(self)->End();
                   }),
                   this);
}

TAppBar::~TAppBar() {
  if (dropSource_) g_source_remove(dropSource_);
  if (pressed_) gdk_event_free(pressed_);
  Unblock();
  g_signal_handlers_disconnect_by_data(gesture_, this);
  g_object_unref(gesture_);
}

const GdkEvent* TAppBar::LastEvent() const {
  GdkEventSequence* sequence =
      gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture_));
  return gtk_gesture_get_last_event(gesture_, sequence);
}

GtkWidget* TAppBar::EventWidget() const {
  const GdkEvent* event = LastEvent();
  return event ? gtk_get_event_widget(const_cast<GdkEvent*>(event)) : nullptr;
}

TAppBarEdge TAppBar::ProposedEdge(int x, int y, bool control) const {
  const TRect area = hooks_.displayArea ? hooks_.displayArea() : TRect{};
  return EdgeFromPoint(area, x, y, control);
}

void TAppBar::ClickPage(GdkEvent* press) {
  const GdkEvent* last = LastEvent();
  if (!press || !blocked_ || !last || gdk_event_get_event_type(last) != GDK_BUTTON_RELEASE) return;
  GdkEvent* release = gdk_event_copy(last);
  gtk_widget_event(blocked_, press);
  if (blocked_) gtk_widget_event(blocked_, release);
  gdk_event_free(release);
}

void TAppBar::BlockPage(GtkWidget* widget) {
  if (!widget || widget == window_ || widget == blocked_) return;
  Unblock();
  blocked_ = widget;
  g_object_add_weak_pointer(G_OBJECT(blocked_), reinterpret_cast<gpointer*>(&blocked_));
  // Crossings too: the window moving under the held button makes them, and the page would take
  // them for a drag.
  for (const char* signal : {"motion-notify-event", "enter-notify-event", "leave-notify-event"})
    g_signal_connect(blocked_, signal,
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       return static_cast<TAppBar*>(self)->mode_ != TMode::Idle;
                     }),
                     this);
  // The double and triple presses that come with a second and third press: the page counts
  // the clicks it is given itself.
  g_signal_connect(blocked_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent* event, gpointer self) -> gboolean {
                     return static_cast<TAppBar*>(self)->mode_ != TMode::Idle &&
                            gdk_event_get_event_type(event) != GDK_BUTTON_PRESS;
                   }),
                   this);
}

void TAppBar::Unblock() {
  if (!blocked_) return;
  g_signal_handlers_disconnect_by_data(blocked_, this);
  g_object_remove_weak_pointer(G_OBJECT(blocked_), reinterpret_cast<gpointer*>(&blocked_));
  blocked_ = nullptr;
}

bool TAppBar::PointerNow(int& x, int& y, bool& control) const {
  const GdkEvent* event = LastEvent();
  gdouble rootX = 0, rootY = 0;
  if (!event || !gdk_event_get_root_coords(event, &rootX, &rootY)) return false;
  GdkModifierType state{};
  gdk_event_get_state(event, &state);
  // Root coordinates: the window moves under the pointer, its own coordinates would drift.
  x = static_cast<int>(std::lround(rootX));
  y = static_cast<int>(std::lround(rootY));
  control = (state & GDK_CONTROL_MASK) != 0;
  return true;
}

void TAppBar::Begin(double x, double y) {
  mode_ = TMode::Idle;
  if (!dragByMouse_ || !hooks_.edge) return;
  bool control = false;
  if (!PointerNow(move_.startX, move_.startY, control)) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  const int localX = static_cast<int>(std::floor(x));
  const int localY = static_cast<int>(std::floor(y));
  move_.startRect = {move_.startX - localX, move_.startY - localY, width, height};
  zone_ = AppBarHitTest(hooks_.edge(), width, height, localX, localY);
  // The press is the bar's from the start. In the caption it becomes a move once the pointer
  // has gone past the drag threshold; released before, it was a click and goes to the page
  // after all (press and release together). So the page never sees a press that ends in a
  // move: it would take the move for a selection or a drag and drop of its own, or click.
  gtk_gesture_set_state(gesture_, GTK_EVENT_SEQUENCE_CLAIMED);
  if (zone_ == THitZone::Caption) {
    mode_ = TMode::Pending;
    BlockPage(EventWidget());
    if (pressed_) gdk_event_free(pressed_);
    const GdkEvent* press = LastEvent();
    pressed_ = press ? gdk_event_copy(press) : nullptr;
    return;
  }
  mode_ = TMode::Resizing;
}

void TAppBar::Update() {
  int x = 0, y = 0;
  bool control = false;
  if (mode_ == TMode::Idle || !PointerNow(x, y, control)) return;
  if (mode_ == TMode::Pending) {
    int threshold = 8;
    g_object_get(gtk_widget_get_settings(window_), "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::abs(x - move_.startX) <= threshold && std::abs(y - move_.startY) <= threshold) return;
    mode_ = TMode::Moving;
  }
  if (mode_ == TMode::Resizing) {
    const TRect rect = ResizedRect(zone_, move_.startRect, x - move_.startX, y - move_.startY);
    if (hooks_.resizing) hooks_.resizing(rect);
    return;
  }
  move_.x = x;
  move_.y = y;
  move_.proposal = ProposedEdge(x, y, control);
  if (hooks_.moving) hooks_.moving(move_);
}

void TAppBar::End() {
  const TMode mode = std::exchange(mode_, TMode::Idle);
  GdkEvent* press = std::exchange(pressed_, nullptr);
  if (mode == TMode::Pending) ClickPage(press);
  if (press) gdk_event_free(press);
  if (mode == TMode::Resizing) {
    int x = 0, y = 0;
    bool control = false;
    droppedRect_ = move_.startRect;
    if (PointerNow(x, y, control))
      droppedRect_ = ResizedRect(zone_, move_.startRect, x - move_.startX, y - move_.startY);
  } else if (mode == TMode::Moving) {
    bool control = false;
    if (PointerNow(move_.x, move_.y, control))
      move_.proposal = ProposedEdge(move_.x, move_.y, control);
  } else {
    return;
  }
  // The drop may unmap the window (a dock window becoming a floating one): that waits until
  // the gesture is through with the release.
  dropped_ = mode;
  if (!dropSource_) dropSource_ = g_idle_add(&OnDrop, this);
}

int TAppBar::OnDrop(void* data) {
  auto* self = static_cast<TAppBar*>(data);
  self->dropSource_ = 0;
  const TMode dropped = std::exchange(self->dropped_, TMode::Idle);
  if (dropped == TMode::Resizing && self->hooks_.resized) self->hooks_.resized(self->droppedRect_);
  if (dropped == TMode::Moving && self->hooks_.moved) self->hooks_.moved(self->move_);
  return G_SOURCE_REMOVE;
}

}  // namespace qx
