// The GTK 4 backend's Driver for the backends' tables and the GTK views' table: a
// ControlWidget's view alone in a window on the private Xvfb, or any widget in one, driven
// through the X server with xdotool.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "backends/driver.h"
#include "backends/gtk_view.h"
#include "backends/support/glib_complaints.h"
#include "gtk4_env.h"

namespace ZembraFunctions::testing {

class Gtk4Driver : public Gtk4Test, public backends::GtkViewDriver {
 public:
  ~Gtk4Driver() override;

  std::string Name() const override { return "gtk4"; }
  bool HasWindows() const override { return true; }
  bool HasRun() const override { return true; }
  bool Has(backends::Ending) const override { return true; }
  bool Has(backends::Hiding) const override { return true; }
  // GTK drawing the view again shows the frame it has.
  bool RedrawPaints() const override { return false; }

  bool Serve(std::chrono::milliseconds time, const Done& done) override { return PumpUntil(done, time); }
  void Run() override { loop_->Run(); }
  void Quit() override { loop_->Quit(); }
  void DropLoop() override { loop_.reset(); }
  void MakeLoop() override { loop_ = std::make_unique<host::gtk4::MessageLoop>(); }

  void Show(host::UserControl& control, int width, int height, int beside) override;
  void Close() override;
  const void* Widget() const override { return View(); }
  std::optional<Rgb> BlankColour() override { return std::nullopt; }
  void TryWidget(host::UserControl& control) override { host::gtk4::ControlWidget widget(control); }
  void Resize(int width, int height) override;
  void Redraw() override;
  void Destroy(backends::Ending ending) override;
  void Hide(backends::Hiding hiding) override;
  void Reveal(backends::Hiding hiding) override;

  void Click(int x, int y, host::MouseButtons button) override;
  void Drag(int x0, int y0, int x1, int y1) override;

  bool MenuIsOpen() override;
  std::vector<backends::ShownItem> MenuItems() override;
  std::optional<std::pair<int, int>> MenuOffset() override;
  // The popover draws its frame round the items.
  int MenuReach() const override { return 40; }
  // Shaded pixels left of an item's text, where its check mark goes.
  std::optional<std::vector<bool>> MarksShown(Screenshot& shot) override;
  void PickMenuItem(std::size_t index) override;

  backends::Shown Look() override;

  GtkWidget* ShowWidget(GtkWidget* widget, int width, int height) override { return ShowInWindow(widget, width, height); }
  void CloseWindow(GtkWidget* window) override { gtk_window_destroy(GTK_WINDOW(window)); }
  void ClickWidget(GtkWidget* widget, int x, int y, host::MouseButtons button) override {
    Gtk4Test::Click(widget, x, y, backends::XButtonNumber(button));
  }
  bool PickFromMenuOf(GtkWidget* view, std::size_t index) override;
  Screenshot Screen() override { return Capture(); }
  Rgb PixelOf(const Screenshot& shot, GtkWidget* widget, int x, int y) override;
  std::shared_ptr<void> ShowIn(host::UserControl& control, ZfControlView* view) override {
    return std::make_shared<host::gtk4::ControlWidget>(control, view);
  }
  bool LoopIsTheToolkits() const override {
    return dynamic_cast<host::gtk4::MessageLoop*>(host::MessageLoop::Current()) != nullptr;
  }

 private:
  GtkWidget* View() const { return handle_ ? handle_->Widget() : nullptr; }
  // The open menu's items, once GTK has laid them out.
  std::vector<PopoverItem> Items();
  void Forget(GtkWidget*& weak);

  const GLibComplaints complaints_;
  std::unique_ptr<host::gtk4::ControlWidget> handle_;
  host::Subscription size_changed_;
  GtkWidget* window_ = nullptr;  // a weak pointer
  GtkWidget* menu_ = nullptr;    // the last menu seen open, a weak pointer
  std::pair<int, int> right_click_{};  // on the screen, in device pixels
};

}  // namespace ZembraFunctions::testing
