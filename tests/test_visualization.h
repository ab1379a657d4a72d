// A Visualization that a test can feed and inspect, as a host's derived class would.
#pragma once

#include <functional>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::testing {

class TestVisualization : public Visualization {
 public:
  using Visualization::Visualization;
  using Visualization::Raise;
  using Visualization::spectrum_data;
  using Visualization::SpectrumBands;
  using Visualization::Start;
  using Visualization::UpdateScopeData;
  using Visualization::UpdateSpectrumData;
  using Visualization::wave_data;

  // Called from inside the paint, like a host's handler of the update events.
  std::function<void(TestVisualization&)> on_spectrum, on_scope;

  explicit TestVisualization(VisualizationTypes mode = VisualizationTypes::SPECTRUM) : Visualization(mode) {
    SpectrumUpdateRequired += spectrum_handler_;
    ScopeUpdateRequired += scope_handler_;
  }

  // Sets the size and colours, then sets the mode up again so they take effect.
  void Setup(int width, int height, host::Color fore = host::Color::Black) {
    Width(width);
    Height(height);
    ForeColor(fore);
    VisualizationType(VisualizationType());
  }

  float Bin(int i) const { return spectrum_data[0][i]; }
  float Band(int i) const { return spectrum_data[1][i]; }
  float Peak(int i) const { return spectrum_data[2][i]; }

 private:
  UpdateHandler spectrum_handler_{[this] {
    if (on_spectrum) on_spectrum(*this);
  }};
  UpdateHandler scope_handler_{[this] {
    if (on_scope) on_scope(*this);
  }};
};

// Every drawing call of one paint of the control, with its exact arguments.
inline std::vector<host::GraphicsCall> RecordPaint(host::headless::MessageLoop& loop, Visualization& control) {
  host::RecordingGraphics graphics;
  loop.Paint(control, graphics);
  return graphics.Calls();
}

// Picks a band count through a control's right-click menu, as a user would.
inline void PickBands(host::headless::MessageLoop& loop, Visualization& control, int bands) {
  int index = 0;
  for (int n = 8; n < bands; n *= 2) ++index;
  loop.Click(control, host::MouseButtons::Right, 1, 1);
  loop.PickMenuItem(static_cast<std::size_t>(index));
}

// The band count is shared by every control in the process: each test starts at 128
// and puts it back.
class BandCountGuard {
 public:
  explicit BandCountGuard(host::headless::MessageLoop& loop) : loop_(loop) {}
  ~BandCountGuard() {
    Visualization control;
    PickBands(loop_, control, 128);
  }

 private:
  host::headless::MessageLoop& loop_;
};

}  // namespace ZembraFunctions::testing
