// ZfControlView in GTK 3: the cases both GTKs share (view_cases.h), on a private X server.
#include "gtk_test_env.h"
#include <ZembraFunctions/host/gtk3/gtk3.h>

#include "view_cases.h"

namespace ZembraFunctions::testing {
namespace {

// Gives the shared cases their GTK 3 operations: each test passes itself as the view::Driver, and
// the overrides forward to the GtkTest fixture or call GTK directly.
class Gtk3ViewTest : public GtkTest, public view::Driver {
 protected:
  // The band count is common to all views, so a case that changes it would affect later tests.
  // This body runs before the members are destroyed, so view_ can still be used to set it.
  ~Gtk3ViewTest() override { zf_control_view_set_bands(view_.view(), 128); }

  GtkWidget* Show(GtkWidget* widget, int width, int height) override { return ShowInWindow(widget, width, height); }
  void DestroyWindow(GtkWidget* window) override { gtk_widget_destroy(window); }
  bool Pump(const std::function<bool()>& done) override { return PumpUntil(done); }
  void PumpFor(std::chrono::milliseconds time) override {
    // The condition is never met, so the pump ends only when the time is up.
    PumpUntil([] { return false; }, time);
  }
  void ClickAt(GtkWidget* widget, int x, int y, int button) override { Click(widget, x, y, button); }
  Rgb ShownAt(const Screenshot& shot, GtkWidget* widget, int x, int y) override {
    const auto [sx, sy] = OnScreen(widget, x, y);
    return shot.At(sx, sy);
  }
  // A screenshot once GTK has drawn what was due (a pump that only takes screenshots would
  // starve GTK's redraws) and the server has done all GTK asked of it.
  Screenshot Shot() override {
    // The pump comes first because the sync covers only requests GTK has already issued.
    PumpFor(std::chrono::milliseconds(20));
    gdk_display_sync(gdk_display_get_default());
    return TestServer().Capture();
  }
  void DropLoop() override { loop_.reset(); }

  // Right-clicks the view, waits for its menu, clicks one item and returns true only once the menu
  // has closed. The index counts from 0 and is not checked, so it must be below the 7 items waited
  // for.
  bool PickFromMenu(GtkWidget* view, int index) override {
    Click(view, 20, 20, 3);
    if (!PumpUntil([&] {
          GtkWidget* menu = OpenMenu(view);
          return menu && gtk_widget_get_mapped(menu) && Items(menu).size() == 7;
        }))
      return false;
    GtkWidget* item = Items(OpenMenu(view))[static_cast<std::size_t>(index)];
    // Coordinates are relative to the item: one of 120 by 24 is clicked at 60, 12. The allocation
    // is usable because the wait above required a mapped menu.
    Click(item, gtk_widget_get_allocated_width(item) / 2, gtk_widget_get_allocated_height(item) / 2, 1);
    return PumpUntil([&] { return OpenMenu(view) == nullptr; });
  }

  // The menu attached to the view while it shows.
  static GtkWidget* OpenMenu(GtkWidget* view) {
    GtkWidget* open = nullptr;
    // GTK owns this list, so it must not be freed here, unlike the one in Items.
    GList* menus = gtk_menu_get_for_attach_widget(view);
    for (GList* m = menus; m; m = m->next)
      if (gtk_widget_get_visible(GTK_WIDGET(m->data))) open = GTK_WIDGET(m->data);
    return open;
  }
  static std::vector<GtkWidget*> Items(GtkWidget* menu) {
    std::vector<GtkWidget*> items;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* c = children; c; c = c->next) items.push_back(GTK_WIDGET(c->data));
    // Frees the list's links only; the widgets still belong to the menu.
    g_list_free(children);
    return items;
  }

  view::OwnedView view_;  // to put the band count back with
};

TEST_F(Gtk3ViewTest, PropertiesReadBackAndNotifyOnce) { view::PropertiesReadBackAndNotifyOnce(*this); }
TEST_F(Gtk3ViewTest, ABuilderFileSetsEveryProperty) { view::ABuilderFileSetsEveryProperty(*this); }
TEST_F(Gtk3ViewTest, ABandCountReachesEveryView) { view::ABandCountReachesEveryView(*this); }
TEST_F(Gtk3ViewTest, ALeftClickChangesTheView) { view::ALeftClickChangesTheView(*this); }
TEST_F(Gtk3ViewTest, ASignalHandlerMayDestroyTheView) { view::ASignalHandlerMayDestroyTheView(*this); }
TEST_F(Gtk3ViewTest, BadValuesAreWarnedAndRefused) { view::BadValuesAreWarnedAndRefused(*this); }
TEST_F(Gtk3ViewTest, ATonePushedFromCShowsInItsBand) { view::ATonePushedFromCShowsInItsBand(*this); }
TEST_F(Gtk3ViewTest, AProgramsControlReplacesTheViewsOwn) {
  view::AProgramsControlReplacesTheViewsOwn<host::gtk3::ControlWidget>(*this);
}
TEST_F(Gtk3ViewTest, WithNoLoopTheViewsMakeOne) { view::WithNoLoopTheViewsMakeOne<host::gtk3::MessageLoop>(*this); }

}  // namespace
}  // namespace ZembraFunctions::testing
