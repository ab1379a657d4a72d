// The control's core: construction, the mode cycle, what each mode draws with, disposal.
#include <gtest/gtest.h>

#include <vector>

#include "test_visualization.h"

namespace ZembraFunctions::testing {
namespace {

using host::BrushRecord;
using host::GraphicsCall;
using host::MouseButtons;
using Mode = Visualization::VisualizationTypes;

// Drives a TestVisualization through a headless message loop and judges it mostly by the graphics
// calls a paint records. Record paints a control into a list of calls, and FirstFill and FirstLine
// pick from it the brush and pen in use. Their kinds, colours and rectangles show how a mode was
// set up, while their Ids show whether an object was kept or built anew. Clicks go through the
// loop, which also knows the open menu and pending repaints, so input, events and painting are
// checked together.
class CoreTest : public ::testing::Test {
 protected:
  std::vector<GraphicsCall> Record(Visualization& control) { return RecordPaint(loop, control); }
  // The first fill of a paint, which tells which brush the mode draws with.
  static const GraphicsCall* FirstFill(const std::vector<GraphicsCall>& calls) {
    // The returned pointer refers into the caller's vector, so it is valid only while that vector
    // lives; null means the paint filled nothing.
    for (const auto& c : calls)
      if (c.Type == GraphicsCall::Kind::FillRectangle) return &c;
    return nullptr;
  }
  static const GraphicsCall* FirstLine(const std::vector<GraphicsCall>& calls) {
    for (const auto& c : calls)
      if (c.Type == GraphicsCall::Kind::DrawLine) return &c;
    return nullptr;
  }

