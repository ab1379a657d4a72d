// The Qt 6 backend's Driver for the backends' tables: a ControlWidget alone in a window on
// the private Xvfb, driven through the X server with xdotool. The widget is its own handle.
#pragma once

#include <QMenu>
#include <QPointer>

#include <optional>

#include "backends/driver.h"
#include "qt6_env.h"

namespace ZembraFunctions::testing {

class Qt6Driver : public QtTest, public backends::Driver {
 public:
  ~Qt6Driver() override;

  std::string Name() const override { return "qt6"; }
  bool HasWindows() const override { return true; }
  bool HasRun() const override { return true; }
  bool Has(backends::Ending ending) const override { return ending != backends::Ending::DestroyHandle; }
  bool Has(backends::Hiding) const override { return true; }
  // The backing store keeps the last frame, which an expose shows again.
  bool RedrawPaints() const override { return false; }

  bool Serve(std::chrono::milliseconds time, const Done& done) override { return PumpUntil(done, time); }
  void Run() override { loop_->Run(); }
  void Quit() override { loop_->Quit(); }
  void DropLoop() override { loop_.reset(); }
  void MakeLoop() override { loop_ = std::make_unique<host::qt::MessageLoop>(); }

  void Show(host::UserControl& control, int width, int height, int beside) override;
  void Close() override;
  const void* Widget() const override { return View(); }
  // The palette's window colour.
  std::optional<Rgb> BlankColour() override;
  void TryWidget(host::UserControl& control) override { host::qt::ControlWidget widget(control); }
  void Resize(int width, int height) override;
  void Redraw() override;
  void Destroy(backends::Ending ending) override;
  void Hide(backends::Hiding hiding) override;
  void Reveal(backends::Hiding hiding) override;

  void Click(int x, int y, host::MouseButtons button) override;
  void Drag(int x0, int y0, int x1, int y1) override;

  bool MenuIsOpen() override;
  std::vector<backends::ShownItem> MenuItems() override;
  // The menu's corner, at the pointer.
  std::optional<std::pair<int, int>> MenuOffset() override;
  int MenuReach() const override { return 2; }
  // Ink in the indicator column of an item's row; Fusion draws an empty box in grey, too
  // light to count.
  std::optional<std::vector<bool>> MarksShown(Screenshot& shot) override;
  void PickMenuItem(std::size_t index) override;

  backends::Shown Look() override;

 private:
  host::qt::ControlWidget* View() const { return widget_ ? widget_->get() : nullptr; }
  QWidget* Window() const { return windows_.empty() ? nullptr : windows_.back().get(); }

  std::optional<Owned<host::qt::ControlWidget>> widget_;
  host::Subscription size_changed_;
  QPointer<QMenu> menu_;  // the last menu seen open
  QPoint right_click_;    // on the screen, in logical pixels
};

}  // namespace ZembraFunctions::testing
