// Generates the built-in signal once into memory and plays it round and round.
#include "audio/builtin_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ZembraFunctions::player {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Frequencies whose cycles fit a whole number of times into one loop, so it has no seam.
constexpr double kChord[] = {220.0, 261.625, 329.625};
constexpr double kBeatsPerSecond = 2.0;

std::vector<float> Generate(int rate) {
  const std::int64_t frames = std::int64_t{rate} * kBuiltinSignalSeconds;
  std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);

  // The sweep goes up and down exponentially; its total phase is rounded to whole cycles
  // by a tiny tuning factor, so the loop joins cleanly.
  auto sweep_frequency = [&](std::int64_t n) {
    const double t = static_cast<double>(n) / frames;  // 0..1 over the loop
    const double octaves = 5.0 * (t < 0.5 ? 2 * t : 2 - 2 * t);
    return 110.0 * std::exp2(octaves);
  };
  double cycles = 0;
  for (std::int64_t n = 0; n < frames; ++n) cycles += sweep_frequency(n) / rate;
  const double tuning = std::round(cycles) / cycles;

  std::uint32_t noise_state = 0x2545f491;
  auto noise = [&] {
    noise_state = noise_state * 1664525u + 1013904223u;
    return static_cast<double>(noise_state >> 8) / (1u << 23) - 1.0;
  };

  double phase = 0;  // in cycles
  for (std::int64_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    double left = 0;
    for (int h = 1; h <= 4; ++h) left += std::sin(kTwoPi * h * phase) / (1 << h);
    phase += sweep_frequency(n) * tuning / rate;
    phase -= std::floor(phase);

    const double beat = std::fmod(t * kBeatsPerSecond, 1.0) / kBeatsPerSecond;  // seconds since the beat
    const double pulse = 0.3 + 0.7 * std::exp(-6.0 * beat);
    double right = 0;
    for (double f : kChord) right += 0.2 * pulse * std::sin(kTwoPi * f * t);
    const double offbeat = beat - 0.5 / kBeatsPerSecond;
    if (offbeat >= 0) right += 0.15 * std::exp(-40.0 * offbeat) * noise();

    const double hiss = 0.0005;
    stereo[2 * n] = static_cast<float>(0.7 * left + hiss * noise());
    stereo[2 * n + 1] = static_cast<float>(right + hiss * noise());
  }
  return stereo;
}

class LoopingSignal final : public AudioSource {
 public:
  explicit LoopingSignal(int rate) : rate_(rate), samples_(Generate(rate)) {}

  int SampleRate() const override { return rate_; }
  std::optional<std::int64_t> Frames() const override { return std::nullopt; }
  const std::string& Name() const override { return name_; }

  std::size_t Read(std::span<float> stereo) override {
    const std::size_t wanted = stereo.size() / 2 * 2;
    for (std::size_t done = 0; done < wanted;) {
      const std::size_t n = std::min(wanted - done, samples_.size() - next_);
      std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_), n, stereo.begin() + static_cast<std::ptrdiff_t>(done));
      done += n;
      next_ = (next_ + n) % samples_.size();
    }
    return wanted / 2;
  }

  std::int64_t Skip(std::int64_t frames) override {
    const auto loop_frames = static_cast<std::int64_t>(samples_.size() / 2);
    next_ = static_cast<std::size_t>((static_cast<std::int64_t>(next_ / 2) + frames % loop_frames) % loop_frames) * 2;
    return frames;
  }

 private:
  int rate_;
  std::vector<float> samples_;
  std::size_t next_ = 0;
  std::string name_ = "built-in signal";
};

}  // namespace

std::unique_ptr<AudioSource> BuiltinSignal(int sample_rate) { return std::make_unique<LoopingSignal>(sample_rate); }

}  // namespace ZembraFunctions::player