  // gtest builds a new fixture for each test, so no open menu or pending repaint carries over, and
  // the loop outlives the controls local to a test body.
  host::headless::MessageLoop loop;
};

TEST_F(CoreTest, NewControlStartsInSpectrumWithEmptyRowsAndNoSamples) {
  TestVisualization plain;
  TestVisualization spectrum(Mode::SPECTRUM);
  // Both constructors must give the same starting state, so one set of checks runs over the two
  // controls.
  for (TestVisualization* control : {&plain, &spectrum}) {
    EXPECT_EQ(control->VisualizationType(), Mode::SPECTRUM);
    EXPECT_EQ(control->Width(), 150);
    EXPECT_EQ(control->Height(), 150);
    for (const auto& row : control->spectrum_data)
      for (float v : row) ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(control->wave_data.has_value());
    ASSERT_NE(control->ContextMenu(), nullptr);
    // The gradient spans the default size, from the default fore colour to transparent.
    const auto calls = Record(*control);
    const GraphicsCall* fill = FirstFill(calls);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Brush.Type, BrushRecord::Kind::LinearGradient);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(fill->Brush.Rectangle, (host::RectangleF{0, 0, 150, 150}));
    EXPECT_EQ(fill->Brush.Color1, host::Color::Black);
    EXPECT_EQ(fill->Brush.Color2, host::Color::Transparent);
    EXPECT_EQ(fill->Brush.Mode, host::LinearGradientMode::Vertical);
    EXPECT_EQ(FirstLine(calls)->Pen.Color, host::Color::Black);
  }
}

TEST_F(CoreTest, LeftClicksStepThroughTheModesAndReportEach) {
  struct Case {
    Mode from, to;
  };
  // The first three rows form the full cycle. The values 7 and -1 name no mode: a click leaves
  // them as they are, yet still reports them.
  const Case cases[] = {
      {Mode::SPECTRUM, Mode::SCOPE},
      {Mode::SCOPE, Mode::NOTHING},
      {Mode::NOTHING, Mode::SPECTRUM},
      {static_cast<Mode>(7), static_cast<Mode>(7)},
      {static_cast<Mode>(-1), static_cast<Mode>(-1)},
  };
  for (const Case& c : cases) {
    TestVisualization control(c.from);
    std::vector<Mode> reported;
    control.DrawModeChanged += Visualization::DrawModeChangedHandler([&](Mode m) { reported.push_back(m); });
    loop.Click(control, MouseButtons::Left, 3, 3);
    EXPECT_EQ(control.VisualizationType(), c.to) << "from " << static_cast<int>(c.from);
    // Comparing the whole list also checks the count: one click gives exactly one report, carrying
    // the mode after the step.
    EXPECT_EQ(reported, std::vector<Mode>{c.to}) << "from " << static_cast<int>(c.from);
    EXPECT_FALSE(loop.IsInvalidated(control)) << "a click requests no repaint";
  }
}

TEST_F(CoreTest, TwoClicksFromSpectrumReachNothing) {
  TestVisualization control;
  std::vector<Mode> reported;
  control.DrawModeChanged += Visualization::DrawModeChangedHandler([&](Mode m) { reported.push_back(m); });
  loop.Click(control, MouseButtons::Left, 0, 0);
  loop.Click(control, MouseButtons::Left, 0, 0);
  EXPECT_EQ(control.VisualizationType(), Mode::NOTHING);
  EXPECT_EQ(reported, (std::vector<Mode>{Mode::SCOPE, Mode::NOTHING}));
}

TEST_F(CoreTest, OtherButtonsAndPropertyWritesRaiseNothing) {
  TestVisualization control;
  int reports = 0;
  control.DrawModeChanged += Visualization::DrawModeChangedHandler([&](Mode) { ++reports; });
  for (MouseButtons button : {MouseButtons::Right, MouseButtons::Middle, MouseButtons::None}) {
    loop.Click(control, button, 0, 0);
    // A right click opens the context menu, so it is closed before the next button is tried.
    loop.CloseMenu();
  }
  // SCOPE differs from the starting mode, so the write visibly takes effect while the handler
  // stays silent; only clicks report.
  control.VisualizationType(Mode::SCOPE);
  EXPECT_EQ(control.VisualizationType(), Mode::SCOPE);
  EXPECT_EQ(reports, 0);
}

TEST_F(CoreTest, EachModeBuildsItsOwnBrushPenAndPainter) {
  TestVisualization control;
  control.Setup(40, 20, host::Color::FromArgb(200, 10, 20, 30));
  const auto spectrum = Record(control);
  // Ids are kept because a rebuilt gradient of the same size and colour would otherwise look
  // identical to the old one.
  const std::uint64_t gradient = FirstFill(spectrum)->Brush.Id;
  const std::uint64_t pen = FirstLine(spectrum)->Pen.Id;
  EXPECT_EQ(FirstFill(spectrum)->Brush.Rectangle, (host::RectangleF{0, 0, 40, 20}));
  EXPECT_EQ(FirstLine(spectrum)->Pen.Color, host::Color::FromArgb(200, 10, 20, 30));

  // Not a mode: brush, pen and painter stay.
  control.VisualizationType(static_cast<Mode>(99));
  const auto unchanged = Record(control);
  EXPECT_EQ(FirstFill(unchanged)->Brush.Id, gradient);
  EXPECT_EQ(FirstLine(unchanged)->Pen.Id, pen);

  // Scope: a new solid brush of the fore colour.
  control.VisualizationType(Mode::SCOPE);
  // A new control has no samples, so both rows are filled here, with 40 zeros each to match the
  // width of 40; even a flat signal yields fills.
  control.wave_data.emplace();
  (*control.wave_data)[0].assign(40, 0.0f);
  (*control.wave_data)[1].assign(40, 0.0f);
  const auto scope = Record(control);
  ASSERT_NE(FirstFill(scope), nullptr);
  EXPECT_EQ(FirstFill(scope)->Brush.Type, BrushRecord::Kind::Solid);
  EXPECT_EQ(FirstFill(scope)->Brush.Color1, host::Color::FromArgb(200, 10, 20, 30));
  EXPECT_NE(FirstFill(scope)->Brush.Id, gradient);
  // The scope draws with fills alone, so a recorded line points to the spectrum painter.
  EXPECT_EQ(FirstLine(scope), nullptr);

  // Writing the field alone keeps the scope painter.
  control._VisualizationType = Mode::SPECTRUM;
  // The temporary vector lives until the comparison ends, so the pointer into it is still good
  // here; storing the pointer for later use would leave it dangling.
  EXPECT_EQ(FirstFill(Record(control))->Brush.Type, BrushRecord::Kind::Solid);

  // Nothing: no calls at all.
  control.VisualizationType(Mode::NOTHING);
  EXPECT_TRUE(Record(control).empty());

  // Spectrum again: a fresh gradient and pen.
  control.VisualizationType(Mode::SPECTRUM);
  const auto again = Record(control);
  // Size and colour have not changed since Setup, so only the Ids can prove that re-entering the
  // mode rebuilt both objects.
  EXPECT_NE(FirstFill(again)->Brush.Id, gradient);
  EXPECT_NE(FirstLine(again)->Pen.Id, pen);
}

TEST_F(CoreTest, SizeAndColourAreReadWhenTheModeIsSetUp) {
  TestVisualization control;
  control.Width(300);
  control.Height(200);
  control.ForeColor(host::Color::FromArgb(0, 128, 0));
  // Still the gradient of the default size and colour.
  EXPECT_EQ(FirstFill(Record(control))->Brush.Rectangle, (host::RectangleF{0, 0, 150, 150}));
  EXPECT_EQ(FirstFill(Record(control))->Brush.Color1, host::Color::Black);

  // A control built in NOTHING and clicked into the spectrum spans the size it has then.
  TestVisualization later(Mode::NOTHING);
  later.Width(300);
  later.Height(200);
  // One click leads from NOTHING to SPECTRUM and sets that mode up, so the gradient picks up 300
  // by 200 rather than the 150 by 150 of construction.
  loop.Click(later, MouseButtons::Left, 0, 0);
  const auto calls = Record(later);
  ASSERT_NE(FirstFill(calls), nullptr);
  EXPECT_EQ(FirstFill(calls)->Brush.Rectangle, (host::RectangleF{0, 0, 300, 200}));
}

TEST_F(CoreTest, AModeOutsideTheEnumerationPaintsNothing) {
  TestVisualization control(static_cast<Mode>(5));
  int updates = 0;
  // Counting in both hooks shows that neither kind of update is requested, whether the control is
  // painted for recording or rendered to a frame.
  control.on_spectrum = [&](TestVisualization&) { ++updates; };
  control.on_scope = [&](TestVisualization&) { ++updates; };
  EXPECT_TRUE(Record(control).empty());
  EXPECT_NO_THROW(loop.Render(control));
  EXPECT_EQ(updates, 0);
}

TEST_F(CoreTest, SpectrumAtZeroSizeNeitherThrowsNorDrawsBars) {
  // Covers both sides zero and each side zero alone, since width and height can each upset the
  // gradient or the bar layout by themselves.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 50}, std::pair{50, 0}}) {
    TestVisualization control;
    EXPECT_NO_THROW(control.Setup(w, h));
    // Full-scale values make any bar that does get drawn stand out against the background colour
    // checked below.
    control.spectrum_data[1].fill(1.0f);
    control.spectrum_data[2].fill(1.0f);
    const host::Image& frame = loop.Render(control);
    for (int y = 0; y < frame.Height(); ++y)
      for (int x = 0; x < frame.Width(); ++x)
        ASSERT_EQ(frame.Pixel(x, y), host::Color::Control) << w << "x" << h << " at " << x << "," << y;
    // A real size later brings the bars back.
    control.Setup(10, 10);
    // The values filled in above survive the second Setup. The gradient fades downwards from the
    // fore colour, so the top row is already slightly blended, hence a bound of 40 instead of an
    // exact colour.
    EXPECT_LT(loop.Render(control).Pixel(0, 0).R, 40) << "the top of a full bar is near the fore colour";
  }
}

TEST_F(CoreTest, DisposeReleasesOnceAndStopsPainting) {
  TestVisualization control;
  control.Dispose();
  EXPECT_TRUE(control.IsDisposed());
  EXPECT_EQ(control.ContextMenu(), nullptr);
  // A second Dispose must be harmless, as an owner may dispose a control explicitly and then
  // destroy it.
  EXPECT_NO_THROW(control.Dispose());
  EXPECT_TRUE(Record(control).empty());
  loop.Click(control, MouseButtons::Right, 0, 0);
  EXPECT_EQ(loop.OpenMenu(), nullptr);
}

TEST_F(CoreTest, DestroyingAControlWithItsMenuOpenClosesTheMenu) {
  // Held by pointer so that the control can be destroyed in mid-test while the loop lives on to be
  // asked about its menu.
  auto control = std::make_unique<TestVisualization>();
  loop.Click(*control, MouseButtons::Right, 0, 0);
  // Without this check the final one would also pass if the menu had never opened.
  ASSERT_NE(loop.OpenMenu(), nullptr);
  control.reset();
  EXPECT_EQ(loop.OpenMenu(), nullptr);
}

}  // namespace
}  // namespace ZembraFunctions::testing
