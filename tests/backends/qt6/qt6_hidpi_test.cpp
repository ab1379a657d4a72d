// The backends' device scale table on the Qt 6 backend with QT_SCALE_FACTOR=2, and grab() at
// that scale.
#include <ZembraFunctions/host/toolkit.h>

#include "backends/conformance.h"
#include "qt6_driver.h"

namespace ZembraFunctions::testing {
namespace {

// Qt reads the factor when the application starts, so the whole program runs with it.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb({"QT_SCALE_FACTOR=2"}));

ZF_DEVICE_SCALE_TABLE(Qt6DeviceScale, Qt6Driver);

using host::Color;

class Qt6GrabTest : public QtTest {};

// grab() gives the device pixels the screen shows: a vertical gradient (a new shade on every
// device row) and a line at a fractional logical row.
TEST_F(Qt6GrabTest, GrabGivesTheScreensDevicePixels) {
  constexpr int kWidth = 100, kHeight = 64;
  host::UserControl control;
  control.BackColor(Color::FromArgb(250, 240, 0));
  std::unique_ptr<host::LinearGradientBrush> gradient;
  host::SolidBrush line{Color::FromArgb(0, 0, 255)};
  int paints = 0;
  const host::Subscription paint = control.Paint.Subscribe([&](host::UserControl& c, host::PaintEventArgs& e) {
    ++paints;
    gradient = std::make_unique<host::LinearGradientBrush>(host::RectangleF{0, 0, float(c.Width()), float(c.Height())},
                                                           Color::Black, Color::White, host::LinearGradientMode::Vertical);
    e.Graphics().FillRectangle(*gradient, 0, 0, float(c.Width() / 2), float(c.Height()));
    e.Graphics().FillRectangle(line, float(c.Width() / 2), 10.5f, 10, 1);
  });
  Owned<host::qt::ControlWidget> widget(control);
  ShowInWindow(widget.get(), kWidth, kHeight);
  ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
  ASSERT_EQ(widget->devicePixelRatioF(), 2.0) << "the screen is not scaled";

  const QPoint origin = OnScreen(widget.get(), 0, 0);  // in device pixels
  const int column = 2 * (kWidth / 2) + 4;
  Screenshot shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = TestServer().Capture();
    return shot.At(origin.x() + column, origin.y() + 21) == Rgb{0, 0, 255};
  })) << "the line never showed; saved " << shot.Save("qt6_hidpi_grab");
  ASSERT_LE(origin.x() + 2 * kWidth, shot.width);
  ASSERT_LE(origin.y() + 2 * kHeight, shot.height);

  const QImage grabbed = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(grabbed.size(), QSize(2 * kWidth, 2 * kHeight));
  int differing = 0;
  for (int y = 0; y < 2 * kHeight; ++y)
    for (int x = 0; x < 2 * kWidth; ++x) {
      const QRgb g = grabbed.pixel(x, y);
      differing += Rgb{qRed(g), qGreen(g), qBlue(g)} != shot.At(origin.x() + x, origin.y() + y);
    }
  EXPECT_EQ(differing, 0) << "device pixels of grab() differ from the screen; saved " << shot.Save("qt6_hidpi_grab");
}

}  // namespace
}  // namespace ZembraFunctions::testing
