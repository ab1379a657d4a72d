// The GTK views' table: what ZfControlView does alike in GTK 3 and GTK 4 (its properties and
// their notifications, GtkBuilder files, the C functions, a band count every view hears of,
// its signals' handlers ending it, its own control and loop), written once on the backends'
// Driver pattern. A GTK backend's Driver implements GtkViewDriver, which adds plain GTK
// widgets to what the backends' tables ask, and runs the table:
//   ZF_GTK_VIEW_TABLE(Gtk3View, Gtk3Driver);
// The cases are built into each GTK's driver library (gtk_view.cpp, with ZF_TEST_GTK4 for
// GTK 4): GtkWidget, GdkRGBA and the view's C functions have the same names in both.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

#include "conformance.h"
#include "driver.h"

typedef struct _ZfControlView ZfControlView;

namespace ZembraFunctions::testing::backends {

class GtkViewDriver : public Driver {
 public:
  // A toplevel window of the given logical size holding the widget, shown and allocated;
  // the Driver destroys it at the end unless a case did (CloseWindow).
  virtual GtkWidget* ShowWidget(GtkWidget* widget, int width, int height) = 0;
  virtual void CloseWindow(GtkWidget* window) = 0;
  // A real click through the X server at a logical point of the widget; returns at once.
  virtual void ClickWidget(GtkWidget* widget, int x, int y, host::MouseButtons button) = 0;
  // Right-clicks the view, then clicks its menu's item at that index; true once the menu
  // has closed again.
  virtual bool PickFromMenuOf(GtkWidget* view, std::size_t index) = 0;
  // The screen, once GTK has drawn what was due.
  virtual Screenshot Screen() = 0;
  // The screen's pixel at a logical point of the widget.
  virtual Rgb PixelOf(const Screenshot& shot, GtkWidget* widget, int x, int y) = 0;
  // Shows the program's control in the view with the toolkit's ControlWidget, until the
  // handle returned goes; throws what that constructor throws.
  virtual std::shared_ptr<void> ShowIn(host::UserControl& control, ZfControlView* view) = 0;
  // Whether the process's loop is the toolkit's.
  virtual bool LoopIsTheToolkits() const = 0;
};

struct ViewCase {
  const char* name;
  void (*run)(GtkViewDriver& driver);
};
inline void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

const std::vector<ViewCase>& GtkViewCases();

// The band count is the process's: each case leaves it as it found it, the default.
class BandsPutBack {
 public:
  BandsPutBack() = default;
  ~BandsPutBack();
  BandsPutBack(const BandsPutBack&) = delete;
  BandsPutBack& operator=(const BandsPutBack&) = delete;
};

}  // namespace ZembraFunctions::testing::backends

#define ZF_GTK_VIEW_TABLE(Suite, DriverClass) \
  ZF_BACKEND_TABLE_(Suite, DriverClass, ViewCase, GtkViewCases, const ::ZembraFunctions::testing::backends::BandsPutBack put_back)
