// What the in-process GTK3 tests share: a private X server and GTK on it, set up once per
// test process, and a fixture with a GTK message loop and helpers to wait and click.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "backends/support/xvfb.h"
#include <ZembraFunctions/host/gtk3/gtk3.h>

namespace ZembraFunctions::testing {

// Starts Xvfb and initialises GTK on it. extra_env ("NAME=value" pairs) is set first,
// e.g. GDK_SCALE=2 for a HiDPI screen.
void StartGtkOnXvfb(const std::vector<std::string>& extra_env = {});
const Xvfb& TestServer();

class GtkTest : public ::testing::Test {
 protected:
  GtkTest();
  ~GtkTest() override;

  // Iterates the main loop until done() holds; false if it did not within the limit.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

  // A toplevel window of the given size holding the widget, shown; waits until it is mapped.
  GtkWidget* ShowInWindow(GtkWidget* widget, int width, int height);

  // Where a point of the widget (in logical pixels) is on the screen, in its device pixels.
  std::pair<int, int> OnScreen(GtkWidget* widget, int x, int y) const;

  // Sends a real click (press and release) through the X server, at a point of the widget.
  void Click(GtkWidget* widget, int x, int y, int button);
  // Runs xdotool with the arguments on the test's display.
  void Xdotool(const std::vector<std::string>& args);

  std::unique_ptr<host::gtk3::MessageLoop> loop_;
  std::vector<GtkWidget*> windows_;
};

}  // namespace ZembraFunctions::testing
