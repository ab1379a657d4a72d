// The GTK 4 backend on a screen with a scale factor of 2: the control keeps logical sizes
// and its drawing lands at device resolution, not scaled up from logical pixels.
#include <set>

#include "gtk4_test_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

using host::Color;

// GDK reads the scale when it opens the display, so it is set before any test starts GTK.
class ScaledScreen : public ::testing::Environment {
 public:
  void SetUp() override { StartGtk4OnXvfb({"GDK_SCALE=2", "GDK_DPI_SCALE=1"}); }
};
const auto* const scaled_screen = ::testing::AddGlobalTestEnvironment(new ScaledScreen);

constexpr int kWidth = 100, kHeight = 64;

// Left half: a black-to-white gradient over the full height; right half: a 1 px line
// at a fractional row.
struct Scene {
  host::UserControl control;
  std::unique_ptr<host::LinearGradientBrush> gradient;
  host::SolidBrush line{Color::FromArgb(0, 0, 255)};
  int paints = 0;
  host::Subscription on_paint = control.Paint.Subscribe([this](host::UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    gradient = std::make_unique<host::LinearGradientBrush>(
        host::RectangleF{0, 0, float(c.Width()), float(c.Height())}, Color::Black, Color::White,
        host::LinearGradientMode::Vertical);
    e.Graphics().FillRectangle(*gradient, 0, 0, float(c.Width() / 2), float(c.Height()));
    e.Graphics().FillRectangle(line, float(c.Width() / 2), 10.5f, 10, 1);
  });
  Scene() { control.BackColor(Color::FromArgb(250, 240, 0)); }
};

class Gtk4HiDpiTest : public Gtk4Test {};

TEST_F(Gtk4HiDpiTest, DrawsAtDeviceResolutionWithLogicalSizes) {
  Scene scene;
  host::gtk4::ControlWidget widget(scene.control);
  ShowInWindow(widget.Widget(), kWidth, kHeight);
  ASSERT_TRUE(PumpUntil([&] { return scene.paints > 0; }));
  ASSERT_EQ(gtk_widget_get_scale_factor(widget.Widget()), 2) << "the screen is not scaled";
  EXPECT_EQ(scene.control.Width(), kWidth);
  EXPECT_EQ(scene.control.Height(), kHeight);

  const auto [x0, y0] = OnScreen(widget.Widget(), 0, 0);  // device pixels
  const Rgb blue{0, 0, 255}, back{250, 240, 0};
  const int column = x0 + 2 * (kWidth / 2) + 4;
  Screenshot shot;
  // The line at logical row 10.5 covers device rows 21 and 22 exactly.
  ASSERT_TRUE(EventuallyShows("hidpi_line", [&](const Screenshot& s) {
    return s.At(column, y0 + 20) == back && s.At(column, y0 + 21) == blue && s.At(column, y0 + 22) == blue &&
           s.At(column, y0 + 23) == back;
  }, &shot));
  ASSERT_LE(x0 + 2 * kWidth, shot.width);
  ASSERT_LE(y0 + 2 * kHeight, shot.height);
  // Scaled up from logical pixels, the gradient would repeat every row twice.
  std::set<int> shades;
  for (int y = 0; y < 2 * kHeight; ++y) shades.insert(shot.At(x0 + 20, y0 + y).g);
  EXPECT_GE(shades.size(), 2u * kHeight * 9 / 10) << "gradient rows: " << shades.size() << ", saved "
                                                   << shot.Save("gtk4_hidpi");
}

}  // namespace
}  // namespace ZembraFunctions::testing
