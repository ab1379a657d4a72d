// ZfControlView in GTK 4: the cases both GTKs share (view_cases.h), on a private X server.
#include "gtk4_test_env.h"
#include <ZembraFunctions/host/gtk4/gtk4.h>

#include "view_cases.h"

namespace ZembraFunctions::testing {
namespace {

// The GTK 4 counterpart of the driver for the shared cases: window, click and capture calls go to
// the Gtk4Test fixture, while the menu is found by walking the view's child widgets.
class Gtk4ViewTest : public Gtk4Test, public view::Driver {
 protected:
  // Puts the shared band count back after each test, while view_ still exists, so the next test
  // does not inherit a changed one.
  ~Gtk4ViewTest() override { zf_control_view_set_bands(view_.view(), 128); }

  GtkWidget* Show(GtkWidget* widget, int width, int height) override { return ShowInWindow(widget, width, height); }
  void DestroyWindow(GtkWidget* window) override { gtk_window_destroy(GTK_WINDOW(window)); }
  bool Pump(const std::function<bool()>& done) override { return PumpUntil(done); }
  // The qualification is needed: a plain PumpFor would find this override and call itself without
  // end.
  void PumpFor(std::chrono::milliseconds time) override { Gtk4Test::PumpFor(time); }
  void ClickAt(GtkWidget* widget, int x, int y, int button) override { Click(widget, x, y, button); }
  Rgb ShownAt(const Screenshot& shot, GtkWidget* widget, int x, int y) override {
    const auto [sx, sy] = OnScreen(widget, x, y);
    return shot.At(sx, sy);
  }
  Screenshot Shot() override { return Capture(); }
  void DropLoop() override { loop_.reset(); }

  bool PickFromMenu(GtkWidget* view, int index) override {
    Click(view, 20, 20, 3);
    if (!PumpUntil([&] {
          // OpenMenu gives null until the popover shows, so ShownItems is called with null on
          // early turns. The size is tested first, which keeps back() from being called on an
          // empty list.
          const auto items = ShownItems(OpenMenu(view));
          return items.size() == 7 && gtk_widget_get_mapped(items.back().button);
        }))
      return false;
    // Until the popover is where GTK put it.
    PumpFor(std::chrono::milliseconds(100));
    // The menu and its items are looked up again after the pause, so no pointer from the wait is
    // kept. The index must be from 0 to 6.
    GtkWidget* item = ShownItems(OpenMenu(view))[static_cast<std::size_t>(index)].button;
    // Divides by 2.0 to keep half pixels: a width of 121 gives 60.5.
    Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
    return PumpUntil([&] { return OpenMenu(view) == nullptr; });
  }

  // The view's popover menu while it shows.
  static GtkWidget* OpenMenu(GtkWidget* view) {
    // A GTK 4 popover is a child of the widget it is attached to, so the view's direct children
    // are enough. The first visible one is returned, and a hidden popover counts as closed.
    for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) return child;
    return nullptr;
  }

  view::OwnedView view_;  // to put the band count back with
};

TEST_F(Gtk4ViewTest, PropertiesReadBackAndNotifyOnce) { view::PropertiesReadBackAndNotifyOnce(*this); }
TEST_F(Gtk4ViewTest, ABuilderFileSetsEveryProperty) { view::ABuilderFileSetsEveryProperty(*this); }
TEST_F(Gtk4ViewTest, ABandCountReachesEveryView) { view::ABandCountReachesEveryView(*this); }
TEST_F(Gtk4ViewTest, ALeftClickChangesTheView) { view::ALeftClickChangesTheView(*this); }
TEST_F(Gtk4ViewTest, ASignalHandlerMayDestroyTheView) { view::ASignalHandlerMayDestroyTheView(*this); }
TEST_F(Gtk4ViewTest, BadValuesAreWarnedAndRefused) { view::BadValuesAreWarnedAndRefused(*this); }
TEST_F(Gtk4ViewTest, ATonePushedFromCShowsInItsBand) { view::ATonePushedFromCShowsInItsBand(*this); }
TEST_F(Gtk4ViewTest, AProgramsControlReplacesTheViewsOwn) {
  view::AProgramsControlReplacesTheViewsOwn<host::gtk4::ControlWidget>(*this);
}
TEST_F(Gtk4ViewTest, WithNoLoopTheViewsMakeOne) { view::WithNoLoopTheViewsMakeOne<host::gtk4::MessageLoop>(*this); }

}  // namespace
}  // namespace ZembraFunctions::testing
