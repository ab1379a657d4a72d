// The Qt backend's widget: Qt's events are noted and the control's events raised from the
// loop's pass; frames are painted there into the shared-memory frame, which paintEvent
// only draws.
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "../cairo_graphics.h"
#include "../context_menu.h"
#include "../event_args.h"
#include "detail/frame.h"
#include "qt.h"

namespace ZembraFunctions::host::qt {
namespace {

MouseButtons ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButtons::Left;
    case Qt::MiddleButton:
      return MouseButtons::Middle;
    case Qt::RightButton:
      return MouseButtons::Right;
    case Qt::BackButton:
      return MouseButtons::XButton1;
    case Qt::ForwardButton:
      return MouseButtons::XButton2;
    default:
      return MouseButtons::None;
  }
}

QColor ToQColor(Color c) { return QColor(c.R, c.G, c.B, c.A); }

}  // namespace

// Something the user did, waiting for the pass to raise it.
struct ControlWidget::Job {
  enum class Kind { Click, Pick };
  Kind kind = Kind::Click;
  MouseButtons button = MouseButtons::None;
  int x = 0, y = 0;
  QPoint global;                       // where a right click opens the menu
  std::size_t item = 0;                // the item picked
  const ContextMenu* menu = nullptr;   // the menu it was picked from
};

struct ControlWidget::State {
  MessageLoop* loop;
  UserControl* control;
  QSize hint;
  detail::Frame frame;
  bool dirty = true;   // the control has changed since the frame was painted
  bool drawn = false;  // the frame holds a finished paint
  bool size_changed = false;
  bool scheduled = false;
  unsigned pressed = 0;  // Qt::MouseButton bits pressed inside and not yet released
  std::vector<Job> jobs;
  std::unique_ptr<QMenu> menu;  // the last one popped up; a child of the widget
  const ContextMenu* menu_source = nullptr;

  State(MessageLoop& l, UserControl& c) : loop(&l), control(&c), hint(c.Width(), c.Height()) {}
};

ControlWidget::ControlWidget(UserControl& control, QWidget* parent) : QWidget(parent) {
  auto* loop = dynamic_cast<MessageLoop*>(host::MessageLoop::Current());
  if (!loop) throw std::logic_error("a ControlWidget needs the Qt message loop");
  if (control.IsDisposed()) throw std::logic_error("a disposed control cannot be shown");
  d_ = std::make_unique<State>(*loop, control);
  loop->Bind(control, *this);
  // Every frame covers the whole widget, so Qt need not clear under it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // The right click is the control's; no context menu event goes to the parent either.
  setContextMenuPolicy(Qt::PreventContextMenu);
  resize(d_->hint);
}

ControlWidget::~ControlWidget() { Detach(); }

UserControl* ControlWidget::Control() const { return d_->control; }

QMenu* ControlWidget::OpenMenu() const { return d_->menu && d_->menu->isVisible() ? d_->menu.get() : nullptr; }

QSize ControlWidget::sizeHint() const { return d_->hint; }

void ControlWidget::Detach() {
  State& d = *d_;
  d.menu.reset();
  d.menu_source = nullptr;
  d.jobs.clear();
  d.frame.Release();
  d.drawn = false;
  if (d.control && d.loop) d.loop->Unbind(*d.control);
  d.control = nullptr;
  d.loop = nullptr;
  update();
}

bool ControlWidget::Showing() const {
  if (!isVisible()) return false;
  const QWidget* top = window();
  if (top->isMinimized()) return false;
  const QWindow* handle = top->windowHandle();
  return handle && handle->isExposed();
}

void ControlWidget::Invalidated() {
  d_->dirty = true;
  if (Showing()) Schedule();
}

void ControlWidget::Schedule() {
  State& d = *d_;
  if (d.scheduled || !d.loop) return;
  d.scheduled = true;
  d.loop->Schedule(*this);
}

template <typename F>
bool ControlWidget::Guarded(F&& f) {
  // The handler may destroy the widget, not the loop.
  MessageLoop* loop = d_->loop;
  try {
    f();
    return true;
  } catch (...) {
    if (loop) loop->Fail(std::current_exception());
    return false;
  }
}

void ControlWidget::RunPending() {
  const QPointer<ControlWidget> self(this);
  d_->scheduled = false;
  while (!d_->jobs.empty()) {
    const Job job = d_->jobs.front();
    d_->jobs.erase(d_->jobs.begin());
    Deliver(job);
    if (!self) return;
  }
  State& d = *d_;
  if (d.size_changed && d.control) {
    d.size_changed = false;
    UserControl& control = *d.control;
    Guarded([&] { SizeChanged.Raise(control); });
    if (!self) return;
  }
  if (d.dirty && d.control && Showing()) Render();
}

