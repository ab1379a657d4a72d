// The Qt 6 Driver: the widget in a top-level window, real input through the X server.
#include "qt6_driver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWindow>

#include <cmath>

namespace ZembraFunctions::testing {

Qt6Driver::~Qt6Driver() { Close(); }

// With beside at 0 or less the control fills its own window. Otherwise it shares a row with a
// label: width 120 and beside 40 make a window 160 wide.
void Qt6Driver::Show(host::UserControl& control, int width, int height, int beside) {
  widget_.emplace(control);
  // Subscribed before the window is shown, so that sizes given by the first layout are reported
  // too.
  size_changed_ = View()->SizeChanged.Subscribe([this](host::UserControl& c) { RaiseSizeChanged(c); });
  if (beside <= 0) {
    ShowInWindow(View(), width, height);
    return;
  }
  QWidget* window = windows_.emplace_back().get();
  auto layout = std::make_unique<QHBoxLayout>();
  // The style's default margins and spacing would move the widget off the window's corner and need
  // more than width + beside.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A fixed size keeps the layout from stretching the widget, so a later Resize changes the window
  // around it but not the widget.
  View()->setFixedSize(width, height);
  auto other = std::make_unique<QLabel>("beside");
  other->setFixedSize(beside, height);
  layout->addWidget(View());
  layout->addWidget(other.release());
  window->setLayout(layout.release());
  window->resize(width + beside, height);
  window->show();
  // The native window exists only once shown, and the layout sizes its children later still, so
  // both are waited for.
  EXPECT_TRUE(PumpUntil([&] {
    return window->windowHandle() && window->windowHandle()->isExposed() && View()->width() == width &&
           View()->height() == height;
  })) << "the window did not come up";
}

void Qt6Driver::Close() {
  menu_.clear();
  // The widget goes before its window: a QObject leaves its parent as it dies, so the window does
  // not delete it again.
  size_changed_.Reset();
  widget_.reset();
  windows_.clear();
}

void Qt6Driver::Resize(int width, int height) {
  if (QWidget* window = Window()) window->resize(width, height);
}

void Qt6Driver::Redraw() {
  if (host::qt::ControlWidget* widget = View()) widget->update();
}

// The lifetime table's Run disposes or destroys the control itself and sends other endings here;
// one that matches neither test does nothing.
void Qt6Driver::Destroy(backends::Ending ending) {
  if (ending == backends::Ending::DestroyWidget && widget_) widget_->Reset();
  if (ending == backends::Ending::DestroyWindow) windows_.clear();
}

void Qt6Driver::Hide(backends::Hiding hiding) {
  QWidget* window = Window();
  if (!window || !View()) return;
  // Minimised as far as Qt knows: there is no window manager to do more.
  if (hiding == backends::Hiding::Hidden)
    window->hide();
  else
    window->setWindowState(Qt::WindowMinimized);
  // Qt counts a minimised widget as visible, hence the second test.
  ASSERT_TRUE(PumpUntil([&] { return !View()->isVisible() || window->isMinimized(); }));
}

void Qt6Driver::Reveal(backends::Hiding hiding) {
  QWidget* window = Window();
  if (!window) return;
  if (hiding == backends::Hiding::Hidden)
    window->show();
  else
    window->setWindowState(Qt::WindowNoState);
}

void Qt6Driver::Click(int x, int y, host::MouseButtons button) {
  host::qt::ControlWidget* widget = View();
  // Clicking a widget that is gone or hidden does nothing, which lets the lifetime table click on
  // after an ending.
  if (!widget || !widget->isVisible()) return;
  // Kept in screen coordinates for MenuOffset to measure from.
  if (button == host::MouseButtons::Right) right_click_ = widget->mapToGlobal(QPoint(x, y));
  QtTest::Click(widget, x, y, backends::XButtonNumber(button));
}

void Qt6Driver::Drag(int x0, int y0, int x1, int y1) {
  host::qt::ControlWidget* widget = View();
  if (!widget || !widget->isVisible()) return;
  const QPoint a = OnScreen(widget, x0, y0), b = OnScreen(widget, x1, y1);
  // One xdotool call carries the whole drag, so press, move and release stay in order.
  Xdotool({"mousemove", std::to_string(a.x()), std::to_string(a.y()), "mousedown", "1", "mousemove", std::to_string(b.x()),
           std::to_string(b.y()), "mouseup", "1"});
}

std::optional<Rgb> Qt6Driver::BlankColour() {
  if (!View()) return std::nullopt;
  const QColor blank = View()->palette().window().color();
  return Rgb{blank.red(), blank.green(), blank.blue()};
}

bool Qt6Driver::MenuIsOpen() {
  // menu_ keeps the last menu seen, so one left on screen after its widget has gone still counts
  // as open.
  if (QMenu* open = View() ? View()->OpenMenu() : nullptr) menu_ = open;
  return menu_ && menu_->isVisible() && menu_->windowHandle() && menu_->windowHandle()->isExposed();
}

std::vector<backends::ShownItem> Qt6Driver::MenuItems() {
  std::vector<backends::ShownItem> items;
  // MenuIsOpen also refreshes menu_, so it must run before menu_ is read.
  if (!MenuIsOpen()) return items;
  for (const QAction* action : menu_->actions())
    items.push_back({action->text().toStdString(), action->isChecked(), action->isCheckable()});
  return items;
}

std::optional<std::pair<int, int>> Qt6Driver::MenuOffset() {
  if (!MenuIsOpen()) return std::nullopt;
  const QPoint offset = menu_->geometry().topLeft() - right_click_;
  return std::make_pair(offset.x(), offset.y());
}

std::optional<std::vector<bool>> Qt6Driver::MarksShown(Screenshot& shot) {
  // A closed menu gives an empty list and leaves shot as it was.
  if (!MenuIsOpen()) return std::vector<bool>{};
  shot = TestServer().Capture();
  std::vector<bool> marks;
  for (const QAction* action : menu_->actions()) {
    const QRect row = menu_->actionGeometry(const_cast<QAction*>(action));
    const QPoint at = OnScreen(menu_, row.x(), row.y());
    int ink = 0;
    for (int y = 0; y < row.height(); ++y)
      for (int x = 0; x < 26; ++x) {
        const Rgb c = shot.At(at.x() + x, at.y() + y);
        // Counts dark pixels in the row's first 26 columns; a channel at 100 or above rules a
        // pixel out.
        ink += c.r < 100 && c.g < 100 && c.b < 100;
      }
    // Five stray dark pixels leave a row unmarked, six mark it.
    marks.push_back(ink >= 6);
  }
  return marks;
}

void Qt6Driver::PickMenuItem(std::size_t index) {
  if (!MenuIsOpen() || index >= static_cast<std::size_t>(menu_->actions().size())) return;
  const QRect box = menu_->actionGeometry(menu_->actions().at(static_cast<int>(index)));
  QtTest::Click(menu_, box.center().x(), box.center().y(), 1);
}

backends::Shown Qt6Driver::Look() {
  // Lets pending paints reach the screen before the capture.
  PumpFor(std::chrono::milliseconds(20));
  backends::Shown shown;
  shown.shot = TestServer().Capture();
  if (host::qt::ControlWidget* widget = View(); widget && widget->isVisible()) {
    // Rounded to a whole number: a ratio of 1.5 gives 2.
    shown.scale = static_cast<int>(std::lround(widget->devicePixelRatioF()));
    const QPoint origin = OnScreen(widget, 0, 0);
    shown.x0 = origin.x();
    shown.y0 = origin.y();
  }
  return shown;
}

}  // namespace ZembraFunctions::testing
