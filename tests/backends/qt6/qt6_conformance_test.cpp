// The backends' table on the Qt 6 backend under Xvfb.
#include "backends/conformance.h"
#include "qt6_driver.h"

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

ZF_CONFORMANCE_TABLE(Qt6Conformance, Qt6Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
