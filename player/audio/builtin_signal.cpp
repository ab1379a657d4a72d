// Generates the built-in signal as it is read, round and round. Nothing of it is kept: each
// block of frames starts from its state worked out afresh for its first frame, and the
// frames inside follow by recurrences (phasors turned, envelopes multiplied), so a frame's
// value depends only on its place in the loop, however the reads and skips fell, and one
// loop joins the next exactly.
#include "audio/builtin_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ZembraFunctions::player {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Frequencies whose cycles fit a whole number of times into one loop, so it has no seam.
constexpr double kChord[] = {220.0, 261.625, 329.625};
constexpr int kChordTones = 3;
// Two beats a second: the chord pulses from each beat, the hi-hat ticks from each off-beat.
constexpr std::int64_t kHalfBeatsPerSecond = 4;
constexpr double kSweepLowest = 110.0;
constexpr double kSweepOctaves = 5.0;
// Frames worked out from a fresh state; the recurrences drift by far less than a float's
// precision over so few.
constexpr std::int64_t kBlock = 1024;

// A uniform value in [-1, 1) for frame n of stream s, from a 32-bit integer hash.
double Noise(std::int64_t n, std::uint32_t s) {
  auto x = static_cast<std::uint32_t>(n) * 3u + s;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return static_cast<double>(x >> 8) / (1u << 23) - 1.0;
}

// A unit complex number, kept as two doubles: std::complex's product checks for infinities.
struct Turn {
  double re = 1, im = 0;
  static Turn Of(double radians) { return {std::cos(radians), std::sin(radians)}; }
  Turn& operator*=(Turn b) {
    const double r = re * b.re - im * b.im;
    im = re * b.im + im * b.re;
    re = r;
    return *this;
  }
};

class LoopingSignal final : public AudioSource {
 public:
  explicit LoopingSignal(int rate)
      : rate_(rate), frames_(std::int64_t{rate} * kBuiltinSignalSeconds), half_(frames_ / 2),
        log_ratio_(std::log(2.0) * 2 * kSweepOctaves / static_cast<double>(frames_)) {
    // The sweep goes up and down exponentially; its total phase is rounded to whole cycles
    // by a tiny tuning factor, so the loop joins cleanly.
    const double cycles = SweepSum(frames_) / rate_;
    tuning_ = std::round(cycles) / cycles;
    for (int j = 0; j < kChordTones; ++j) chord_turn_[j] = Turn::Of(kTwoPi * kChord[j] / rate_);
    sweep_up_ = std::exp(log_ratio_);
    sweep_down_ = std::exp(-log_ratio_);
    pulse_decay_ = std::exp(-6.0 / rate_);
    tick_decay_ = std::exp(-40.0 / rate_);
  }

  int SampleRate() const override { return rate_; }
  std::optional<std::int64_t> Frames() const override { return std::nullopt; }
  const std::string& Name() const override { return name_; }

  std::size_t Read(std::span<float> stereo) override {
    const std::size_t wanted = stereo.size() / 2;
    if (!anchored_) {
      // After a skip, from the start of the block, as a reader all along would have it.
      const std::int64_t at = next_;
      next_ -= next_ % kBlock;
      Anchor(next_);
      for (float left, right; next_ < at; ++next_) Frame(left, right);
    }
    for (std::size_t i = 0; i < wanted; ++i) {
      if (next_ % kBlock == 0) Anchor(next_);
      Frame(stereo[2 * i], stereo[2 * i + 1]);
      if (++next_ == frames_) next_ = 0;
    }
    return wanted;
  }

  std::int64_t Skip(std::int64_t frames) override {
    next_ = (next_ + frames % frames_) % frames_;
    anchored_ = false;
    return frames;
  }

 private:
  // The sum of the sweep's frequencies over frames 0 .. n - 1, as geometric series: frame k
  // plays kSweepLowest * r^k on the way up, kSweepLowest * r^(frames - k) on the way down.
  double SweepSum(std::int64_t n) const {
    const std::int64_t up = std::min(n, half_);
    double sum = kSweepLowest * std::expm1(static_cast<double>(up) * log_ratio_) / std::expm1(log_ratio_);
    if (n > half_) {
      const double top = kSweepLowest * std::exp(static_cast<double>(frames_ - half_) * log_ratio_);
      sum += top * std::expm1(-static_cast<double>(n - half_) * log_ratio_) / std::expm1(-log_ratio_);
    }
    return sum;
  }

