// The GTK views' table on the GTK 4 backend's ZfControlView under Xvfb.
#include "backends/gtk_view.h"
#include "gtk4_driver.h"

namespace ZembraFunctions::testing {
namespace {

ZF_GTK_VIEW_TABLE(Gtk4View, Gtk4Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
