// The lifetime table on the Qt 6 backend under Xvfb: every handler disposing or destroying
// the control, deleting its ControlWidget, or deleting the window, with the events brought
// about as a user would (real clicks, a real menu). The widget is its own handle, so the
// table's DestroyHandle ending is DestroyWidget here.
#include "backends/lifetime.h"
#include "qt6_driver.h"

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

using backends::Ending;
using backends::lifetime::Windows;

ZF_LIFETIME_TABLE(Qt6Lifetime, Qt6Driver, Windows::Yes, Ending::Dispose, Ending::DestroyControl, Ending::DestroyWidget,
                  Ending::DestroyWindow);

}  // namespace
}  // namespace ZembraFunctions::testing
