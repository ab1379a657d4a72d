// What is particular to the Qt 6 backend on a private X server: a translucent background,
// a place in a layout, QApplication::exec and the last window closing, and the widget's
// Control(). What every backend does is in the backends' table (qt6_conformance_test.cpp).
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>
#include <vector>

#include "qt6_env.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using host::Color;
using host::UserControl;
using host::qt::ControlWidget;

// A control that paints a 10 x 10 square at (5, 5) and counts its paints.
struct Probe {
  UserControl control;
  host::SolidBrush brush{Color::FromArgb(200, 0, 0)};
  int paints = 0;
  host::Delegate<void(UserControl&, host::PaintEventArgs&)> on_paint{[this](UserControl&, host::PaintEventArgs& e) {
    ++paints;
    e.Graphics().FillRectangle(brush, 5, 5, 10, 10);
  }};

  Probe() {
    control.BackColor(Color::FromArgb(10, 20, 30));
    control.Paint += on_paint;
  }
};

class QtBackendTest : public QtTest {
 protected:
  // Screenshots until the widget's pixel at (x, y) has the colour; the last one.
  Screenshot ShownWith(const QWidget* widget, Rgb colour, int x = 0, int y = 0) {
    Screenshot shot;
    PumpUntil([&] {
      shot = TestServer().Capture();
      const QPoint at = OnScreen(widget, x, y);
      return shot.At(at.x(), at.y()) == colour;
    });
    return shot;
  }

  Probe probe_;
};

TEST_F(QtBackendTest, ATranslucentBackColorIsPaintedAsItIs) {
  // The frame replaces what is under the widget, as the GTK backend's does; over the
  // X server's opaque window only the premultiplied colour shows.
  probe_.control.BackColor(Color::FromArgb(128, 200, 100, 0));
  Owned<ControlWidget> widget(probe_.control);
  ShowInWindow(widget.get(), 40, 40);
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0; }));
  const Rgb expected{100, 50, 0};
  const Screenshot shot = ShownWith(widget.get(), expected);
  const QPoint o = OnScreen(widget.get(), 30, 30);
  EXPECT_EQ(shot.At(o.x(), o.y()), expected) << "saved " << shot.Save("qt_translucent");
}

TEST_F(QtBackendTest, FitsInALayoutBesideOtherWidgets) {
  Owned<QWidget> window;
  auto layout = std::make_unique<QVBoxLayout>();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto label = std::make_unique<QLabel>("above");
  label->setFixedHeight(30);
  layout->addWidget(label.release());
  Owned<ControlWidget> owned(probe_.control);
  ControlWidget* widget = owned.get();
  layout->addWidget(widget);
  window->setLayout(layout.release());
  window->resize(150, 130);
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return probe_.paints > 0 && probe_.control.Height() == 100; }));
  EXPECT_EQ(probe_.control.Width(), 150);
  const Screenshot shot = ShownWith(widget, {200, 0, 0}, 6, 6);
  const QPoint o = OnScreen(widget, 0, 0);
  EXPECT_EQ(shot.At(o.x() + 6, o.y() + 6), (Rgb{200, 0, 0})) << "the square, saved " << shot.Save("qt_layout");
}

// A program that runs QApplication::exec itself rather than Run: exec returns, and the next
// Iterate throws what the handler threw.
TEST_F(QtBackendTest, AHandlersExceptionEndsExecAndComesOutOfTheNextIterate) {
  host::Timer timer;
  const host::Subscription tick_fail = timer.Tick.Subscribe([&](host::Timer& t, const host::EventArgs&) {
    t.Stop();
    throw std::runtime_error("tick failed");
  });
  timer.Interval(5);
  timer.Start();
  QTimer guard;  // ends exec should the failure not
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(0); });
  guard.start(5000);
  EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
  EXPECT_THROW(loop_->Iterate(false), std::runtime_error);
}

TEST_F(QtBackendTest, RunEndsWhenTheLastWindowCloses) {
  Owned<ControlWidget> widget(probe_.control);
  QWidget* window = ShowInWindow(widget.get(), 40, 40);
  QApplication::setQuitOnLastWindowClosed(true);
  QTimer later, guard;
  later.setSingleShot(true);
  guard.setSingleShot(true);
  bool timed_out = false;
  QObject::connect(&later, &QTimer::timeout, [&] { window->close(); });
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    loop_->Quit();
  });
  later.start(20);
  guard.start(5000);
  loop_->Run();
  QApplication::setQuitOnLastWindowClosed(false);
  EXPECT_FALSE(timed_out) << "Run went on after the last window closed";
}

// Control() says when the widget has let go of its control: once the control is disposed or
// destroyed, or the loop went.
TEST_F(QtBackendTest, ControlIsNullOnceTheControlOrTheLoopGoes) {
  for (const bool destroy : {false, true}) {
    auto probe = std::make_unique<Probe>();
    Owned<ControlWidget> widget(probe->control);
    EXPECT_EQ(widget->Control(), &probe->control);
    if (destroy)
      probe.reset();
    else
      probe->control.Dispose();
    EXPECT_EQ(widget->Control(), nullptr) << (destroy ? "destroyed" : "disposed");
  }
  Owned<ControlWidget> widget(probe_.control);
  loop_.reset();
  EXPECT_EQ(widget->Control(), nullptr) << "the loop went";
}

}  // namespace
}  // namespace ZembraFunctions::testing
