#pragma once
// TAppBar moves and resizes the cockpit bar with the mouse. The primary button over the bar
// either starts a resize at once (in a resize zone, AppBarHitTest) or, once the pointer has moved
// past the drag threshold, a move: the whole client area acts as a caption, so a plain click still
// reaches the page. While moving, EdgeFromPoint proposes the edge under the pointer (Control
// held: floating). The events are taken in the capture phase, before the page sees them, and
// the window is moved by the bar itself (a dock window cannot be moved by the window manager).

#include <functional>

#include "host/appbar_geometry.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkGesture GtkGesture;
typedef union _GdkEvent GdkEvent;

namespace qx {

// One step of a move: the proposed edge, the pointer on the desktop, the window's rectangle and
// the pointer when the move started.
struct TBarMove {
  TAppBarEdge proposal = TAppBarEdge::Float;
  int x = 0;
  int y = 0;
  TRect startRect;
  int startX = 0;
  int startY = 0;
};

struct TAppBarHooks {
  std::function<TAppBarEdge()> edge;   // where the bar is now
  std::function<TRect()> displayArea;  // the display the bar is on
  std::function<void(const TBarMove&)> moving;
  std::function<void(const TBarMove&)> moved;  // the button was released
  std::function<void(const TRect&)> resizing;  // the window's new rectangle
  std::function<void(const TRect&)> resized;
};

class TAppBar {
 public:
  // Watches the toplevel `window` (which must outlive this object).
  TAppBar(GtkWidget* window, TAppBarHooks hooks);
  ~TAppBar();
  TAppBar(const TAppBar&) = delete;
  TAppBar& operator=(const TAppBar&) = delete;

  // Dragging with the mouse on or off (on at the start).
  void SetDragByMouse(bool on) { dragByMouse_ = on; }
  // A move or resize is under way (until its drop has been handled).
  bool Busy() const {
    return (mode_ != TMode::Idle && mode_ != TMode::Pending) || dropped_ != TMode::Idle;
  }

 private:
  enum class TMode { Idle, Pending, Moving, Resizing };

  void Begin(double x, double y);
  void Update();
  void End();
  bool PointerNow(int& x, int& y, bool& control) const;
  static int OnDrop(void* data);
  GtkWidget* EventWidget() const;
  // The gesture's latest event (press, motion or release), or null.
  const GdkEvent* LastEvent() const;
  // The edge a drop at (x, y) proposes on the bar's display.
  TAppBarEdge ProposedEdge(int x, int y, bool control) const;
  // Keeps the pointer's motion and crossings (and double presses) from the page's widget while
  // the bar has the button.
  void BlockPage(GtkWidget* widget);
  // The press and the release of a click, handed to the page afterwards.
  void ClickPage(GdkEvent* press);
  void Unblock();

  GtkWidget* window_;
  GtkGesture* gesture_ = nullptr;
  TAppBarHooks hooks_;
  bool dragByMouse_ = true;
  TMode mode_ = TMode::Idle;
  THitZone zone_ = THitZone::Caption;
  TBarMove move_;
  TMode dropped_ = TMode::Idle;  // waiting for OnDrop
  TRect droppedRect_;
  unsigned dropSource_ = 0;
  GtkWidget* blocked_ = nullptr;  // the page's widget (weak)
  GdkEvent* pressed_ = nullptr;   // a press in the caption, until it is a click or a move
};

}  // namespace qx
