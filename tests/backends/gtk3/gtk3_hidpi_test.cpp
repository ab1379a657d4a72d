// The backends' device scale table on the GTK3 backend, on a screen with a scale factor of 2.
#include "backends/conformance.h"
#include "gtk3_driver.h"

namespace ZembraFunctions::testing {
namespace {

// GDK reads the scale when it opens the display, so it is set before any test starts GTK.
class ScaledScreen : public ::testing::Environment {
 public:
  void SetUp() override { StartGtkOnXvfb({"GDK_SCALE=2", "GDK_DPI_SCALE=1"}); }
};
const auto* const scaled_screen = ::testing::AddGlobalTestEnvironment(new ScaledScreen);

ZF_DEVICE_SCALE_TABLE(Gtk3DeviceScale, Gtk3Driver);

}  // namespace
}  // namespace ZembraFunctions::testing
