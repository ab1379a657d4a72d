// The Qt backend with QT_SCALE_FACTOR=2: the control keeps logical sizes and its drawing
// lands at device resolution, not scaled up from logical pixels.
#include <set>

#include "qt_test_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

// Qt reads the factor when the application starts, so the whole program runs with it.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb({"QT_SCALE_FACTOR=2"}));

using host::Color;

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
    gradient = std::make_unique<host::LinearGradientBrush>(host::RectangleF{0, 0, float(c.Width()), float(c.Height())},
                                                           Color::Black, Color::White, host::LinearGradientMode::Vertical);
    e.Graphics().FillRectangle(*gradient, 0, 0, float(c.Width() / 2), float(c.Height()));
    e.Graphics().FillRectangle(line, float(c.Width() / 2), 10.5f, 10, 1);
  }};
  Scene() {
    control.BackColor(Color::FromArgb(250, 240, 0));
    control.Paint += on_paint;
  }
};

class QtHiDpiTest : public QtTest {};

TEST_F(QtHiDpiTest, DrawsAtDeviceResolutionWithLogicalSizes) {
  Scene scene;
  Owned<host::qt::ControlWidget> widget(scene.control);
  ShowInWindow(widget.get(), kWidth, kHeight);
  ASSERT_TRUE(PumpUntil([&] { return scene.paints > 0; }));
  ASSERT_EQ(widget->devicePixelRatioF(), 2.0) << "the screen is not scaled";
  EXPECT_EQ(scene.control.Width(), kWidth);
  EXPECT_EQ(scene.control.Height(), kHeight);

  const QPoint origin = OnScreen(widget.get(), 0, 0);  // in device pixels
  const int column = 2 * (kWidth / 2) + 4;
  const Rgb blue{0, 0, 255}, back{250, 240, 0};
  Screenshot shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = TestServer().Capture();
    return shot.At(origin.x() + column, origin.y() + 21) == blue;
  })) << "the line never showed; saved " << shot.Save("qt_hidpi");
  ASSERT_LE(origin.x() + 2 * kWidth, shot.width);
  ASSERT_LE(origin.y() + 2 * kHeight, shot.height);
  auto device = [&](int x, int y) { return shot.At(origin.x() + x, origin.y() + y); };

  // Scaled up from logical pixels, the gradient would repeat every row twice.
  std::set<int> shades;
  for (int y = 0; y < 2 * kHeight; ++y) shades.insert(device(20, y).g);
  EXPECT_GE(shades.size(), 2u * kHeight * 9 / 10) << "gradient rows: " << shades.size() << ", saved " << shot.Save("qt_hidpi");

  // The line at logical row 10.5 covers device rows 21 and 22 exactly.
  EXPECT_EQ(device(column, 20), back);
  EXPECT_EQ(device(column, 21), blue);
  EXPECT_EQ(device(column, 22), blue);
  EXPECT_EQ(device(column, 23), back);
  // The frame covers the whole widget, its last device row and column too.
  EXPECT_EQ(device(2 * kWidth - 1, 2 * kHeight - 1), back);

  // grab() gives the same device pixels the screen shows.
  const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(2 * kWidth, 2 * kHeight));
  int differing = 0;
  for (int y = 0; y < 2 * kHeight; ++y)
    for (int x = 0; x < 2 * kWidth; ++x) {
      const QRgb g = grabbed.pixel(x, y);
      differing += Rgb{qRed(g), qGreen(g), qBlue(g)} != device(x, y);
    }
  EXPECT_EQ(differing, 0) << "device pixels of grab() differ from the screen; saved " << shot.Save("qt_hidpi_grab");
}

TEST_F(QtHiDpiTest, ClicksArriveInLogicalPixels) {
  Scene scene;
  std::vector<host::MouseEventArgs> clicks;
  host::Delegate<void(host::UserControl&, const host::MouseEventArgs&)> on_click(
      [&](host::UserControl&, const host::MouseEventArgs& e) { clicks.push_back(e); });
  scene.control.MouseClick += on_click;
  Owned<host::qt::ControlWidget> widget(scene.control);
  ShowInWindow(widget.get(), kWidth, kHeight);
  Click(widget.get(), 70, 30, 1);
  ASSERT_TRUE(PumpUntil([&] { return !clicks.empty(); }));
  EXPECT_EQ(clicks[0].X, 70);
  EXPECT_EQ(clicks[0].Y, 30);
}

}  // namespace
}  // namespace ZembraFunctions::testing
