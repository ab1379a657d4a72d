// VisualizationWidget: the face's properties and signals on a QWidget, with a ControlWidget
// child that shows the control.
#include <ZembraFunctions/host/qt6/visualization_widget.h>

#include <QPointer>
#include <QResizeEvent>

#include "detail/face.h"

namespace ZembraFunctions::host::qt {
namespace {
// Wraps the shared face in a QWidget: setters pass their value to the face and emit a signal only
// when it reports a change, while clicks come back through the Listener that State implements. The
// control is drawn by a ControlWidget child kept at the full size of this widget. Both public
// constructors end in the private one, which needs the face to have a control before it can make
// that child.
constexpr const char* kWho = "VisualizationWidget";
}

struct VisualizationWidget::State final : detail::Face::Listener {
  VisualizationWidget& widget;
  detail::Face face;
  QPointer<ControlWidget> view;  // a child, deleted first
  Subscription resized;

  State(VisualizationWidget& w, std::unique_ptr<Visualization> control, bool make)
      : widget(w), face(*this, std::move(control), make) {}

  // A click changes the view without passing through setView, so the signal is sent from here.
  void ViewChangedByClick() override { Q_EMIT widget.viewChanged(widget.view()); }
  void Clicked(Qt::MouseButton button, int x, int y) override { Q_EMIT widget.clicked(button, QPoint(x, y)); }
};

// No control is handed over and make is true, which leaves the face to supply one.
VisualizationWidget::VisualizationWidget(QWidget* parent) : VisualizationWidget(nullptr, true, parent) {}

// A null control throws while the arguments are evaluated, before the QWidget base or the State
// exists.
VisualizationWidget::VisualizationWidget(std::unique_ptr<Visualization> control, QWidget* parent)
    : VisualizationWidget(control ? std::move(control) : throw std::invalid_argument("no control to show"), false,
                          parent) {}

VisualizationWidget::VisualizationWidget(std::unique_ptr<Visualization> control, bool make, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<State>(*this, std::move(control), make)) {
  d_->view = new ControlWidget(*d_->face.Control(), this);
  d_->view->setGeometry(rect());
  // The handler uses d_, so the destructor drops this subscription before it deletes the view.
  d_->resized = d_->view->SizeChanged.Subscribe([this](UserControl& shown) {
    d_->face.Refit();
    Q_EMIT sizeChanged(QSize(shown.Width(), shown.Height()));
  });
  // The band count is one value shared through Bands, so a change made by one widget is announced
  // by the others too. That is why setBandCount emits nothing itself.
  connect(&detail::Bands::Instance(), &detail::Bands::Changed, this, [this](int bands) {
    updateGeometry();
    Q_EMIT bandCountChanged(bands);
  });
  resize(sizeHint());
}

VisualizationWidget::~VisualizationWidget() {
  // The view lets go of the control before the face destroys it.
  d_->resized = {};
  // Left to QWidget's destructor, the child would go only after d_, and the face with it, had been
  // destroyed.
  delete d_->view;
}

Visualization* VisualizationWidget::control() const { return d_->face.Control(); }
ControlWidget* VisualizationWidget::controlWidget() const { return d_->view; }

VisualizationWidget::View VisualizationWidget::view() const { return static_cast<View>(d_->face.View()); }

void VisualizationWidget::setView(View view) {
  // The signal carries the view read back from the face, not the argument.
  if (d_->face.SetView(static_cast<int>(view), kWho)) Q_EMIT viewChanged(this->view());
}

int VisualizationWidget::bandCount() const { return detail::Bands::Value(); }

void VisualizationWidget::setBandCount(int bands) { d_->face.SetBands(bands, kWho); }

QColor VisualizationWidget::foregroundColor() const { return d_->face.Foreground(); }

void VisualizationWidget::setForegroundColor(const QColor& color) {
  if (d_->face.SetForeground(color, kWho)) Q_EMIT foregroundColorChanged(foregroundColor());
}

QColor VisualizationWidget::backgroundColor() const { return d_->face.Background(); }

void VisualizationWidget::setBackgroundColor(const QColor& color) {
  if (d_->face.SetBackground(color, kWho)) Q_EMIT backgroundColorChanged(backgroundColor());
}

VisualizationWidget::FrequencyScale VisualizationWidget::frequencyScale() const {
  return static_cast<FrequencyScale>(d_->face.Scale());
}

void VisualizationWidget::setFrequencyScale(FrequencyScale scale) {
  if (d_->face.SetScale(static_cast<int>(scale), kWho)) Q_EMIT frequencyScaleChanged(frequencyScale());
}

void VisualizationWidget::attachAnalyser(analysis::Analyser& analyser) {
  // Attaching an analyser can change the scale in use, and then listeners must hear of it as if it
  // had been set.
  if (d_->face.Attach(analyser)) Q_EMIT frequencyScaleChanged(frequencyScale());
}

analysis::Analyser& VisualizationWidget::makeAnalyser(int sample_rate, int channels) {
  return d_->face.Make(sample_rate, channels);
}

void VisualizationWidget::detachAnalyser() { d_->face.Detach(); }

analysis::Analyser* VisualizationWidget::analyser() const { return d_->face.Analyser(); }

void VisualizationWidget::push(std::span<const float> samples) noexcept { d_->face.Push(samples); }

void VisualizationWidget::push(std::span<const std::int16_t> samples) noexcept { d_->face.Push(samples); }

QSize VisualizationWidget::sizeHint() const { return detail::Face::NaturalSize(); }

QSize VisualizationWidget::minimumSizeHint() const { return QSize(16, 16); }

void VisualizationWidget::resizeEvent(QResizeEvent* event) {
  // The QPointer turns null if the child was deleted elsewhere.
  if (d_->view) d_->view->setGeometry(QRect(QPoint(), event->size()));
}

}  // namespace ZembraFunctions::host::qt
