// The Qt backend's message loop: QTimers for the toolkit's timers, the pass that raises the
// widgets' pending events, and the way handlers' exceptions leave Qt.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "detail/control_view.h"
#include <ZembraFunctions/host/qt6/qt.h>

namespace ZembraFunctions::host::qt {

struct MessageLoop::State {
  // A QTimer serving one Timer at a time. Stopped ones are kept for the next start rather
  // than deleted, since a Tick handler may stop or destroy the Timer being served.
  struct TimerSlot {
    QTimer qtimer;
    Timer* timer = nullptr;
  };

  // What shows each control: a ControlWidget, or another view (the Qt Quick item).
  struct Bound {
    ControlWidget* widget = nullptr;
    detail::ControlView* view = nullptr;

    void Invalidated() const {
      if (widget)
        widget->Invalidated();
      else
        view->Invalidated();
    }
    void Detach() const {
      if (widget)
        widget->Detach();
      else
        view->Detach();
    }
  };
  std::unordered_map<const UserControl*, Bound> widgets;
  std::unordered_map<const Timer*, TimerSlot*> running;
  std::vector<std::unique_ptr<TimerSlot>> all_slots;
  std::vector<TimerSlot*> spare;

  QTimer pass;
  std::vector<QPointer<ControlWidget>> due;  // in the order scheduled
  std::vector<QEventLoop*> runs;             // innermost last; null: QCoreApplication::exec
  std::exception_ptr error;
};

MessageLoop::MessageLoop() : d_(std::make_unique<State>()) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) throw std::runtime_error("the Qt message loop needs a QApplication");
  if (app->thread() != QThread::currentThread())
    throw std::runtime_error("the Qt message loop belongs to the QApplication's thread");
  d_->pass.setSingleShot(true);
  d_->pass.setInterval(0);
  QObject::connect(&d_->pass, &QTimer::timeout, [this] {
    // Work scheduled during the pass (a handler invalidating its control) waits for the next.
    const std::size_t count = d_->due.size();
    for (std::size_t i = 0; i < count && !d_->due.empty(); ++i) {
      const QPointer<ControlWidget> widget = d_->due.front();
      d_->due.erase(d_->due.begin());
      if (widget) widget->RunPending();
    }
    if (!d_->due.empty()) d_->pass.start();
  });
}

MessageLoop::~MessageLoop() {
  d_->pass.stop();
  // Detaching unbinds, so the map shrinks each round.
  while (!d_->widgets.empty()) d_->widgets.begin()->second.Detach();
  for (auto& slot : d_->all_slots) slot->qtimer.stop();
}

void MessageLoop::Run() {
  RethrowPending();
  if (QThread::currentThread()->loopLevel() == 0) {
    // The application's own loop, so closing the last window ends it as in any Qt program.
    d_->runs.push_back(nullptr);
    QCoreApplication::exec();
  } else {
    QEventLoop loop;
    d_->runs.push_back(&loop);
    loop.exec();
  }
  d_->runs.pop_back();
  RethrowPending();
}

void MessageLoop::Quit() {
  if (d_->runs.empty()) return;
  if (QEventLoop* loop = d_->runs.back())
    loop->quit();
  else
    QCoreApplication::exit(0);
}

bool MessageLoop::Iterate(bool may_block) {
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
  if (may_block) flags |= QEventLoop::WaitForMoreEvents;
  const bool dispatched = dispatcher && dispatcher->processEvents(flags);
  RethrowPending();
  return dispatched;
}

void MessageLoop::Fail(std::exception_ptr error) {
  if (!d_->error) d_->error = std::move(error);
  if (!d_->runs.empty())
    Quit();
  else if (QThread::currentThread()->loopLevel() > 0)
    // Only while an event loop runs: Qt keeps a quit asked for outside one, and the next
    // loop would end at once.
    QCoreApplication::exit(EXIT_FAILURE);
}

void MessageLoop::RethrowPending() {
  if (std::exception_ptr error = std::exchange(d_->error, nullptr)) std::rethrow_exception(error);
}

void MessageLoop::Bind(const UserControl& control, ControlWidget& widget) {
  if (!d_->widgets.try_emplace(&control, State::Bound{&widget, nullptr}).second)
    throw std::logic_error("the control already has a widget");
}

void MessageLoop::Bind(const UserControl& control, detail::ControlView& view) {
  if (!d_->widgets.try_emplace(&control, State::Bound{nullptr, &view}).second)
    throw std::logic_error("the control already has a widget");
}

void MessageLoop::Unbind(const UserControl& control) { d_->widgets.erase(&control); }

void MessageLoop::Schedule(ControlWidget& widget) {
  d_->due.emplace_back(&widget);
  if (!d_->pass.isActive()) d_->pass.start();
}

void MessageLoop::Invalidate(UserControl& control) {
  auto it = d_->widgets.find(&control);
  if (it != d_->widgets.end()) it->second.Invalidated();
}

void MessageLoop::Forget(UserControl& control) {
  auto it = d_->widgets.find(&control);
  if (it != d_->widgets.end()) it->second.Detach();
}

void MessageLoop::StartTimer(Timer& timer) {
  StopTimer(timer);
  State::TimerSlot* slot = nullptr;
  if (!d_->spare.empty()) {
    slot = d_->spare.back();
    d_->spare.pop_back();
  } else {
    slot = d_->all_slots.emplace_back(std::make_unique<State::TimerSlot>()).get();
    QObject::connect(&slot->qtimer, &QTimer::timeout, [this, slot] {
      if (!slot->timer) return;
      try {
        Backend::Tick(*slot->timer);
      } catch (...) {
        Fail(std::current_exception());
      }
    });
  }
  slot->timer = &timer;
  d_->running[&timer] = slot;
  slot->qtimer.start(timer.Interval());
}

void MessageLoop::StopTimer(Timer& timer) {
  auto it = d_->running.find(&timer);
  if (it == d_->running.end()) return;
  State::TimerSlot* slot = it->second;
  slot->qtimer.stop();
  slot->timer = nullptr;
  d_->running.erase(it);
  d_->spare.push_back(slot);
}

}  // namespace ZembraFunctions::host::qt
