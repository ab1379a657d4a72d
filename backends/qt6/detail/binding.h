// What the Qt loop keeps of its timers and widgets, and how a ControlWidget ties its control
// to the widget.
#pragma once

#include <QEventLoop>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <exception>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/qt6/qt.h>

#include "common/bindings.h"
#include "common/raise.h"
#include "control_view.h"
#include "frame.h"
#include "presenter.h"

namespace ZembraFunctions::host::qt {

struct MessageLoop::State {
  // A QTimer serving one Timer at a time. Stopped ones are kept for the next start rather
  // than deleted, since a Tick handler may stop or destroy the Timer being served.
  struct TimerSlot {
    QTimer qtimer;
    Timer* timer = nullptr;
  };

  // Keeps the error and ends the innermost Run, or QApplication::exec.
  void Fail(std::exception_ptr error) noexcept;
  void Quit();

  // What shows each control: a ControlWidget's state, or another view (the Qt Quick item).
  backend::Bindings<detail::Shown> widgets;
  std::unordered_map<const Timer*, TimerSlot*> running;
  std::vector<std::unique_ptr<TimerSlot>> all_slots;
  std::vector<TimerSlot*> spare;

  QTimer pass;
  std::vector<QPointer<ControlWidget>> due;  // in the order scheduled
  std::vector<QEventLoop*> runs;             // innermost last; null: QCoreApplication::exec
  backend::PendingError error;
};

// Something the user did, waiting for the pass to raise it.
struct ControlWidget::Job {
  enum class Kind { Click, Pick };
  Kind kind = Kind::Click;
  MouseButtons button = MouseButtons::None;
  int x = 0, y = 0;
  QPoint global;                      // where a right click opens the menu
  std::size_t item = 0;               // the item picked
  const ContextMenu* menu = nullptr;  // the menu it was picked from
};

// The widget's side of the binding: its control and loop until either goes, and the frame.
struct ControlWidget::State final : detail::Shown {
  ControlWidget& widget;
  MessageLoop* loop;
  UserControl* control;
  QSize hint;
  Surface* surface = nullptr;  // the presenter's
  std::unique_ptr<detail::Presenter> presenter;
  detail::Frame frame;  // for a backing store Cairo cannot paint in place
  bool dirty = true;    // the control has changed since the frame was painted
  bool size_changed = false;
  bool scheduled = false;
  unsigned pressed = 0;  // Qt::MouseButton bits pressed inside and not yet released
  std::vector<Job> jobs;
  std::unique_ptr<QMenu> menu;  // the last one popped up; a child of the widget
  const ContextMenu* menu_source = nullptr;

  State(ControlWidget& w, MessageLoop& l, UserControl& c) : widget(w), loop(&l), control(&c), hint(c.Width(), c.Height()) {}

  void Invalidated() override { widget.Invalidated(); }
  void Detach() override { widget.Detach(); }
};

}  // namespace ZembraFunctions::host::qt
