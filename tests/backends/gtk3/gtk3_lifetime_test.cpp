// The lifetime table on the GTK3 backend under Xvfb: every handler disposing or destroying
// the control, its GtkWidget, the ControlWidget that owns it, or the whole window.
#include "backends/lifetime.h"
#include "gtk3_driver.h"

namespace ZembraFunctions::testing {
namespace {

using backends::Ending;
using backends::lifetime::Windows;

ZF_LIFETIME_TABLE(Gtk3Lifetime, Gtk3Driver, Windows::Yes, Ending::Dispose, Ending::DestroyControl, Ending::DestroyWidget,
                  Ending::DestroyHandle, Ending::DestroyWindow);

}  // namespace
}  // namespace ZembraFunctions::testing
