// The Qt backend on a 16-bit screen, where the backing store's pixels are RGB16, which Cairo
// cannot paint in place: frames are painted into the widget's own ARGB32 frame and QPainter
// converts them on the way in.
#include "qt6_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb({}, 16));

using host::Color;

// Within what 5 or 6 bits a channel keep of 8.
bool Near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 8; }

class QtDepth16Test : public QtTest {};

TEST_F(QtDepth16Test, PaintsThroughItsOwnFrame) {
  host::UserControl control;
  control.BackColor(Color::FromArgb(40, 80, 160));
  host::SolidBrush brush{Color::FromArgb(240, 200, 0)};
  int paints = 0;
  const host::Subscription paint = control.Paint.Subscribe(
      host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs& e) {
        ++paints;
        e.Graphics().FillRectangle(brush, 10, 10, 20, 20);
      }));
  Owned<host::qt::ControlWidget> widget(control);
  ShowInWindow(widget.get(), 80, 60);
  const QPoint o = OnScreen(widget.get(), 0, 0);
  const Rgb back{40, 80, 160}, square{240, 200, 0};
  Screenshot shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = TestServer().Capture();
    return paints > 0 && Near(shot.At(o.x() + 15, o.y() + 15), square);
  })) << "the square never showed; saved " << shot.Save("qt_depth16");
  EXPECT_TRUE(Near(shot.At(o.x() + 9, o.y() + 9), back)) << "left of and above the square";
  EXPECT_TRUE(Near(shot.At(o.x() + 29, o.y() + 29), square)) << "the square's last pixel";
  EXPECT_TRUE(Near(shot.At(o.x() + 30, o.y() + 30), back)) << "right of and below the square";
  EXPECT_TRUE(Near(shot.At(o.x() + 79, o.y() + 59), back)) << "the far corner, saved " << shot.Save("qt_depth16");
}

}  // namespace
}  // namespace ZembraFunctions::testing