  // The state at frame n, from the formulas.
  void Anchor(std::int64_t n) {
    const double sweep_cycles = SweepSum(n) * tuning_ / rate_;
    sweep_ = Turn::Of(kTwoPi * (sweep_cycles - std::floor(sweep_cycles)));
    const double hz = kSweepLowest * std::exp(static_cast<double>(n < half_ ? n : frames_ - n) * log_ratio_);
    const double radians = kTwoPi * hz * tuning_ / rate_;
    sweep_turn_ = Turn::Of(radians);
    // The turn grows by the ratio r each frame: e^(i t r) = e^(i t) e^(i t (r - 1)), and
    // t (r - 1) is so small that two terms of its series are exact.
    sweep_nudge_ = radians * ((n < half_ ? sweep_up_ : sweep_down_) - 1);
    for (int j = 0; j < kChordTones; ++j) {
      const double cycles = kChord[j] * static_cast<double>(n) / rate_;
      chord_[j] = Turn::Of(kTwoPi * (cycles - std::floor(cycles)));
    }
    HalfBeat(n);
    anchored_ = true;
  }

  // The beat's envelopes at frame n, from the formulas, and the frame of the next half-beat.
  void HalfBeat(std::int64_t n) {
    const std::int64_t half_beat = n * kHalfBeatsPerSecond / rate_;
    const double since_beat = static_cast<double>(n) / rate_ - static_cast<double>(half_beat / 2) * 2 / kHalfBeatsPerSecond;
    pulse_ = std::exp(-6.0 * since_beat);
    offbeat_ = half_beat % 2 == 1;
    tick_ = offbeat_ ? std::exp(-40.0 * (since_beat - 1.0 / kHalfBeatsPerSecond)) : 0.0;
    next_half_beat_ = ((half_beat + 1) * rate_ + kHalfBeatsPerSecond - 1) / kHalfBeatsPerSecond;
  }

  void Frame(float& left_out, float& right_out) {
    const std::int64_t n = next_;
    if (n == next_half_beat_) HalfBeat(n);

    // The sweep with three harmonics, from its phasor by the double-angle formulas.
    const double s1 = sweep_.im, c1 = sweep_.re;
    const double s2 = 2 * s1 * c1, c2 = 1 - 2 * s1 * s1;
    const double s3 = s2 * c1 + c2 * s1, s4 = 2 * s2 * c2;
    const double left = s1 / 2 + s2 / 4 + s3 / 8 + s4 / 16;

    double chord = 0;
    for (const Turn& z : chord_) chord += z.im;
    double right = 0.2 * (0.3 + 0.7 * pulse_) * chord;
    if (offbeat_) right += 0.15 * tick_ * Noise(n, 0);

    const double hiss = 0.0005;
    left_out = static_cast<float>(0.7 * left + hiss * Noise(n, 1));
    right_out = static_cast<float>(right + hiss * Noise(n, 2));

    sweep_ *= sweep_turn_;
    sweep_turn_ *= Turn{1 - sweep_nudge_ * sweep_nudge_ / 2, sweep_nudge_};
    sweep_nudge_ *= n < half_ ? sweep_up_ : sweep_down_;
    for (int j = 0; j < kChordTones; ++j) chord_[j] *= chord_turn_[j];
    pulse_ *= pulse_decay_;
    tick_ *= tick_decay_;
  }

  int rate_;
  std::int64_t frames_, half_;  // of one loop, and of its rising half
  double log_ratio_;            // the log of the sweep's ratio from one frame to the next
  double tuning_ = 1;
  Turn chord_turn_[kChordTones];
  double sweep_up_, sweep_down_, pulse_decay_, tick_decay_;  // factors from one frame to the next

  std::int64_t next_ = 0;  // the frame in the loop that Read gives next
  bool anchored_ = false;
  Turn sweep_, sweep_turn_;  // the sweep's phase, and its step to the next frame
  double sweep_nudge_ = 0;   // how much that step grows in the next frame, in radians
  Turn chord_[kChordTones];
  std::int64_t next_half_beat_ = 0;
  bool offbeat_ = false;
  double pulse_ = 1, tick_ = 0;
  std::string name_ = "built-in signal";
};

}  // namespace

std::unique_ptr<AudioSource> BuiltinSignal(int sample_rate) { return std::make_unique<LoopingSignal>(sample_rate); }

}  // namespace ZembraFunctions::player
