// The lifetime table on the Qt backend under Xvfb: every handler disposing or destroying the
// control, deleting its ControlWidget, or deleting the window, with the events brought about
// as a user would (real clicks, a real menu). The widget is its own handle, so the table's
// DestroyHandle ending is DestroyWidget here.
#include <QMenu>
#include <QWindow>

#include <optional>

#include "../lifetime_cases.h"
#include "qt_test_env.h"

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using host::qt::ControlWidget;
using lifetime::Ending;

// How long the loop runs after a repaint, click or pick before the table looks: the backend
// raises what they bring in its next pass, well within this. Checks that nothing happens
// wait this long too, so it is kept short.
constexpr std::chrono::milliseconds kSettle(500);

class QtLifetimeTest : public QtTest, public lifetime::Driver, public ::testing::WithParamInterface<lifetime::Case> {
 protected:
  static constexpr int kWidth = 120, kHeight = 80;

  ~QtLifetimeTest() override { Close(); }

  bool Has(Ending ending) const override { return ending != Ending::DestroyHandle; }

  void Show(Visualization& control) override {
    widget_.emplace(control);
    ShowInWindow(widget_->get(), kWidth, kHeight);
    // Up with its first frame, so that the first repaint asked for is not a wait for the window.
    bool painted = false;
    const host::Subscription first = control.Paint.Subscribe(
        host::Delegate<void(host::UserControl&, host::PaintEventArgs&)>([&](host::UserControl&, host::PaintEventArgs&) { painted = true; }));
    EXPECT_TRUE(PumpUntil([&] { return painted; })) << "the control was not painted once shown";
  }

  void Repaint(const Done& done) override {
    if (ControlWidget* widget = Widget(); widget && widget->Control()) widget->Control()->Invalidate();
    PumpUntil(done, kSettle);
  }

  void Click(host::MouseButtons button, const Done& done) override {
    ControlWidget* widget = Widget();
    if (!widget || !widget->isVisible()) return;
    QtTest::Click(widget, kWidth / 2, kHeight / 2, button == host::MouseButtons::Right ? 3 : 1);
    PumpUntil(done, kSettle);
  }

  bool MenuIsOpen() override {
    ControlWidget* widget = Widget();
    QMenu* menu = widget ? widget->OpenMenu() : nullptr;
    return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
  }

  void PickMenuItem(std::size_t index, const Done& done) override {
    if (!MenuIsOpen()) return;
    QMenu& menu = *Widget()->OpenMenu();
    const QRect box = menu.actionGeometry(menu.actions().at(static_cast<int>(index)));
    QtTest::Click(&menu, box.center().x(), box.center().y(), 1);
    PumpUntil(done, kSettle);
  }

  void Serve(std::chrono::milliseconds time, const Done& done) override { PumpUntil(done, time); }

  void Destroy(Ending ending) override {
    if (ending == Ending::DestroyWidget && widget_) widget_->Reset();
    if (ending == Ending::DestroyWindow) windows_.clear();
  }

  void Close() override {
    widget_.reset();
    windows_.clear();
  }

  ControlWidget* Widget() const { return widget_ ? widget_->get() : nullptr; }

  std::optional<Owned<ControlWidget>> widget_;
};

TEST_P(QtLifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) {
  lifetime::Run(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, QtLifetimeTest,
                         ::testing::ValuesIn(lifetime::Cases({Ending::Dispose, Ending::DestroyControl,
                                                              Ending::DestroyWidget, Ending::DestroyWindow})),
                         lifetime::CaseName);

}  // namespace
}  // namespace ZembraFunctions::testing
