// What the GTK 4 tests share: a private X server and GTK 4 on it, set up once per test
// process, and a fixture with a GTK 4 message loop and helpers to wait, look and click.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/support/xvfb.h"
#include <ZembraFunctions/host/gtk4/gtk4.h>

namespace ZembraFunctions::testing {

// Starts Xvfb and initialises GTK 4 on it, with the Cairo renderer (there is no GPU).
// extra_env ("NAME=value" pairs) is set first, e.g. GDK_SCALE=2 for a HiDPI screen.
void StartGtk4OnXvfb(const std::vector<std::string>& extra_env = {});
const Xvfb& TestServer();

// Where a point of a widget is on the screen, in the screen's (device) pixels.
std::pair<int, int> OnScreen(GtkWidget* widget, double x, double y);

// The buttons of an open popover menu, in order, as GTK shows them.
struct PopoverItem {
  GtkWidget* button;
  std::string text;  // as drawn
  bool checked;
  bool checkable;  // a check item
};
std::vector<PopoverItem> PopoverItems(GtkWidget* popover);

class Gtk4Test : public ::testing::Test {
 protected:
  Gtk4Test();
  ~Gtk4Test() override;

  // Iterates the main loop until done() holds; false if it did not within the limit.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

  // A toplevel window of the given size holding the widget, shown; waits until it is
  // mapped and allocated. The fixture destroys it unless the test did.
  GtkWidget* ShowInWindow(GtkWidget* widget, int width, int height);

  // Sends a real click (press and release) through the X server, at a point of the widget.
  void Click(GtkWidget* widget, double x, double y, int button);
  // Runs xdotool with the arguments on the test's display.
  void Xdotool(const std::vector<std::string>& args);
  // A screenshot once the server has done all GTK asked of it.
  Screenshot Capture();
  // Screenshots, with the loop running in between, until one passes the check; the last
  // one is saved under the name if none did.
  bool EventuallyShows(const std::string& name, const std::function<bool(const Screenshot&)>& check,
                       Screenshot* shown = nullptr);

  std::unique_ptr<host::gtk4::MessageLoop> loop_;
  std::deque<GtkWidget*> windows_;  // weak pointers, cleared as the windows go
};

}  // namespace ZembraFunctions::testing
