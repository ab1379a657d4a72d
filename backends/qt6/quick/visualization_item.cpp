// VisualizationItem: the face on a Qt Quick item. Frames are painted on the user-interface
// thread into a frame of the item's own, which paint() hands to the scene graph.
#include <ZembraFunctions/host/qt6/visualization_item.h>

#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>

#include <cmath>
#include <exception>
#include <vector>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/event_args.h>
#include <ZembraFunctions/host/message_loop.h>

#include "../detail/buttons.h"
#include "../detail/control_view.h"
#include "../detail/face.h"
#include "../detail/frame.h"
#include "common/raise.h"

namespace ZembraFunctions::host::qt {
namespace {

constexpr const char* kWho = "Visualization (QML)";

}  // namespace

struct VisualizationItem::State final : detail::Face::Listener {
  // Something the user did, waiting for the event loop to raise it.
  struct Job {
    bool pick = false;
    MouseButtons button = MouseButtons::None;
    int x = 0, y = 0;
    QPoint global;
    std::size_t item = 0;
    const ContextMenu* menu = nullptr;
  };

  // The loop's word that the control wants a frame, or is going.
  class View final : public detail::ControlView {
   public:
    View(State& state, UserControl& control) : ControlView(control), state_(state) {}

   private:
    void Invalidated() override { state_.Invalidated(); }
    void Detached() override { state_.Detached(); }
    State& state_;
  };

  VisualizationItem& item;
  std::unique_ptr<detail::Face> face;  // null without a QApplication
  std::unique_ptr<View> view;          // goes before the face's control
  detail::Frame frame;
  bool dirty = true, drawn = false, size_changed = false, scheduled = false;
  unsigned pressed = 0;
  std::vector<Job> jobs;
  std::unique_ptr<QMenu> menu;

  explicit State(VisualizationItem& i) : item(i) {
    try {
      face = std::make_unique<detail::Face>(*this, nullptr, true);
      view = std::make_unique<View>(*this, *face->Control());
    } catch (const std::exception& e) {
      view.reset();
      face.reset();
      qWarning("%s: %s; it shows nothing", kWho, e.what());
    }
  }

  UserControl* Control() const { return view ? view->Control() : nullptr; }

  void ViewChangedByClick() override { Q_EMIT item.viewChanged(item.view()); }
  void Clicked(Qt::MouseButton button, int x, int y) override { Q_EMIT item.clicked(button, QPoint(x, y)); }

  bool Showing() const {
    return item.isVisible() && item.window() && item.window()->isExposed() && item.width() > 0 && item.height() > 0;
  }

  void Invalidated() {
    dirty = true;
    if (item.isVisible() && item.window()) Schedule();
  }

  void Detached() {
    menu.reset();
    jobs.clear();
    frame.Release();
    drawn = false;
    item.update();
  }

  void Schedule() {
    if (scheduled || !Control()) return;
    scheduled = true;
    // Posted to the item: gone with it if it goes first.
    QMetaObject::invokeMethod(&item, [this] { RunPending(); }, Qt::QueuedConnection);
  }

  // A raise, its handler's exception handed to the loop taken before it (a handler may
  // end the item, never the loop); true if none was thrown.
  template <typename F>
  static bool Guarded(MessageLoop* loop, F&& raise) {
    return backend::Guarded(std::forward<F>(raise),
                            [loop](std::exception_ptr error) { detail::ControlView::Fail(loop, std::move(error)); });
  }
  // The same for an event of the control: true if no handler threw and, afterwards, the
  // control and everything the watches watch still live (common/raise.h).
  template <typename F, typename... Watches>
  static bool RaiseFor(MessageLoop* loop, const UserControl& control, F&& raise, const Watches&... watches) {
    return backend::RaiseFor(
        control, [loop](std::exception_ptr error) { detail::ControlView::Fail(loop, std::move(error)); },
        std::forward<F>(raise), watches...);
  }

  void RunPending() {
    const QPointer<VisualizationItem> self(&item);
    scheduled = false;
    while (!jobs.empty()) {
      const Job job = jobs.front();
      jobs.erase(jobs.begin());
      Deliver(job);
      if (!self) return;
    }
    if (size_changed && Control()) {
      size_changed = false;
      face->Refit();
      const QSize size(Control()->Width(), Control()->Height());
      Q_EMIT item.sizeChanged(size);
      if (!self) return;
    }
    if (dirty && Control() && Showing()) Render();
  }

