// The control's core: construction, modes and what they are drawn with, the left-click
// mode cycle, and disposal.
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions {

std::int32_t Visualization::SPECTRUM_BANDS = 128;

Visualization::Visualization() : Visualization(VisualizationTypes::SPECTRUM) {}

// Should any step throw, the members built so far release themselves on the way out.
Visualization::Visualization(VisualizationTypes DrawMode) {
  // Runs with the default size and colour; a host that sets others writes the mode again.
  VisualizationType(DrawMode);
  spectrum_data = {};
  InitializeComponent();
}

Visualization::~Visualization() { Dispose(); }

void Visualization::InitializeComponent() {
  // Every backend paints as UserPaint | AllPaintingInWmPaint | OptimizedDoubleBuffer ask and
  // scales by the device scale, so there are no styles or scaling mode to set.
  Paint += {this, &Visualization::Visualization_Paint};
  MouseClick += {this, &Visualization::Visualization_MouseClick};
  InitializeBandMenu();
}

void Visualization::VisualizationType(VisualizationTypes value) {
  _VisualizationType = value;
  SetDrawMode();
}

void Visualization::SetDrawMode() {
  switch (VisualizationType()) {
    case VisualizationTypes::SPECTRUM: {
      const host::RectangleF area{0, 0, static_cast<float>(Width()), static_cast<float>(Height())};
      Brush = std::make_unique<host::LinearGradientBrush>(area, ForeColor(), host::Color::Transparent,
                                                          host::LinearGradientMode::Vertical);
      Pen = std::make_unique<host::Pen>(ForeColor());
      PaintVisualization = VisualizationHandler(this, &Visualization::PaintSpectrum);
      break;
    }
    case VisualizationTypes::SCOPE:
      Brush = std::make_unique<host::SolidBrush>(ForeColor());
      PaintVisualization = VisualizationHandler(this, &Visualization::PaintScope);
      break;
    case VisualizationTypes::NOTHING:
      PaintVisualization = VisualizationHandler(this, &Visualization::PaintNothing);
      break;
    default:
      break;  // not a mode: everything stays as it was
  }
}

void Visualization::Visualization_MouseClick(host::UserControl& /*sender*/, const host::MouseEventArgs& e) {
  if (e.Button != host::MouseButtons::Left) return;
  switch (VisualizationType()) {
    case VisualizationTypes::SPECTRUM:
      VisualizationType(VisualizationTypes::SCOPE);
      break;
    case VisualizationTypes::SCOPE:
      VisualizationType(VisualizationTypes::NOTHING);
      break;
    case VisualizationTypes::NOTHING:
      VisualizationType(VisualizationTypes::SPECTRUM);
      break;
    default:
      break;
  }
  Raise(DrawModeChanged, VisualizationType());
}

void Visualization::Dispose(bool disposing) {
  if (disposing) {
    // Timers first, so none ticks into a half-released control.
    timers_.clear();
    ContextMenu(nullptr);
    band_menu_.reset();
    PaintVisualization = {};
    Brush.reset();
    Pen.reset();
    wave_data.reset();
  }
  host::UserControl::Dispose(disposing);
}

}  // namespace ZembraFunctions
