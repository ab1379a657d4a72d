// A capture that pushes into an analyser, in the analyser's format.
#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/analysis/capture.h>

#include <utility>

namespace ZembraFunctions::analysis {
namespace {

CaptureSettings InFormatOf(const Analyser& analyser, CaptureSettings settings) {
  settings.sample_rate = analyser.SampleRate();
  settings.channels = analyser.Channels();
  return settings;
}

}  // namespace

Capture::Capture(Analyser& analyser, CaptureSettings settings, StatusChanged changed)
    : Capture([&analyser](std::span<const float> frames) { analyser.Push(frames); }, InFormatOf(analyser, std::move(settings)),
              std::move(changed)) {}

}  // namespace ZembraFunctions::analysis
