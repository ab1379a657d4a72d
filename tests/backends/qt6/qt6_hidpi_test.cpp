// The backends' device scale table on the Qt 6 backend with QT_SCALE_FACTOR=2.
#include "backends/conformance.h"
#include "qt6_driver.h"

namespace ZembraFunctions::testing {
namespace {

// Qt reads the factor when the application starts, so the whole program runs with it.
const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb({"QT_SCALE_FACTOR=2"}));

ZF_DEVICE_SCALE_TABLE(Qt6DeviceScale, Qt6Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
