// The lifetime table on the GTK 4 backend under Xvfb: every handler disposing or destroying
// the control, its view (taken out of its window, so its last reference goes), the
// ControlWidget, or the whole window.
#include <optional>

#include "gtk4_test_env.h"
#include "lifetime_cases.h"

namespace ZembraFunctions::testing {
namespace {

using lifetime::Ending;

// Counts GTK's and GLib's complaints: touching a destroyed widget usually shows up as one.
class Complaints {
 public:
  // Registers the handler once per domain and keeps the ids in the order of kDomains, since GLib
  // needs both the domain and its id to remove a handler.
  Complaints() {
    for (const char* domain : kDomains)
      ids_.push_back(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), &Count, this));
  }
  ~Complaints() {
    for (std::size_t i = 0; i < ids_.size(); ++i) g_log_remove_handler(kDomains[i], ids_[i]);
  }

 private:
  static constexpr const char* kDomains[] = {"Gtk", "Gdk", "Gsk", "GLib", "GLib-GObject"};
  // Records a failure without stopping the test, so one run can report several messages.
  static void Count(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer) {
    ADD_FAILURE() << domain << ": " << message;
  }
  std::vector<guint> ids_;
};

// Gives the shared lifetime cases their GTK actions. A handler may end the control, view, handle
// or window in the middle of an action, so the methods check what is left before they touch it.
class Gtk4LifetimeTest : public Gtk4Test, public lifetime::Driver, public ::testing::WithParamInterface<lifetime::Case> {
 protected:
  static constexpr int kWidth = 120, kHeight = 80;

  // Close may already have run; it accepts an empty handle and a null window, so a second call
  // does no harm.
  ~Gtk4LifetimeTest() override { Close(); }

  bool Has(Ending) const override { return true; }

  void Show(Visualization& control) override {
    control_ = &control;
    watch_.emplace(control);
    handle_ = std::make_unique<host::gtk4::ControlWidget>(control);
    window_ = ShowInWindow(handle_->Widget(), kWidth, kHeight);
    // GObject clears window_ when the window is destroyed, whoever destroys it, so a null check is
    // enough elsewhere.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }

  // What makes this backend paint: the control asking for it.
  void Repaint(const Done& done) override {
    // control_ is a raw pointer that stays set until Close, so the watch decides whether it may
    // still be used.
    if (watch_ && *watch_) control_->Invalidate();
    PumpUntil(done, std::chrono::seconds(5));
  }

  void Click(host::MouseButtons button, const Done& done) override {
    GtkWidget* view = View();
    if (!view || !gtk_widget_get_mapped(view)) return;
    // Clicks the middle of the view, logical point (60, 40), with GDK button 3 for right and 1 for
    // anything else.
    Gtk4Test::Click(view, kWidth / 2, kHeight / 2, button == host::MouseButtons::Right ? 3 : 1);
    PumpUntil(done, std::chrono::seconds(5));
  }

  bool MenuIsOpen() override { return handle_ && handle_->OpenMenu() && gtk_widget_get_mapped(handle_->OpenMenu()); }

  void PickMenuItem(std::size_t index, const Done& done) override {
    if (!MenuIsOpen()) return;
    std::vector<ShownItem> items;
    // The items are read again on each try, until the wanted one is mapped and has a width; the
    // click point below is half its size, so it needs a finished layout.
    PumpUntil([&] {
      items = ShownItems(handle_->OpenMenu());
      return items.size() > index && gtk_widget_get_mapped(items[index].button) &&
             gtk_widget_get_width(items[index].button) > 0;
    });
    ASSERT_GT(items.size(), index);
    GtkWidget* item = items[index].button;
    Gtk4Test::Click(item, gtk_widget_get_width(item) / 2.0, gtk_widget_get_height(item) / 2.0, 1);
    PumpUntil(done, std::chrono::seconds(5));
  }

  void Serve(std::chrono::milliseconds time, const Done& done) override { PumpUntil(done, time); }

  void Destroy(Ending ending) override {
    switch (ending) {
      case Ending::DestroyWidget:
        // The window holds the view's only reference.
        if (window_ && View()) gtk_window_set_child(GTK_WINDOW(window_), nullptr);
        break;
      case Ending::DestroyHandle:
        handle_.reset();
        break;
      case Ending::DestroyWindow:
        if (window_) gtk_window_destroy(GTK_WINDOW(window_));
        break;
      // Dispose and DestroyControl end up here and do nothing.
      default:
        break;
    }
  }

  void Close() override {
    handle_.reset();
    if (GtkWidget* window = std::exchange(window_, nullptr)) {
      // The weak pointer goes before the window does, so GObject keeps no address inside this
      // fixture. If the window is already gone, window_ is null and both calls are skipped.
      g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_));
      gtk_window_destroy(GTK_WINDOW(window));
    }
    watch_.reset();
    control_ = nullptr;
    PumpFor(std::chrono::milliseconds(20));
  }

  GtkWidget* View() const { return handle_ ? handle_->Widget() : nullptr; }

  // Not owned; Show sets it and Close clears it.
  Visualization* control_ = nullptr;
  std::optional<host::ControlWatch> watch_;
  std::unique_ptr<host::gtk4::ControlWidget> handle_;
  GtkWidget* window_ = nullptr;  // a weak pointer
};

TEST_P(Gtk4LifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) {
  const Complaints complaints;
  lifetime::Run(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, Gtk4LifetimeTest,
                         ::testing::ValuesIn(lifetime::Cases({Ending::Dispose, Ending::DestroyControl, Ending::DestroyWidget,
                                                              Ending::DestroyHandle, Ending::DestroyWindow})),
                         lifetime::CaseName);

}  // namespace
}  // namespace ZembraFunctions::testing
