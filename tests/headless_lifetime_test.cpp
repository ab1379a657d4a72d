// The lifetime table on the headless loop, through each of the ways it paints a control.
#include <ZembraFunctions/host/headless.h>

#include <optional>
#include <tuple>

#include "lifetime_cases.h"

namespace ZembraFunctions::testing {
namespace {

using lifetime::Ending;

// Implements the lifetime driver directly on a headless loop, with no widget or window, so a case
// can only dispose of the control or destroy it. Each test parameter pairs such a case with a
// paint path, and Repaint chooses its call by that path. Show keeps a plain pointer to the control
// and a watch on it; Repaint and Click ask the watch first, because a handler may have ended the
// control since.
enum class PaintPath { Render, PendingRepaints, CallersGraphics };

class HeadlessLifetimeTest : public ::testing::TestWithParam<std::tuple<PaintPath, lifetime::Case>>,
                             public lifetime::Driver {
 protected:
  bool Has(Ending ending) const override { return ending == Ending::Dispose || ending == Ending::DestroyControl; }

  void Show(Visualization& control) override {
    shown_ = &control;
    watch_.emplace(control);
  }

  // Painting finishes inside the call, so there is nothing to wait for and the done callback is
  // ignored.
  void Repaint(const Done&) override {
    if (!Shown()) return;
    switch (std::get<PaintPath>(GetParam())) {
      case PaintPath::Render:
        loop_.Render(*shown_);
        break;
      case PaintPath::PendingRepaints:
        shown_->Invalidate();
        loop_.RunPendingRepaints();
        break;
      case PaintPath::CallersGraphics: {
        host::Image image(shown_->Width(), shown_->Height());
        host::CairoGraphics graphics(image);
        loop_.Paint(*shown_, graphics);
        break;
      }
    }
  }

  void Click(host::MouseButtons button, const Done&) override {
    if (Shown()) loop_.Click(*shown_, button, 10, 10);
  }

  bool MenuIsOpen() override { return loop_.OpenMenu() != nullptr; }

  void PickMenuItem(std::size_t index, const Done&) override {
    // The menu may have closed with its control, and picking from no open menu throws
    // std::logic_error.
    if (loop_.OpenMenu()) loop_.PickMenuItem(index);
  }

  // Time here is virtual: 150 ms is served as 15 steps of 10, with done checked before each one.
  void Serve(std::chrono::milliseconds time, const Done& done) override {
    for (std::chrono::milliseconds served{0}; served < time && !done(); served += std::chrono::milliseconds(10)) {
      loop_.AdvanceClock(10);
      loop_.RunPendingRepaints();
    }
  }

  // Has turns these endings down, so Run skips their cases before it could call this.
  void Destroy(Ending) override {}

  void Close() override {
    loop_.CloseMenu();
    shown_ = nullptr;
    watch_.reset();
  }

  bool Shown() const { return watch_ && *watch_; }

  host::headless::MessageLoop loop_;
  Visualization* shown_ = nullptr;
  std::optional<host::ControlWatch> watch_;
};

TEST_P(HeadlessLifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) { lifetime::Run(*this, std::get<lifetime::Case>(GetParam())); }

std::string CellName(const ::testing::TestParamInfo<std::tuple<PaintPath, lifetime::Case>>& info) {
  // Indexed by the value of PaintPath, so the order must match the enum. A full name reads
  // "Render_Popup_Dispose".
  const char* paths[] = {"Render", "PendingRepaints", "CallersGraphics"};
  const ::testing::TestParamInfo<lifetime::Case> cell(std::get<lifetime::Case>(info.param), info.index);
  return std::string(paths[static_cast<int>(std::get<PaintPath>(info.param))]) + "_" + lifetime::CaseName(cell);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessLifetimeTest,
    ::testing::Combine(::testing::Values(PaintPath::Render, PaintPath::PendingRepaints, PaintPath::CallersGraphics),
                       ::testing::ValuesIn(lifetime::Cases({Ending::Dispose, Ending::DestroyControl}))),
    CellName);

}  // namespace
}  // namespace ZembraFunctions::testing
