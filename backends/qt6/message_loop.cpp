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

#include "detail/binding.h"

namespace ZembraFunctions::host::qt {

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
  d_->widgets.DetachAll([](detail::Shown& shown) { shown.Detach(); });
  for (auto& slot : d_->all_slots) slot->qtimer.stop();
}

void MessageLoop::Run() {
  d_->error.Rethrow();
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
  d_->error.Rethrow();
}

void MessageLoop::Quit() { d_->Quit(); }

void MessageLoop::State::Quit() {
  if (runs.empty()) return;
  if (QEventLoop* loop = runs.back())
    loop->quit();
  else
    QCoreApplication::exit(0);
}

bool MessageLoop::Iterate(bool may_block) {
  QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
  QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents;
  if (may_block) flags |= QEventLoop::WaitForMoreEvents;
  const bool dispatched = dispatcher && dispatcher->processEvents(flags);
  d_->error.Rethrow();
  return dispatched;
}

void MessageLoop::State::Fail(std::exception_ptr failure) noexcept {
  error.Keep(std::move(failure));
  if (!runs.empty())
    Quit();
  else if (QThread::currentThread()->loopLevel() > 0)
    // Only while an event loop runs: Qt keeps a quit asked for outside one, and the next
    // loop would end at once.
    QCoreApplication::exit(EXIT_FAILURE);
}

void MessageLoop::Schedule(ControlWidget& widget) {
  d_->due.emplace_back(&widget);
  if (!d_->pass.isActive()) d_->pass.start();
}

void MessageLoop::Invalidate(UserControl& control) {
  if (detail::Shown* shown = d_->widgets.Find(control)) shown->Invalidated();
}

void MessageLoop::Forget(UserControl& control) {
  if (detail::Shown* shown = d_->widgets.Find(control)) shown->Detach();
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
      State& d = *d_;
      backend::Guarded([&] { Backend::Tick(*slot->timer); }, [&d](std::exception_ptr error) { d.Fail(error); });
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