  void Deliver(const Job& job) {
    UserControl* control = Control();
    if (!control || control->IsDisposed()) return;
    MessageLoop* loop = view->Loop();
    if (job.pick) {
      // The menu the control has now must still be the one shown, or the index means nothing.
      if (control->ContextMenu() != job.menu) return;
      const auto items = job.menu->MenuItems();
      if (job.item < items.size()) Guarded(loop, [&] { Backend::Click(*items[job.item]); });
      return;
    }
    const QPointer<VisualizationItem> self(&item);
    // Nothing more comes of a click whose handler threw.
    if (!RaiseFor(loop, *control, [&] { Backend::MouseClick(*control, MouseEventArgs{job.button, 1, job.x, job.y, 0}); },
                  self) ||
        !Control())
      return;
    if (job.button == MouseButtons::Right && control->ContextMenu()) PopUp(*control->ContextMenu(), job.global);
  }

  void PopUp(ContextMenu& source, QPoint where) {
    const QPointer<VisualizationItem> self(&item);
    UserControl& control = *Control();
    if (!RaiseFor(view->Loop(), control, [&] { Backend::Popup(source); }, self)) return;
    if (!Control() || control.ContextMenu() != &source) return;
    menu = std::make_unique<QMenu>();
    const auto items = source.MenuItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
      QAction* action = menu->addAction(QString::fromStdString(items[i]->Text()));
      action->setCheckable(true);
      action->setChecked(items[i]->Checked());
      // Qt is still inside the menu's event here: the loop raises Click once it is out.
      QObject::connect(action, &QAction::triggered, &item, [this, i, shown = &source] {
        jobs.push_back(Job{true, MouseButtons::None, 0, 0, {}, i, shown});
        Schedule();
      });
    }
    menu->popup(where);
  }

  void Render() {
    UserControl& control = *Control();
    const int width = control.Width(), height = control.Height();
    const QPointer<VisualizationItem> self(&item);
    MessageLoop* loop = view->Loop();
    // Cleared first, so a handler's Invalidate asks for the next frame.
    dirty = false;
    drawn = false;
    const bool painted = Guarded(loop, [&] {
      frame.Fit(width, height, item.window()->effectiveDevicePixelRatio());
      frame.Clear(control.BackColor());
      // The graphics holds the context, so it may finish after a handler deleted the item.
      CairoGraphics graphics(frame.Context(), width, height);
      graphics.Cleared();
      PaintEventArgs e(graphics, Rectangle{0, 0, width, height});
      Backend::Paint(control, e);
    });
    if (!self) return;
    if (painted && Control()) {
      frame.Finish();
      drawn = true;
    }
    item.update();
  }
};

VisualizationItem::VisualizationItem(QQuickItem* parent) : QQuickPaintedItem(parent), d_(std::make_unique<State>(*this)) {
  if (!d_->face) return;
  setAcceptedMouseButtons(Qt::AllButtons);
  setImplicitSize(detail::Face::NaturalSize().width(), detail::Face::NaturalSize().height());
  connect(&detail::Bands::Instance(), &detail::Bands::Changed, this, [this](int bands) { Q_EMIT bandCountChanged(bands); });
  // The item's size is the control's: none until QML gives it one.
  if (UserControl* control = d_->Control()) {
    control->Width(0);
    control->Height(0);
  }
}

VisualizationItem::~VisualizationItem() = default;

Visualization* VisualizationItem::control() const { return d_->face ? d_->face->Control() : nullptr; }

QMenu* VisualizationItem::openMenu() const { return d_->menu && d_->menu->isVisible() ? d_->menu.get() : nullptr; }

VisualizationItem::View VisualizationItem::view() const {
  return d_->face ? static_cast<View>(d_->face->View()) : View::Spectrum;
}

void VisualizationItem::setView(View view) {
  if (d_->face && d_->face->SetView(static_cast<int>(view), kWho)) Q_EMIT viewChanged(this->view());
}

int VisualizationItem::bandCount() const { return detail::Bands::Value(); }

