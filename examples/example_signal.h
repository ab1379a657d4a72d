// The examples' sound: a generated stereo signal (a slow sweep on the left, a chord on the
// right), so they need no audio file and no sound server.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ZembraFunctions::examples {

// The stereo sample at time t seconds.
inline std::array<double, 2> Signal(double t) {
  const double sweep = 110.0 * std::pow(2.0, 3.0 + 2.0 * std::sin(0.2 * t));
  const double left = 0.5 * std::sin(2 * std::numbers::pi * sweep * t) + 0.1 * std::sin(2 * std::numbers::pi * 3 * sweep * t);
  const double beat = 0.5 + 0.5 * std::cos(2 * std::numbers::pi * 2 * t);
  double right = 0;
  for (double f : {220.0, 277.2, 329.6}) right += 0.2 * beat * std::sin(2 * std::numbers::pi * f * t);
  return {left, right};
}

// The signal as interleaved stereo blocks, as an audio thread would get them.
class SignalBlocks {
 public:
  explicit SignalBlocks(int rate) : rate_(rate) {}
  // The frames from the last call's end up to `seconds` into the signal.
  const std::vector<float>& Until(double seconds) {
    block_.clear();
    for (; frame_ < static_cast<std::int64_t>(seconds * rate_); ++frame_) {
      const auto s = Signal(static_cast<double>(frame_) / rate_);
      block_.push_back(static_cast<float>(s[0]));
      block_.push_back(static_cast<float>(s[1]));
    }
    return block_;
  }

 private:
  int rate_;
  std::int64_t frame_ = 0;
  std::vector<float> block_;
};

}  // namespace ZembraFunctions::examples
