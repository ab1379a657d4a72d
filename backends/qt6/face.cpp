// The faces' shared core: the implicit loop, the owned control, checked property values, the
// analyser, and the band count's one notifier.
#include "detail/face.h"

#include <QApplication>
#include <QMetaObject>
#include <QtGlobal>

#include <stdexcept>

#include <ZembraFunctions/host/context_menu.h>
#include <ZembraFunctions/host/qt6/qt.h>

#include "common/bindings.h"
#include "detail/buttons.h"

namespace ZembraFunctions::host::qt::detail {
namespace {

// The control a face makes: a spectrum, ticking from the start.
class TickingVisualization final : public Visualization {
 public:
  TickingVisualization() { Start(); }
};

QColor ToQColor(Color c) { return QColor(c.R, c.G, c.B, c.A); }

// Converts to RGB first, so an HSV colour and its RGB equal compare the same in the setters, which
// test the converted value for a change.
Color ToColor(const QColor& color) {
  const QColor c = color.toRgb();
  return Color::FromArgb(c.alpha(), c.red(), c.green(), c.blue());
}

}  // namespace

// Starts from the count in force, so the first Check emits only if the count has moved since.
Bands::Bands() : told_(Value()) {}

Bands& Bands::Instance() {
  static Bands bands;
  return bands;
}

// Doubles from 8 up to SPECTRUM_BINS inclusive, so 24 falls between 16 and 32 and is refused, as
// are zero and negative counts.
bool Bands::Offered(int bands) {
  for (int offered = 8; offered <= Visualization::SPECTRUM_BINS; offered *= 2)
    if (bands == offered) return true;
  return false;
}

bool Bands::Set(int bands) {
  if (!Offered(bands)) return false;
  Visualization::Feeder::SpectrumBands(bands);
  Check();
  return true;
}

// told_ is updated before the signal, so a slot that calls Check or Set with the same count finds
// nothing new and does not recurse.
void Bands::Check() {
  const int now = Value();
  if (now == told_) return;
  told_ = now;
  Q_EMIT Changed(now);
}

// Several calls before the event loop runs share one queued Check: if the count goes from 64 to
// 128 and three frames notice, Changed(128) is emitted once. If it is back at 64 by then, nothing
// is emitted.
void Bands::CheckSoon() {
  if (queued_ || Value() == told_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before Check, so that a slot changing the count again can queue another call.
        queued_ = false;
        Check();
      },
      Qt::QueuedConnection);
}

Face::Face(Listener& listener, std::unique_ptr<Visualization> control, bool make) : listener_(listener) {
  // The cast also fails for a plain QGuiApplication, which cannot host widgets. These checks come
  // before the loop is made, so a refused call leaves no loop behind.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw std::runtime_error("a Qt view of the control needs a QApplication");
  if (!control && !make) throw std::invalid_argument("no control to show");
  if (control && control->IsDisposed()) throw std::invalid_argument("a disposed control cannot be shown");
  // The program's loop, or one shared by the faces and ended with the last.
  loop_ = backend::LoopForFaces<MessageLoop>("a Qt view of the control cannot run on another backend's message loop");
  control_ = control ? std::move(control) : std::make_unique<TickingVisualization>();
  // Creates the notifier now, while told_ can still record the old count. First created in OnPick,
  // after the pick had set the count, it would take the new one as already told.
  Bands::Instance();
  subscriptions_.push_back(control_->DrawModeChanged.Subscribe({this, &Face::OnDrawModeChanged}));
  subscriptions_.push_back(control_->MouseClick.Subscribe({this, &Face::OnClick}));
  subscriptions_.push_back(control_->Paint.Subscribe({this, &Face::OnPaint}));
  // Covers the items in the menu at this moment; a count changed by one added later is noticed in
  // OnPaint.
  if (ContextMenu* menu = control_->ContextMenu())
    for (const auto& item : menu->MenuItems()) subscriptions_.push_back(item->Click.Subscribe({this, &Face::OnPick}));
}

// Members go in reverse order of declaration: the link, the owned analyser, the subscriptions, the
// control, then the loop. Reordering the fields would change that.
Face::~Face() = default;

Visualization* Face::Control() const { return control_ && !control_->IsDisposed() ? control_.get() : nullptr; }

// The listener may delete this face, so nothing may follow the call; the same holds in OnClick.
void Face::OnDrawModeChanged(Visualization::VisualizationTypes) { listener_.ViewChangedByClick(); }

void Face::OnClick(UserControl&, const MouseEventArgs& e) { listener_.Clicked(QtButton(e.Button), e.X, e.Y); }

// A pick made in a menu of a control no face shows is seen here, at a face's next frame.
void Face::OnPaint(UserControl&, PaintEventArgs&) { Bands::Instance().CheckSoon(); }

// The control's own handler, which sets the count, ran first.
void Face::OnPick(MenuItem&, const EventArgs&) { Bands::Instance().CheckSoon(); }

// Assigning the type it already has is deliberate: it sets the view up again, which remakes what
// depends on size and colour.
void Face::Rebuild() {
  if (Visualization* c = Control()) c->VisualizationType(c->VisualizationType());
}

void Face::Refit() {
  Rebuild();
  Invalidate();
}

void Face::Invalidate() {
  if (Visualization* c = Control()) c->Invalidate();
}

// A disposed control reads as 0, the same number as Spectrum, so this cannot tell the two apart.
int Face::View() const {
  const Visualization* c = Control();
  return c ? static_cast<int>(c->VisualizationType()) : 0;
}

