// The backends' table on the GTK3 backend under Xvfb.
#include "backends/conformance.h"
#include "gtk3_driver.h"

namespace ZembraFunctions::testing {
namespace {

ZF_CONFORMANCE_TABLE(Gtk3Conformance, Gtk3Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
