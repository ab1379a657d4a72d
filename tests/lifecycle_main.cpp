// Takes controls through their whole life on the headless loop, for memcheck
// (scripts/ci/valgrind.sh) and the sanitizers: every mode and size, paints, timers,
// menus, short arrays, disposal and destruction in the orders a host may choose.
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include "test_visualization.h"

namespace zf = ZembraFunctions;
using zf::host::MouseButtons;
using zf::testing::TestVisualization;
using Mode = zf::Visualization::VisualizationTypes;

namespace {

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "lifecycle: %s\n", what);
    ++failures;
  }
}

// Answers both update events with arrays of the given length (short ones throw).
void Feed(TestVisualization& control, std::size_t spectrum_length, std::size_t scope_length) {
  control.on_spectrum = [spectrum_length](TestVisualization& c) {
    std::vector<float> left(spectrum_length), right(spectrum_length);
    for (std::size_t i = 0; i < spectrum_length; ++i) left[i] = right[i] = 1.0f / static_cast<float>(i + 1);
    c.UpdateSpectrumData(left, right);
  };
  control.on_scope = [scope_length](TestVisualization& c) {
    std::vector<float> left(scope_length, 0.5f), right(scope_length, -0.5f);
    c.UpdateScopeData(left, right);
  };
}

// Paints that must throw std::out_of_range because the host answered with short arrays.
void RenderShort(zf::host::headless::MessageLoop& loop, TestVisualization& control) {
  Feed(control, 100, control.Width() > 0 ? static_cast<std::size_t>(control.Width()) - 1 : 0);
  for (Mode mode : {Mode::SPECTRUM, Mode::SCOPE}) {
    control.VisualizationType(mode);
    bool threw = false;
    try {
      loop.Render(control);
    } catch (const std::out_of_range&) {
      threw = true;
    }
    // A scope 0 columns wide needs no samples, so it cannot be short.
    Expect(threw || (mode == Mode::SCOPE && control.Width() == 0), "short arrays did not throw");
  }
  Feed(control, zf::Visualization::SPECTRUM_BINS, static_cast<std::size_t>(control.Width()));
}

void Live(zf::host::headless::MessageLoop& loop, TestVisualization& control) {
  Feed(control, zf::Visualization::SPECTRUM_BINS, 150);
  loop.Render(control);
  control.Start();
  control.Start();  // a second timer lives and dies with the control too
  for (auto [w, h] : {std::pair{150, 150}, {0, 0}, {1, 1}, {640, 100}, {0, 50}, {300, 0}, {37, 13}}) {
    control.Setup(w, h);
    Feed(control, zf::Visualization::SPECTRUM_BINS, static_cast<std::size_t>(w));
    for (int click = 0; click < 3; ++click) {
      loop.Render(control);
      loop.AdvanceClock(250);
      loop.RunPendingRepaints();
      loop.Click(control, MouseButtons::Left, w / 2, h / 2);
    }
    RenderShort(loop, control);
  }
  for (std::size_t item = 0; item < 7; ++item) {
    loop.Click(control, MouseButtons::Right, 1, 1);
    loop.PickMenuItem(item);
    loop.AdvanceClock(100);
    loop.RunPendingRepaints();
  }
  loop.Click(control, MouseButtons::Right, 1, 1);
  loop.CloseMenu();
  zf::testing::PickBands(loop, control, 128);
}

}  // namespace

int main() {
  try {
    zf::host::headless::MessageLoop loop;

    // Every mode, and a value outside the enumeration, which has no painter.
    std::vector<std::unique_ptr<TestVisualization>> controls;
    controls.push_back(std::make_unique<TestVisualization>());
    for (Mode mode : {Mode::SPECTRUM, Mode::SCOPE, Mode::NOTHING, static_cast<Mode>(3)})
      controls.push_back(std::make_unique<TestVisualization>(mode));
    for (auto& control : controls) Live(loop, *control);

    // Disposed first, then destroyed: its timers stop and it is not painted again.
    controls[0]->Dispose();
    controls[0]->Dispose();
    loop.AdvanceClock(1000);
    Expect(loop.RunPendingRepaints() == 4, "a disposed control was repainted, or a live one was not");
    bool refused = false;
    try {
      loop.Render(*controls[0]);
    } catch (const std::logic_error&) {
      refused = true;
    }
    Expect(refused, "a disposed control was painted");
    controls[0].reset();

    // Destroyed with its menu open and its timers running.
    loop.Click(*controls[1], MouseButtons::Right, 1, 1);
    controls[1].reset();
    Expect(loop.OpenMenu() == nullptr, "the menu of a destroyed control is still open");
    loop.AdvanceClock(1000);
    loop.RunPendingRepaints();

    // Destroyed while invalidated: the loop forgets it before the repaint.
    loop.AdvanceClock(100);
    controls[2].reset();
    loop.RunPendingRepaints();

    // The rest die with the vector, before the loop.
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lifecycle: unexpected exception: %s\n", e.what());
    return 1;
  }
  if (failures == 0) std::puts("lifecycle: ok");
  return failures == 0 ? 0 : 1;
}
