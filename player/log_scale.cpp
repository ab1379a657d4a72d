// The logarithmic mapping from FFT magnitudes to the view's bins.
#include "log_scale.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zembra_player {
namespace {

// The log of silence stays finite at kFloor; anything under kSilence, far below the
// control's -150 dB, is handed on as zero.
constexpr double kFloor = 1e-12, kSilence = 1e-10;

// Single precision is plenty for the shape of a curve that ends up as a bar, and its log
// and exp cost half as much.
float Log(double magnitude) { return std::log(static_cast<float>(std::max(magnitude, kFloor))); }

// The Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1), with p0 and p3 beyond them,
// and the points where its slope a + 2bt + 3ct^2 is zero. Neighbouring bands cut the same
// piece, so its turning points are found once for all of them. Music makes the branches
// here unpredictable, so a missing turning point is put at t = 2, outside every band's
// piece, rather than branched round.
struct Cubic {
  static constexpr double kNone = 2.0;
  double p1 = 0, a = 0, b = 0, c = 0;
  double turn[2] = {kNone, kNone}, turn_value[2] = {};

  Cubic() = default;
  Cubic(double p0, double p1_, double p2, double p3)
      : p1(p1_), a(p2 - p0), b(2 * p0 - 5 * p1_ + 4 * p2 - p3), c(3 * (p1_ - p2) + p3 - p0) {
    if (std::abs(c) < 1e-12) {
      if (std::abs(b) > 1e-12) turn[0] = -a / (2 * b);
    } else {
      const double d = b * b - 3 * a * c, root = std::sqrt(std::max(d, 0.0));
      const bool real = d >= 0;
      turn[0] = real ? (-b + root) / (3 * c) : kNone;
      turn[1] = real ? (-b - root) / (3 * c) : kNone;
    }
    turn_value[0] = (*this)(turn[0]);
    turn_value[1] = (*this)(turn[1]);
  }
  double operator()(double t) const { return p1 + 0.5 * t * (a + t * (b + t * c)); }
  // Its largest value on [t0, t1], within [0, 1]: at an end or at a turning point.
  double Max(double t0, double t1) const {
    double best = std::max((*this)(t0), (*this)(t1));
    for (int i = 0; i < 2; ++i) {
      const bool inside = (turn[i] > t0) & (turn[i] < t1);
      best = std::max(best, inside ? turn_value[i] : best);
    }
    return best;
  }
};

// The largest of magnitudes [from, to), 0 for none; eight running maxima keep the
// comparisons independent, so the loop vectorises.
float Largest(const float* magnitudes, int from, int to) {
  float lane[8] = {};
  int i = from;
  for (; i + 8 <= to; i += 8)
    for (int l = 0; l < 8; ++l) lane[l] = std::max(lane[l], magnitudes[i + l]);
  float best = 0.0f;
  for (; i < to; ++i) best = std::max(best, magnitudes[i]);
  for (const float v : lane) best = std::max(best, v);
  return best;
}

}  // namespace

LogScale::LogScale(int sample_rate, int fft_size) {
  if (sample_rate < 2) throw std::invalid_argument("the log scale needs a sample rate of 2 Hz or more");
  if (fft_size < 2 * kBins) throw std::invalid_argument("the log scale needs an FFT of 1024 points or more");
  highest_ = sample_rate / 2.0;
  lowest_ = std::min(kLowestHz, highest_ / 16);
  fft_bins_ = fft_size / 2;
  const double hz_per_bin = static_cast<double>(sample_rate) / fft_size;
  bands_.reserve(kBins);
  for (int j = 0; j < kBins; ++j) {
    const double from = Edge(j) / hz_per_bin, to = Edge(j + 1) / hz_per_bin;
    bands_.push_back({from, to});
  }
  const int last = fft_bins_ - 1;
  std::vector<bool> needed(static_cast<std::size_t>(fft_bins_));
  for (const Band& band : bands_)
    for (const int k : {static_cast<int>(band.from), static_cast<int>(band.to)})
      for (int i = k - 1; i <= k + 2; ++i) needed[static_cast<std::size_t>(std::min(std::abs(i), last))] = true;
  for (int k = 0; k < fft_bins_; ++k)
    if (needed[static_cast<std::size_t>(k)]) cubic_points_.push_back(k);
  logs_.resize(static_cast<std::size_t>(fft_bins_));
}

double LogScale::Edge(int j) const {
  if (j >= kBins) return highest_;
  return lowest_ * std::pow(highest_ / lowest_, static_cast<double>(j) / kBins);
}

int LogScale::BinOf(double hz) const {
  if (!(hz >= lowest_ && hz < highest_)) return -1;
  const int j = static_cast<int>(std::floor(kBins * std::log(hz / lowest_) / std::log(highest_ / lowest_)));
  // Rounding may put an edge frequency one bin off; the edges themselves decide.
  if (j > 0 && hz < Edge(j)) return j - 1;
  if (j + 1 < kBins && hz >= Edge(j + 1)) return j + 1;
  return std::clamp(j, 0, kBins - 1);
}

double LogScale::BinsPerOctave() const { return kBins / std::log2(highest_ / lowest_); }

void LogScale::Map(std::span<const float> magnitudes, std::span<float> bins) {
  if (magnitudes.size() != static_cast<std::size_t>(fft_bins_) || bins.size() != static_cast<std::size_t>(kBins))
    throw std::invalid_argument("the log scale maps fft_size / 2 magnitudes onto 512 bins");
  // Only the FFT bins around the bands' edges enter a cubic; their logs are taken once.
  for (const int k : cubic_points_) logs_[static_cast<std::size_t>(k)] = Log(magnitudes[static_cast<std::size_t>(k)]);
  const int last = fft_bins_ - 1;
  // The magnitude spectrum of a real signal is even about 0 Hz, so bin -1 mirrors bin 1.
  auto log_at = [&](int k) { return logs_[static_cast<std::size_t>(std::min(std::abs(k), last))]; };
  // Around a peak the log of the magnitude is close to a parabola, which a cubic follows
  // far better than it follows the magnitude itself. Neighbouring bands mostly share the
  // piece their common edge cuts.
  int cubic_k = -2;
  Cubic cubic;
  auto piece = [&](int k) -> const Cubic& {
    if (k != cubic_k) cubic = Cubic(log_at(k - 1), log_at(k), log_at(k + 1), log_at(k + 2)), cubic_k = k;
    return cubic;
  };
  for (int j = 0; j < kBins; ++j) {
    const Band& band = bands_[static_cast<std::size_t>(j)];
    // The highest point of the curve over the band: its inner FFT bins are points of the
    // curve already; only the pieces that the band's edges cut need the cubic.
    const int k0 = static_cast<int>(band.from), k1 = static_cast<int>(band.to);
    double value = k0 == k1 ? piece(k0).Max(band.from - k0, band.to - k0) : piece(k0).Max(band.from - k0, 1.0);
    if (k1 != k0) value = std::max(value, piece(k1).Max(0.0, band.to - k1));
    const float inner = Largest(magnitudes.data(), k0 + 1, std::min(k1, last));
    value = std::max(static_cast<double>(std::exp(static_cast<float>(value))), static_cast<double>(inner));
    bins[static_cast<std::size_t>(j)] = value > kSilence ? static_cast<float>(value) : 0.0f;
  }
}

}  // namespace zembra_player