void ControlWidget::Deliver(const Job& job) {
  State& d = *d_;
  if (!d.control || d.control->IsDisposed()) return;
  if (job.kind == Job::Kind::Pick) {
    // The menu the control has now must still be the one shown, or the index means nothing.
    if (d.control->ContextMenu() != job.menu) return;
    const auto items = job.menu->MenuItems();
    if (job.item < items.size()) Guarded([&] { Backend::Click(*items[job.item]); });
    return;
  }
  const QPointer<ControlWidget> self(this);
  UserControl& control = *d.control;
  const ControlWatch watch(control);
  Guarded([&] { Backend::MouseClick(control, MouseEventArgs{job.button, 1, job.x, job.y, 0}); });
  if (!self || !watch || !d.control) return;
  if (job.button == MouseButtons::Right && d.control->ContextMenu()) PopUp(*d.control->ContextMenu(), job.global);
}

void ControlWidget::PopUp(ContextMenu& source, QPoint where) {
  const QPointer<ControlWidget> self(this);
  const ControlWatch watch(*d_->control);
  if (!Guarded([&] { Backend::Popup(source); })) return;
  if (!self || !watch) return;
  State& d = *d_;
  if (!d.control || d.control->ContextMenu() != &source) return;
  d.menu.reset();
  d.menu = std::make_unique<QMenu>(this);
  d.menu_source = &source;
  const auto items = source.MenuItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    QAction* action = d.menu->addAction(QString::fromStdString(items[i]->Text()));
    action->setCheckable(true);
    action->setChecked(items[i]->Checked());
    // Qt is still inside the menu's event here: the pass raises Click once it is out.
    connect(action, &QAction::triggered, this, [this, i, menu = &source] {
      d_->jobs.push_back(Job{Job::Kind::Pick, MouseButtons::None, 0, 0, {}, i, menu});
      Schedule();
    });
  }
  d.menu->popup(where);
}

void ControlWidget::Render() {
  State& d = *d_;
  UserControl& control = *d.control;
  const int width = control.Width(), height = control.Height();
  const qreal ratio = devicePixelRatioF();
  const QPointer<ControlWidget> self(this);
  const ControlWatch watch(control);
  // Cleared first, so a handler's Invalidate asks for the next frame.
  d.dirty = false;
  d.drawn = false;
  const bool painted = Guarded([&] {
    d.frame.Fit(width, height, ratio);
    d.frame.Clear(control.BackColor());
    // In logical pixels, with the ratio as Cairo's device scale: the control draws at
    // device resolution without knowing it. The graphics holds the context, so it may
    // finish after a handler destroyed the widget and its frame.
    CairoGraphics graphics(d.frame.Context(), width, height);
    PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
    Backend::Paint(control, e);
  });
  if (!self) return;
  if (painted && watch && d.control) {
    d.frame.Finish();
    d.drawn = true;
  }
  update();
}

void ControlWidget::paintEvent(QPaintEvent*) {
  State& d = *d_;
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect area = rect();
  if (!d.control) {
    painter.fillRect(area, palette().window());
    return;
  }
  const QColor back = ToQColor(d.control->BackColor());
  if (d.drawn) {
    painter.drawImage(QPoint(0, 0), d.frame.Image());
    // A frame painted before a resize covers only part of the widget until the next one.
    const int w = d.frame.Width(), h = d.frame.Height();
    if (w < area.width()) painter.fillRect(QRect(w, 0, area.width() - w, area.height()), back);
    if (h < area.height()) painter.fillRect(QRect(0, h, std::min(w, area.width()), area.height() - h), back);
  } else {
    painter.fillRect(area, back);
  }
  if (d.dirty || !d.frame.Fits(d.control->Width(), d.control->Height(), devicePixelRatioF())) {
    d.dirty = true;
    Schedule();
  }
}

void ControlWidget::resizeEvent(QResizeEvent* event) {
  State& d = *d_;
  if (!d.control) return;
  const QSize size = event->size();
  if (d.control->Width() != size.width() || d.control->Height() != size.height()) {
    d.control->Width(size.width());
    d.control->Height(size.height());
    d.size_changed = true;
  }
  d.dirty = true;
  Schedule();
}

void ControlWidget::mousePressEvent(QMouseEvent* event) {
  d_->pressed |= static_cast<unsigned>(event->button());
  event->accept();
}

void ControlWidget::mouseReleaseEvent(QMouseEvent* event) {
  State& d = *d_;
  const auto bit = static_cast<unsigned>(event->button());
  event->accept();
  if (!(d.pressed & bit)) return;
  d.pressed &= ~bit;
  // A click ends inside the widget; a drag out of it is no click.
  const QPointF at = event->position();
  const int x = static_cast<int>(std::floor(at.x())), y = static_cast<int>(std::floor(at.y()));
  if (!d.control || !rect().contains(x, y)) return;
  d.jobs.push_back(Job{Job::Kind::Click, ButtonOf(event->button()), x, y, event->globalPosition().toPoint(), 0, nullptr});
  Schedule();
}

}  // namespace ZembraFunctions::host::qt
