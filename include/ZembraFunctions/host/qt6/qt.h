// A Qt 6 backend: the message loop on Qt's event loop, and ControlWidget, a QWidget that
// shows a control in any layout.
//
// Implemented features (the same list opens every backend's header):
//  [x] Loop: Run (nesting; Quit ends the innermost) and Iterate on Qt's event loop, or
//      QApplication::exec; a handler's exception comes out of Run or Iterate, never
//      through Qt.
//  [x] Timers: QTimers, never raised inside another handler.
//  [x] Invalidate: one frame later from the loop's pass, none inside the call.
//  [x] Paint: cleared to BackColor, then painted straight into the backing store of a
//      native window of the widget's own, from the loop's pass.
//  [x] Clicks: a press and release of one button inside the widget, left, middle, right
//      and the two side buttons; a drag out of it is no click.
//  [x] Band menu: a right click raises the ContextMenu's Popup, then shows it as a QMenu of
//      checkable actions with the marks Popup left; a pick raises the item's Click from the
//      loop's pass.
//  [x] Size: the widget's size becomes Width and Height; SizeChanged comes from the loop's
//      pass before the first frame at the new size.
//  [x] Device scale: logical sizes, drawing at the screen's device pixel ratio.
//  [x] Hidden or minimised: nothing is painted until the widget shows again.
//  [x] Lifetime: any handler may dispose or destroy the control, delete the widget (its
//      own handle) or its window (the rule in message_loop.h).
//  [x] grab() and render() give the frame the screen shows.
//  [x] Toolkit face: VisualizationWidget (visualization_widget.h), a Q_OBJECT with
//      properties and signals, in Qt Designer through the plugin; VisualizationItem
//      (visualization_item.h) for Qt Quick.
//  [ ] A 16-bit screen's pixels are not painted in place: frames go through an image.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <QWidget>

#include <memory>

#include <ZembraFunctions/export.h>

#include <ZembraFunctions/host/event.h>
#include <ZembraFunctions/host/message_loop.h>

class QMenu;

namespace ZembraFunctions::host::qt {

class ControlWidget;
namespace detail {
class ControlView;
}

/// Runs timers (on QTimer), repaints and menus on Qt's event loop, in the thread of the
/// QApplication; everything here belongs to that thread.
///
/// No control event is raised from inside a Qt event handler: the widget notes what
/// happened (a click, a pick, a new size, a frame due) and the loop raises the events from
/// a zero-time QTimer right after. So any handler may dispose or destroy the control,
/// destroy the widget or its window, or stop or destroy a timer, including its own; only
/// the loop itself must outlive every handler it runs.
///
/// Handlers' exceptions must not unwind through Qt: the loop catches the first one and
/// quits, then rethrows it from Run or Iterate. Under QApplication::exec rather than Run,
/// exec returns 1 and the next Run or Iterate throws.
class ZF_EXPORT MessageLoop final : public host::MessageLoop {
 public:
  /// Needs a QApplication on this thread; throws std::runtime_error otherwise, and
  /// std::logic_error when another loop exists.
  MessageLoop();
  /// Stops every timer it runs and detaches every ControlWidget from its control.
  ~MessageLoop() override;

  /// Runs Qt's event loop until Quit, or until a handler threw, which is then rethrown.
  /// Outside any event loop that is QApplication::exec, which also ends when the last
  /// window closes (QGuiApplication::quitOnLastWindowClosed); inside one, a nested loop.
  void Run();
  /// Ends the innermost Run.
  void Quit();
  /// Processes the events that are there (waiting for one first if may_block); returns
  /// whether something was dispatched.
  bool Iterate(bool may_block);

 private:
  friend class ControlWidget;
  friend class detail::ControlView;
  struct State;

  void Invalidate(UserControl& control) override;
  void Forget(UserControl& control) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;

  /// Has the widget's pending work (events, then its frame) done by the next pass.
  void Schedule(ControlWidget& widget);

  std::unique_ptr<State> d_;
};

/// Shows a control. The widget's size becomes the control's Width and Height, in logical
/// pixels; frames are drawn at the screen's device pixel ratio. The widget holds a native
/// window of its own (a QWindow in a window container) with a QBackingStore: each frame is
/// cleared to BackColor and painted by Paint with a Cairo Graphics straight onto the
/// backing store's pixels (Cairo's ARGB32 is QImage's RGB32 and premultiplied ARGB32), so
/// at a ratio of 1 the drawing's fast paths apply and the frame goes to the display server
/// uncopied. Pixels Cairo cannot paint in place (a 16-bit screen) get the frame through an
/// ARGB32 image of the widget's, which QPainter converts.
/// A press and release of one button inside the widget raises MouseClick; a right click
/// then raises the ContextMenu's Popup and shows it as a QMenu of checkable actions, and
/// picking one raises that item's Click.
/// While the widget is hidden, or its window minimised or not exposed, Invalidate costs
/// nothing and no frame is painted; the frame is painted when it shows again.
/// QWidget::grab() and render() give the last frame painted (the one the screen shows), or
/// the back colour before the first; on screen the widget's own paint does nothing, as its
/// window covers it.
///
/// Lifetime: a plain QWidget, owned by its parent or whoever made it, that may be destroyed
/// at any time, also by a handler of its control's events; the control is then left alone.
/// The control may be disposed or destroyed first, or the loop may go first: the widget
/// then stays, blank and deaf, and Control() is null.
class ZF_EXPORT ControlWidget : public QWidget {
 public:
  /// Needs a qt::MessageLoop as the current loop; throws std::logic_error otherwise, for a
  /// disposed control, or when the control already has a widget.
  explicit ControlWidget(UserControl& control, QWidget* parent = nullptr);
  ~ControlWidget() override;
  ControlWidget(const ControlWidget&) = delete;
  ControlWidget& operator=(const ControlWidget&) = delete;

  /// The control shown, or null once it was disposed or destroyed or the loop went.
  UserControl* Control() const;
  /// The menu a right click popped up, while it is showing; null otherwise.
  QMenu* OpenMenu() const;

  /// The control's size when the widget was made.
  QSize sizeHint() const override;

  /// Raised when the widget's size changed the control's, after Width and Height followed
  /// and before the next frame is painted.
  Event<ControlWidget, UserControl&> SizeChanged;

 protected:
  /// Follows the new size with the control's Width and Height, then raises SizeChanged.
  void resizeEvent(QResizeEvent* event) override;
  /// Notes the button pressed inside the widget.
  void mousePressEvent(QMouseEvent* event) override;
  /// A release of a button pressed inside, and inside the widget, is a click.
  void mouseReleaseEvent(QMouseEvent* event) override;
  /// Paints the last frame where render() or grab() asks for it.
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class MessageLoop;
  struct State;
  struct Job;
  class Surface;

  bool Showing() const;
  void Exposed();
  void Blank();
  void Invalidated();
  void Schedule();
  /// Lets go of the control; blank: show the widget's background in its place.
  void Detach(bool blank = true);
  void RunPending();
  void Deliver(const Job& job);
  void PopUp(ContextMenu& source, QPoint where);
  void Render();
  template <typename F>
  bool Guarded(F&& f);
  template <typename F, typename... Watches>
  bool RaiseFor(const UserControl& control, F&& raise, const Watches&... watches);

  std::unique_ptr<State> d_;
};

}  // namespace ZembraFunctions::host::qt

#include <ZembraFunctions/pop_macros.h>
