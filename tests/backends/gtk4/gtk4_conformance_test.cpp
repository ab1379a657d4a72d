// The backends' table on the GTK 4 backend under Xvfb.
#include "backends/conformance.h"
#include "gtk4_driver.h"

namespace ZembraFunctions::testing {
namespace {

ZF_CONFORMANCE_TABLE(Gtk4Conformance, Gtk4Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