bool Face::SetView(int view, const char* who) {
  if (view < 0 || view > 2) {
    qWarning("%s: %d is not a view (Spectrum 0, Scope 1 or Nothing 2); the view stays as it was", who, view);
    return false;
  }
  Visualization* c = Control();
  if (!c || static_cast<int>(c->VisualizationType()) == view) return false;
  c->VisualizationType(static_cast<Visualization::VisualizationTypes>(view));
  c->Invalidate();
  return true;
}

QColor Face::Foreground() const {
  const Visualization* c = Control();
  return c ? ToQColor(c->ForeColor()) : QColor();
}

bool Face::SetForeground(const QColor& color, const char* who) {
  if (!color.isValid()) {
    qWarning("%s: an invalid colour for foregroundColor; the colour stays as it was", who);
    return false;
  }
  Visualization* c = Control();
  if (!c || ToColor(color) == c->ForeColor()) return false;
  c->ForeColor(ToColor(color));
  // The gradient and pen are made from the colour when the view is set up.
  Refit();
  return true;
}

QColor Face::Background() const {
  const Visualization* c = Control();
  return c ? ToQColor(c->BackColor()) : QColor();
}

bool Face::SetBackground(const QColor& color, const char* who) {
  if (!color.isValid()) {
    qWarning("%s: an invalid colour for backgroundColor; the colour stays as it was", who);
    return false;
  }
  Visualization* c = Control();
  if (!c || ToColor(color) == c->BackColor()) return false;
  c->BackColor(ToColor(color));
  c->Invalidate();
  return true;
}

bool Face::SetBands(int bands, const char* who) {
  if (!Bands::Offered(bands)) {
    qWarning("%s: %d bands is not a count the menu offers (8, 16, 32, 64, 128, 256 or 512); the count stays %d",
             who, bands, Bands::Value());
    return false;
  }
  Bands::Instance().Set(bands);
  return true;
}

// A connected analyser has the last word, since its scale can be changed without going through the
// face; scale_ serves when there is none.
int Face::Scale() const {
  if (const analysis::Analyser* a = Analyser()) return static_cast<int>(a->Scale());
  return scale_;
}

bool Face::SetScale(int scale, const char* who) {
  if (scale != static_cast<int>(analysis::FrequencyScale::Log) && scale != static_cast<int>(analysis::FrequencyScale::Linear)) {
    qWarning("%s: %d is not a frequency scale (Log 0 or Linear 1); the scale stays as it was", who, scale);
    return false;
  }
  if (scale == Scale()) return false;
  if (analysis::Analyser* a = Analyser()) a->Scale(static_cast<analysis::FrequencyScale>(scale));
  // Stored even with an analyser attached, for the next one that Make builds.
  scale_ = scale;
  Invalidate();
  return true;
}

bool Face::Attach(analysis::Analyser& analyser) {
  Visualization* c = Control();
  if (!c) throw std::logic_error("the control was disposed");
  if (&analyser == Analyser()) return false;
  // Read before the link is reset, because Scale() stops consulting the old analyser once it is
  // disconnected. Going from Log (0) to an analyser set to Linear (1) returns true.
  const int before = Scale();
  link_.Reset();
  owned_.reset();
  attached_ = &analyser;
  scale_ = static_cast<int>(analyser.Scale());
  link_ = analyser.Connect(*c);
  return Scale() != before;
}

analysis::Analyser& Face::Make(int sample_rate, int channels) {
  Visualization* c = Control();
  if (!c) throw std::logic_error("the control was disposed");
  // Built before the old link is touched, so a throwing constructor changes nothing. It takes the
  // current scale, so the property keeps its value across the switch.
  auto made = std::make_unique<analysis::Analyser>(sample_rate, channels, static_cast<analysis::FrequencyScale>(Scale()));
  // The link ends before the assignment below destroys the previous owned analyser.
  link_.Reset();
  owned_ = std::move(made);
  attached_ = owned_.get();
  link_ = owned_->Connect(*c);
  return *owned_;
}

void Face::Detach() {
  // Saved first, because Scale() falls back to scale_ once the link is gone: an analyser switched
  // to 1 on its own would otherwise leave the property at an older 0.
  scale_ = Scale();
  link_.Reset();
  attached_ = nullptr;
  owned_.reset();
}

// attached_ may be borrowed from the caller, so it is handed out only while the link reports a
// connection.
analysis::Analyser* Face::Analyser() const { return attached_ && link_.Connected() ? attached_ : nullptr; }

// Reaches only an analyser built by Make. With one passed to Attach, or none, the samples are
// dropped silently.
void Face::Push(std::span<const float> samples) noexcept {
  if (analysis::Analyser* a = owned_.get()) a->Push(samples);
}

void Face::Push(std::span<const std::int16_t> samples) noexcept {
  if (analysis::Analyser* a = owned_.get()) a->Push(samples);
}

QSize Face::NaturalSize() {
  const int bands = Bands::Value();
  // Every band drawn the same width: the multiple of the count nearest above 320 pixels.
  const int band_width = std::max(1, (320 + bands - 1) / bands);
  // The width rounds 320 / bands up: 64 bands give 5 pixels each and 320 in all, 128 give 3 and
  // 384, and 512 give 1 and 512.
  return QSize(bands * band_width, 100);
}

}  // namespace ZembraFunctions::host::qt::detail
