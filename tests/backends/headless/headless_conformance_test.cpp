// The backends' table on the headless loop, where a case applies to it.
#include "backends/conformance.h"
#include "headless_driver.h"

namespace ZembraFunctions::testing {
namespace {

ZF_CONFORMANCE_TABLE(HeadlessConformance, HeadlessDriver);

}  // namespace
}  // namespace ZembraFunctions::testing
