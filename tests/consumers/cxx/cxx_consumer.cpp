// A player's control as a host writes it: derived from Visualization, fed from the
// update event, rendered headless. Exits non-zero when the frame is not as expected.
#include <cstdio>
#include <cstring>
#include <vector>

#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/version.h>
#include <ZembraFunctions/visualization/visualization.h>
#include <ZembraFunctions/wildcard/wildmatch.h>

namespace zf = ZembraFunctions;

namespace {

class PlayerDisplay final : public zf::Visualization {
 public:
  PlayerDisplay() { SpectrumUpdateRequired += feed_; }

  int frames_fed = 0;

 private:
  // Full scale in the first bin only: band 0 is a full-height bar, every other band empty.
  UpdateHandler feed_{[this] {
    std::vector<float> left(SPECTRUM_BINS, 0.0f), right(SPECTRUM_BINS, 0.0f);
    left[0] = right[0] = 1.0f;
    UpdateSpectrumData(left, right);
    ++frames_fed;
  }};
};

int failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cxx_consumer: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  zf::host::headless::MessageLoop loop;
  PlayerDisplay display;
  display.Width(64);  // 128 bands: one pixel each
  display.Height(32);
  display.VisualizationType(zf::Visualization::VisualizationTypes::SPECTRUM);

  const zf::host::Image& frame = loop.Render(display);
  Expect(display.frames_fed == 1, "the update event was not raised once per frame");
  Expect(frame.Width() == 64 && frame.Height() == 32, "the frame does not have the control's size");
  // The bar's gradient runs from ForeColor (black) at the top to transparent at the bottom.
  Expect(frame.Pixel(0, 0).R < 40, "band 0 is not a full-height bar");
  Expect(frame.Pixel(63, 0) == display.BackColor(), "an empty band was painted");
  Expect(WildMatch("*.mp?", "track.mp3") && !WildMatch("*.mp?", "track.ogg"), "WildMatch is wrong");

  Expect(std::strcmp(ZembraFunctionsVersion(), ZEMBRAFUNCTIONS_VERSION_STRING) == 0,
         "the loaded library is not the version of its headers");

  if (failures == 0) std::puts("cxx_consumer: ok");
  return failures == 0 ? 0 : 1;
}
