// The GTK backend on a screen with a scale factor of 2: the control keeps logical sizes
// and its drawing lands at device resolution, not scaled up from logical pixels.
#include <set>

#include "gtk_test_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

using host::Color;

// GDK reads the scale when it opens the display, so it is set before any test starts GTK.
class ScaledScreen : public ::testing::Environment {
 public:
  void SetUp() override { StartGtkOnXvfb({"GDK_SCALE=2", "GDK_DPI_SCALE=1"}); }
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
  host::Delegate<void(host::UserControl&, host::PaintEventArgs&)> on_paint{[this](host::UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    gradient = std::make_unique<host::LinearGradientBrush>(
        host::RectangleF{0, 0, float(c.Width()), float(c.Height())}, Color::Black, Color::White,
        host::LinearGradientMode::Vertical);
    e.Graphics().FillRectangle(*gradient, 0, 0, float(c.Width() / 2), float(c.Height()));
    e.Graphics().FillRectangle(line, float(c.Width() / 2), 10.5f, 10, 1);
  }};
  Scene() {
    control.BackColor(Color::FromArgb(250, 240, 0));
    control.Paint += on_paint;
  }
};

class GtkHiDpiTest : public GtkTest {};

TEST_F(GtkHiDpiTest, DrawsAtDeviceResolutionWithLogicalSizes) {
  Scene scene;
  host::gtk3::ControlWidget widget(scene.control);
  ShowInWindow(widget.Widget(), kWidth, kHeight);
  ASSERT_TRUE(PumpUntil([&] { return scene.paints > 0; }));
  ASSERT_EQ(gtk_widget_get_scale_factor(widget.Widget()), 2) << "the screen is not scaled";
  EXPECT_EQ(scene.control.Width(), kWidth);
  EXPECT_EQ(scene.control.Height(), kHeight);

  gdk_display_sync(gdk_display_get_default());
  const Screenshot shot = TestServer().Capture();
  const auto [lx, ly] = OnScreen(widget.Widget(), 0, 0);
  const int x0 = 2 * lx, y0 = 2 * ly;  // the widget's top left in device pixels
  ASSERT_LE(x0 + 2 * kWidth, shot.width);
  ASSERT_LE(y0 + 2 * kHeight, shot.height);
  auto device = [&](int x, int y) { return shot.At(x0 + x, y0 + y); };

  // Scaled up from logical pixels, the gradient would repeat every row twice.
  std::set<int> shades;
  for (int y = 0; y < 2 * kHeight; ++y) shades.insert(device(20, y).g);
  EXPECT_GE(shades.size(), 2u * kHeight * 9 / 10) << "gradient rows: " << shades.size() << ", saved "
                                                   << shot.Save("hidpi");

  // The line at logical row 10.5 covers device rows 21 and 22 exactly.
  const int column = 2 * (kWidth / 2) + 4;
  const Rgb blue{0, 0, 255}, back{250, 240, 0};
  EXPECT_EQ(device(column, 20), back);
  EXPECT_EQ(device(column, 21), blue);
  EXPECT_EQ(device(column, 22), blue);
  EXPECT_EQ(device(column, 23), back);
}

}  // namespace
}  // namespace ZembraFunctions::testing
