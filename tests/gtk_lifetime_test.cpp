// The lifetime table on the GTK3 backend under Xvfb: every handler disposing or destroying
// the control, its GtkWidget, the ControlWidget that owns it, or the whole window.
#include <optional>

#include "gtk_test_env.h"
#include "lifetime_cases.h"

namespace ZembraFunctions::testing {
namespace {

using lifetime::Ending;

// Counts GTK's and GLib's complaints: touching a destroyed widget usually shows up as one.
class Complaints {
 public:
  // Handlers go in following the order of kDomains, so ids_[i] belongs to kDomains[i]. The
  // destructor relies on that pairing because GLib removes a handler by domain and id together.
  Complaints() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &Count, this));
  }
  ~Complaints() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }
  int count = 0;

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib", "GLib-GObject"};
  // The failure is recorded as soon as the message arrives, with its text; count only gives the
  // test a total to check at the end.
  static void Count(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
    ++static_cast<Complaints*>(data)->count;
    ADD_FAILURE() << domain << ": " << message;
  }
  std::vector<guint> ids_;
};

class GtkLifetimeTest : public GtkTest, public lifetime::Driver, public ::testing::WithParamInterface<lifetime::Case> {
 protected:
  static constexpr int kWidth = 120, kHeight = 80;

  // Close() may already have run. By then both pointers are null, so a second call only pumps the
  // loop for another 20 ms.
  ~GtkLifetimeTest() override { Close(); }

  bool Has(Ending) const override { return true; }

  void Show(Visualization& control) override {
    handle_ = std::make_unique<host::gtk3::ControlWidget>(control);
    window_ = ShowInWindow(handle_->Widget(), kWidth, kHeight);
    windows_.pop_back();  // this driver owns it
    window_destroyed_ = false;
  }

  // With the handle gone there is nothing to queue, but the loop still runs until done holds or
  // five seconds pass.
  void Repaint(const Done& done) override {
    if (GtkWidget* widget = Widget()) gtk_widget_queue_draw(widget);
    PumpUntil(done, std::chrono::seconds(5));
  }

  void Click(host::MouseButtons button, const Done& done) override {
    GtkWidget* widget = Widget();
    // Returns at once when there is no mapped widget to click, instead of waiting out the five
    // seconds.
    if (!widget || !gtk_widget_get_mapped(widget)) return;
    // GTK numbers the left button 1 and the right button 3. The click lands in the middle of the
    // control, at (60, 40).
    GtkTest::Click(widget, kWidth / 2, kHeight / 2, button == host::MouseButtons::Right ? 3 : 1);
    PumpUntil(done, std::chrono::seconds(5));
  }

  bool MenuIsOpen() override { return handle_ && handle_->OpenMenu() && gtk_widget_get_mapped(handle_->OpenMenu()); }

  void PickMenuItem(std::size_t index, const Done& done) override {
    if (!MenuIsOpen()) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(handle_->OpenMenu()));
    // An index past the end gives null, which the assertion below catches. The list belongs to the
    // caller but the widgets in it do not, so item stays usable after g_list_free.
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(children, static_cast<guint>(index)));
    g_list_free(children);
    ASSERT_NE(item, nullptr);
    GtkTest::Click(item, gtk_widget_get_allocated_width(item) / 2, gtk_widget_get_allocated_height(item) / 2, 1);
    PumpUntil(done, std::chrono::seconds(5));
  }

  void Serve(std::chrono::milliseconds time, const Done& done) override { PumpUntil(done, time); }

  void Destroy(Ending ending) override {
    switch (ending) {
      case Ending::DestroyWidget:
        if (GtkWidget* widget = Widget()) gtk_widget_destroy(widget);
        break;
      case Ending::DestroyHandle:
        handle_.reset();
        break;
      case Ending::DestroyWindow:
        DestroyWindow();
        break;
      // Dispose and DestroyControl end up here and do nothing, as they name no GTK object this
      // driver holds.
      default:
        break;
    }
  }

  // The handle goes first, then the window, and our own reference last, so window_ still points to
  // a live object while it is being destroyed. The predicate is never true, so the final pump runs
  // its full 20 ms.
  void Close() override {
    handle_.reset();
    DestroyWindow();
    if (window_) g_object_unref(window_);
    window_ = nullptr;
    PumpUntil([] { return false; }, std::chrono::milliseconds(20));
  }

  GtkWidget* Widget() const { return handle_ ? handle_->Widget() : nullptr; }

  void DestroyWindow() {
    if (!window_ || window_destroyed_) return;
    // Set before the destroy call, so a handler that gets back here during destruction returns
    // early. It also stops Close() from destroying the window again after Ending::DestroyWindow.
    window_destroyed_ = true;
    gtk_widget_destroy(window_);
  }

  std::unique_ptr<host::gtk3::ControlWidget> handle_;
  GtkWidget* window_ = nullptr;  // our reference
  bool window_destroyed_ = false;
};

TEST_P(GtkLifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) {
  // Local to the test body, so the log handlers are removed before the fixture's destructor calls
  // Close().
  Complaints complaints;
  lifetime::Run(*this, GetParam());
  EXPECT_EQ(complaints.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, GtkLifetimeTest,
                         ::testing::ValuesIn(lifetime::Cases({Ending::Dispose, Ending::DestroyControl, Ending::DestroyWidget,
                                                              Ending::DestroyHandle, Ending::DestroyWindow})),
                         lifetime::CaseName);

}  // namespace
}  // namespace ZembraFunctions::testing
