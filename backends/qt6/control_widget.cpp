// The Qt backend's widget: Qt's events are noted and the control's events raised from the
// loop's pass. Frames are painted there too, straight into the presenter's backing store.
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/event_args.h>

#include "common/frame_clear.h"
#include "detail/binding.h"
#include "detail/buttons.h"

namespace ZembraFunctions::host::qt {
namespace {

QColor ToQColor(Color c) { return QColor(c.R, c.G, c.B, c.A); }

// Pixels Cairo can paint as ARGB32 where they are: 32-bit words, alpha (or nothing) on top.
bool CairoCanPaint(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return !image.isNull();
    default:
      return false;
  }
}

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

ControlWidget::ControlWidget(UserControl& control, QWidget* parent) : QWidget(parent) {
  MessageLoop& loop = backend::LoopToShow<MessageLoop>(control, "Qt");
  d_ = std::make_unique<State>(*this, loop, control);
  auto surface = std::make_unique<Surface>(*this);
  d_->surface = surface.get();
  d_->presenter = std::make_unique<detail::Presenter>(std::move(surface), *this);
  loop.d_->widgets.Add(control, *d_);
  // The right click is the control's; no context menu event goes to the parent either.
  setContextMenuPolicy(Qt::PreventContextMenu);
  d_->presenter->Container()->setContextMenuPolicy(Qt::PreventContextMenu);
  resize(d_->hint);
}

ControlWidget::~ControlWidget() {
  d_->surface->Orphan();
  Detach(false);
}

UserControl* ControlWidget::Control() const { return d_->control; }

QMenu* ControlWidget::OpenMenu() const { return d_->menu && d_->menu->isVisible() ? d_->menu.get() : nullptr; }

QSize ControlWidget::sizeHint() const { return d_->hint; }

void ControlWidget::Detach(bool blank) {
  State& d = *d_;
  d.menu.reset();
  d.menu_source = nullptr;
  d.jobs.clear();
  d.frame.Release();
  if (d.control && d.loop) d.loop->d_->widgets.Remove(*d.control);
  d.control = nullptr;
  d.loop = nullptr;
  if (blank) Blank();
}

void ControlWidget::Blank() {
  d_->presenter->Blank(d_->control ? ToQColor(d_->control->BackColor()) : palette().window().color());
}

bool ControlWidget::Showing() const {
  if (!isVisible() || window()->isMinimized()) return false;
  return d_->presenter->Exposed();
}

void ControlWidget::Exposed() {
  State& d = *d_;
  if (d.presenter->Painting() || !d.presenter->Exposed()) return;
  // The backing store keeps the last frame: shown again as it is, or blank until the next.
  if (!d.presenter->ShowAgain()) Blank();
  if (d.control && (d.dirty || !d.presenter->Drawn())) {
    d.dirty = true;
    Schedule();
  }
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
  return backend::Guarded(std::forward<F>(f), [loop](std::exception_ptr error) {
    if (loop) loop->d_->Fail(std::move(error));
  });
}

template <typename F, typename... Watches>
bool ControlWidget::RaiseFor(const UserControl& control, F&& raise, const Watches&... watches) {
  MessageLoop* loop = d_->loop;
  return backend::RaiseFor(
      control,
      [loop](std::exception_ptr error) {
        if (loop) loop->d_->Fail(std::move(error));
      },
      std::forward<F>(raise), watches...);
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
    if (!RaiseFor(control, [&] { SizeChanged.Raise(control); }, self)) return;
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
  if (!RaiseFor(control, [&] { Backend::MouseClick(control, MouseEventArgs{job.button, 1, job.x, job.y, 0}); }, self) ||
      !d.control)
    return;
  if (job.button == MouseButtons::Right && d.control->ContextMenu()) PopUp(*d.control->ContextMenu(), job.global);
}

void ControlWidget::PopUp(ContextMenu& source, QPoint where) {
  const QPointer<ControlWidget> self(this);
  if (!RaiseFor(*d_->control, [&] { Backend::Popup(source); }, self)) return;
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
  const QPointer<ControlWidget> self(this);
  const ControlWatch watch(control);
  // Cleared first, so a handler's Invalidate asks for the next frame.
  d.dirty = false;
  // Holds the store, so that a handler destroying the widget leaves the pixels being painted alive.
  const detail::Presenter::Frame painting = d.presenter->Begin();
  QPaintDevice* device = painting.device;
  QImage* image = device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
  // The store's own pixels as Cairo paints them, if it can.
  cairo_surface_t* const pixels = image && CairoCanPaint(*image) ? painting.kept->Over(*image) : nullptr;
  const bool in_place = pixels != nullptr;
  const bool painted = Guarded([&] {
    const Color back = control.BackColor();
    std::unique_ptr<cairo_t, ContextDeleter> cr;
    // In logical pixels, with the ratio as Cairo's device scale: the control draws at
    // device resolution without knowing it. The graphics holds the context, so it may
    // finish after a handler destroyed the widget.
    std::optional<CairoGraphics> graphics;
    if (pixels) {
      // The backing store's own pixels, so nothing is copied on the way to the server. They
      // keep the last frame: only where this painting differs are they cleared and
      // repainted. An opaque background keeps every pixel opaque, as RGB32 wants.
      if (painting.kept->history.Empty())
        pixel::Fill(image->bits(), static_cast<int>(image->bytesPerLine()), {0, 0, image->width(), image->height()},
                    pixel::PremultipliedWord(back));
      cr.reset(cairo_create(pixels));
      graphics.emplace(cr.get(), width, height, back, painting.kept->history);
    } else {
      d.frame.Fit(width, height, d.presenter->DevicePixelRatio());
      d.frame.Clear(back);
      graphics.emplace(d.frame.Context(), width, height);
      graphics->Cleared();
    }
    PaintEventArgs e(*graphics, Rectangle{0, 0, width, height});
    Backend::Paint(control, e);
  });
  if (!self) return;
  const bool finished = painted && watch && d.control;
  if (finished && !in_place) {
    d.frame.Finish();
    QPainter painter(device);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(painting.area, ToQColor(d.control->BackColor()));
    painter.drawImage(QPoint(0, 0), d.frame.Image());
  }
  d.presenter->End(painting, finished, in_place);
  if (!finished) Blank();
}

void ControlWidget::paintEvent(QPaintEvent*) {
  State& d = *d_;
  if (d.presenter->Painting()) return;
  QPainter painter(this);
  // On screen the painter writes into the window's backing store, under the native window
  // that shows the frames: nothing there would be seen.
  QBackingStore* window_store = window()->backingStore();
  if (window_store && painter.paintEngine() && painter.paintEngine()->paintDevice() == window_store->paintDevice())
    return;
  const QColor back = d.control ? ToQColor(d.control->BackColor()) : palette().window().color();
  d.presenter->PaintLast(painter, rect(), d.frame.Image(), back);
}

void ControlWidget::resizeEvent(QResizeEvent* event) {
  State& d = *d_;
  d.presenter->Container()->setGeometry(rect());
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
  d.jobs.push_back(Job{Job::Kind::Click, detail::ButtonOf(event->button()), x, y, event->globalPosition().toPoint(), 0, nullptr});
  Schedule();
}

}  // namespace ZembraFunctions::host::qt
