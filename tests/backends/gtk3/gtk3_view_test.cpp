// The GTK views' table on the GTK3 backend's ZfControlView under Xvfb.
#include "backends/gtk_view.h"
#include "gtk3_driver.h"

namespace ZembraFunctions::testing {
namespace {

ZF_GTK_VIEW_TABLE(Gtk3View, Gtk3Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
