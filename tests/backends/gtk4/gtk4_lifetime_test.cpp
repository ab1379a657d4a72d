// The lifetime table on the GTK 4 backend under Xvfb: every handler disposing or destroying
// the control, its view (taken out of its window, so its last reference goes), the
// ControlWidget, or the whole window.
#include "backends/lifetime.h"
#include "gtk4_driver.h"

namespace ZembraFunctions::testing {
namespace {

using backends::Ending;
using backends::lifetime::Windows;

ZF_LIFETIME_TABLE(Gtk4Lifetime, Gtk4Driver, Windows::Yes, Ending::Dispose, Ending::DestroyControl, Ending::DestroyWidget,
                  Ending::DestroyHandle, Ending::DestroyWindow);

}  // namespace
}  // namespace ZembraFunctions::testing
