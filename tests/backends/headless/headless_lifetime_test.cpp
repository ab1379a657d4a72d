// The lifetime table on the headless loop, through each of the ways it paints a control.
#include <tuple>

#include "backends/lifetime.h"
#include "headless_driver.h"

namespace ZembraFunctions::testing {
namespace {

namespace lifetime = backends::lifetime;
using backends::Ending;

// Runs every lifetime case that needs no windows once for each of the three paint paths. The
// constructor hands the path to the driver before the body starts, so the whole case, including
// the control shown after the ending, is painted the same way.
class HeadlessLifetimeTest : public HeadlessDriver,
                             public ::testing::WithParamInterface<std::tuple<PaintPath, lifetime::Case>> {
 protected:
  HeadlessLifetimeTest() { PaintBy(std::get<PaintPath>(GetParam())); }
};

TEST_P(HeadlessLifetimeTest, EndsCleanlyAndTheLoopServesAnotherControl) {
  lifetime::Run(*this, std::get<lifetime::Case>(GetParam()));
}

// Builds names such as Render_ followed by the case's own name. The array is indexed by the enum's
// value, so its order must follow PaintPath; the prefix keeps names unique across paths.
std::string CellName(const ::testing::TestParamInfo<std::tuple<PaintPath, lifetime::Case>>& info) {
  const char* paths[] = {"Render", "PendingRepaints", "CallersGraphics"};
  const ::testing::TestParamInfo<lifetime::Case> cell(std::get<lifetime::Case>(info.param), info.index);
  return std::string(paths[static_cast<int>(std::get<PaintPath>(info.param))]) + "_" + lifetime::CaseName(cell);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessLifetimeTest,
    ::testing::Combine(::testing::Values(PaintPath::Render, PaintPath::PendingRepaints, PaintPath::CallersGraphics),
                       ::testing::ValuesIn(lifetime::Cases(lifetime::Windows::No, {Ending::Dispose, Ending::DestroyControl}))),
    CellName);

}  // namespace
}  // namespace ZembraFunctions::testing