void VisualizationItem::setBandCount(int bands) {
  if (d_->face) d_->face->SetBands(bands, kWho);
}

QColor VisualizationItem::foregroundColor() const { return d_->face ? d_->face->Foreground() : QColor(); }

void VisualizationItem::setForegroundColor(const QColor& color) {
  if (d_->face && d_->face->SetForeground(color, kWho)) Q_EMIT foregroundColorChanged(foregroundColor());
}

QColor VisualizationItem::backgroundColor() const { return d_->face ? d_->face->Background() : QColor(); }

void VisualizationItem::setBackgroundColor(const QColor& color) {
  if (d_->face && d_->face->SetBackground(color, kWho)) Q_EMIT backgroundColorChanged(backgroundColor());
}

VisualizationItem::FrequencyScale VisualizationItem::frequencyScale() const {
  return d_->face ? static_cast<FrequencyScale>(d_->face->Scale()) : FrequencyScale::Log;
}

void VisualizationItem::setFrequencyScale(FrequencyScale scale) {
  if (d_->face && d_->face->SetScale(static_cast<int>(scale), kWho)) Q_EMIT frequencyScaleChanged(frequencyScale());
}

void VisualizationItem::attachAnalyser(analysis::Analyser& analyser) {
  if (!d_->face) throw std::logic_error("the item has no control (it needs a QApplication)");
  if (d_->face->Attach(analyser)) Q_EMIT frequencyScaleChanged(frequencyScale());
}

analysis::Analyser& VisualizationItem::makeAnalyser(int sample_rate, int channels) {
  if (!d_->face) throw std::logic_error("the item has no control (it needs a QApplication)");
  return d_->face->Make(sample_rate, channels);
}

void VisualizationItem::detachAnalyser() {
  if (d_->face) d_->face->Detach();
}

analysis::Analyser* VisualizationItem::analyser() const { return d_->face ? d_->face->Analyser() : nullptr; }

void VisualizationItem::push(std::span<const float> samples) noexcept {
  if (d_->face) d_->face->Push(samples);
}

void VisualizationItem::push(std::span<const std::int16_t> samples) noexcept {
  if (d_->face) d_->face->Push(samples);
}

void VisualizationItem::paint(QPainter* painter) {
  // The scene graph's thread may call this, while the user-interface thread waits.
  const State& d = *d_;
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  if (d.drawn)
    painter->drawImage(QRectF(0, 0, d.frame.Width(), d.frame.Height()), d.frame.Image());
  else if (const UserControl* control = d.Control())
    painter->fillRect(QRectF(0, 0, width(), height()),
                      QColor(control->BackColor().R, control->BackColor().G, control->BackColor().B,
                             control->BackColor().A));
}

void VisualizationItem::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickPaintedItem::geometryChange(new_geometry, old_geometry);
  UserControl* control = d_->Control();
  if (!control) return;
  const int width = static_cast<int>(std::lround(new_geometry.width()));
  const int height = static_cast<int>(std::lround(new_geometry.height()));
  if (control->Width() != width || control->Height() != height) {
    control->Width(width);
    control->Height(height);
    d_->size_changed = true;
  }
  d_->dirty = true;
  d_->Schedule();
}

void VisualizationItem::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
    d_->dirty = true;
    d_->Schedule();
  }
}

void VisualizationItem::mousePressEvent(QMouseEvent* event) {
  d_->pressed |= static_cast<unsigned>(event->button());
  event->accept();
}

void VisualizationItem::mouseReleaseEvent(QMouseEvent* event) {
  State& d = *d_;
  const auto bit = static_cast<unsigned>(event->button());
  event->accept();
  if (!(d.pressed & bit)) return;
  d.pressed &= ~bit;
  // A click ends inside the item; a drag out of it is no click.
  const QPointF at = event->position();
  const int x = static_cast<int>(std::floor(at.x())), y = static_cast<int>(std::floor(at.y()));
  if (!d.Control() || x < 0 || y < 0 || x >= width() || y >= height()) return;
  d.jobs.push_back(State::Job{false, detail::ButtonOf(event->button()), x, y, event->globalPosition().toPoint(), 0, nullptr});
  d.Schedule();
}

}  // namespace ZembraFunctions::host::qt
