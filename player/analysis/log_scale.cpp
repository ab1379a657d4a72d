// The logarithmic mapping from an FFT's powers to the view's bins.
#include "analysis/log_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "analysis/avx2_clones.h"
#include "analysis/vector_math.h"

namespace ZembraFunctions::player {
namespace {

// The log of silence stays finite at a power of kFloor; a magnitude under kSilence, far
// below the control's -150 dB, is handed on as zero.
constexpr float kFloor = 1e-24f, kSilence = 1e-10f;

// The highest value on [t0, t1] of the Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1),
// with p0 and p3 beyond them: f(t) = p1 + t (a + t (b + t c)) / 2, highest at an end or
// where its slope a + 2bt + 3ct^2 is zero. Written without branches, which music makes
// unpredictable, so the loop over stretches vectorises.
inline float Highest(float p0, float p1, float p2, float p3, float t0, float t1) {
  const float a = p2 - p0, b = 2 * p0 - 5 * p1 + 4 * p2 - p3, c = 3 * (p1 - p2) + p3 - p0;
  auto f = [&](float t) { return p1 + 0.5f * t * (a + t * (b + t * c)); };
  float best = std::max(f(t0), f(t1));
  // The roots in the form that stays exact as c goes to zero, where the cubic becomes a
  // parabola whose one turning point a / q tends to -a / 2b.
  const float d = b * b - 3 * a * c;
  const float q = -(b + std::copysign(std::sqrt(std::max(d, 0.0f)), b)), c3 = 3 * c;
  const float first = q / (c3 != 0 ? c3 : 1.0f), second = a / (q != 0 ? q : 1.0f);
  // Both are worked out whether or not they count, so the choices below are selections.
  const float at_first = f(first), at_second = f(second);
  const bool real = d >= 0;
  best = std::max(best, real & (c3 != 0) & (first > t0) & (first < t1) ? at_first : best);
  best = std::max(best, real & (q != 0) & (second > t0) & (second < t1) ? at_second : best);
  return best;
}

// The highest values of n stretches, each of its piece's four points and its ends. Cloned
// for AVX2, where the vectors GCC makes of the loop hold eight stretches instead of four.
ZEMBRA_PLAYER_AVX2_CLONES void Highests(const float* p0, const float* p1, const float* p2, const float* p3,
                                        const float* from, const float* to, float* highest, std::size_t n) {
  for (std::size_t s = 0; s < n; ++s) highest[s] = Highest(p0[s], p1[s], p2[s], p3[s], from[s], to[s]);
}

// Powers are never negative, and the bits of non-negative floats order as the floats do: as
// integers, their maxima vectorise, which floats' do not while NaN keeps its rules.
inline std::int32_t Bits(float v) { return std::bit_cast<std::int32_t>(v); }

// The largest of the first `count` (under eight) of values, 0 for none: eight reads (the
// caller keeps them inside the array) and no branch. Most bands are this narrow, and in a
// render the lengths change from band to band faster than a branch predictor follows.
inline float LargestOfEight(const float* values, int count) {
  std::int32_t best = 0;
  for (int l = 0; l < 8; ++l) best = std::max(best, l < count ? Bits(values[l]) : 0);
  return std::bit_cast<float>(best);
}

// The wide bands' largest inner powers, 0 for none; one call for all of them, as the clone
// is reached through an indirect call.
ZEMBRA_PLAYER_AVX2_CLONES void WideLargests(const float* powers, const int* bands, const std::array<int, 2>* inner,
                                            float* largest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<int, 2>& band = inner[bands[i]];
    std::int32_t best = 0;
    for (int k = band[0]; k < band[1]; ++k) best = std::max(best, Bits(powers[k]));
    largest[bands[i]] = std::bit_cast<float>(best);
  }
}

// Stretches [from, n)'s four points, which lie side by side in `logs`, one at a time.
void PiecePoints(const float* logs, const int* first, float* p0, float* p1, float* p2, float* p3, std::size_t from,
                 std::size_t n) {
  for (std::size_t s = from; s < n; ++s) {
    const float* p = logs + first[s];
    p0[s] = p[0];
    p1[s] = p[1];
    p2[s] = p[2];
    p3[s] = p[3];
  }
}

#if defined(__x86_64__)
// The narrow bands' largest inner powers, a band to a vector of eight.
__attribute__((target("avx2"))) void NarrowLargestsAvx2(const float* powers, const int* bands,
                                                        const std::array<int, 2>* inner, float* largest, std::size_t n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<int, 2>& band = inner[bands[i]];
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers + band[0]));
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(band[1] - band[0]), lanes);
    __m256i best = _mm256_max_epi32(_mm256_and_si256(values, inside), _mm256_setzero_si256());
    best = _mm256_max_epi32(best, _mm256_permute2x128_si256(best, best, 1));
    best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, 0x4e));
    best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, 0xb1));
    largest[bands[i]] = std::bit_cast<float>(_mm256_cvtsi256_si32(best));
  }
}

// The four values from logs + first[0] in the low half, those from logs + first[4] in the high.
__attribute__((target("avx2"))) inline __m256 FourAndFour(const float* logs, const int* first) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(logs + first[0])), _mm_loadu_ps(logs + first[4]), 1);
}

// Each stretch's four points, which lie side by side in `logs`: eight stretches' fours read
// at once and turned into eight of each.
__attribute__((target("avx2"))) void PiecePointsAvx2(const float* logs, const int* first, float* p0, float* p1, float* p2,
                                                     float* p3, std::size_t n) {
  std::size_t s = 0;
  for (; s + 8 <= n; s += 8) {
    const __m256 a0 = FourAndFour(logs, first + s), a1 = FourAndFour(logs, first + s + 1);
    const __m256 a2 = FourAndFour(logs, first + s + 2), a3 = FourAndFour(logs, first + s + 3);
    const __m256 t0 = _mm256_unpacklo_ps(a0, a1), t1 = _mm256_unpackhi_ps(a0, a1);
    const __m256 t2 = _mm256_unpacklo_ps(a2, a3), t3 = _mm256_unpackhi_ps(a2, a3);
    _mm256_storeu_ps(p0 + s, _mm256_shuffle_ps(t0, t2, 0x44));
    _mm256_storeu_ps(p1 + s, _mm256_shuffle_ps(t0, t2, 0xee));
    _mm256_storeu_ps(p2 + s, _mm256_shuffle_ps(t1, t3, 0x44));
    _mm256_storeu_ps(p3 + s, _mm256_shuffle_ps(t1, t3, 0xee));
  }
  PiecePoints(logs, first, p0, p1, p2, p3, s, n);
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool has_avx2 = HasAvx2();
#endif

}  // namespace

LogScale::LogScale(int sample_rate, int fft_size, bool vectors) {
  if (sample_rate < 2) throw std::invalid_argument("the log scale needs a sample rate of 2 Hz or more");
  if (fft_size < 2 * kBins) throw std::invalid_argument("the log scale needs an FFT of 1024 points or more");
#if defined(__x86_64__)
  avx2_ = vectors && has_avx2;
#else
  (void)vectors;
#endif
  highest_ = sample_rate / 2.0;
  lowest_ = std::min(kLowestHz, highest_ / 16);
  fft_bins_ = fft_size / 2;
  const double hz_per_bin = static_cast<double>(sample_rate) / fft_size;
  const int last = fft_bins_ - 1;
  // The stretches' pieces, by the FFT bin they start at.
  std::vector<int> pieces;
  auto stretch = [&](int k, double from, double to) {
    pieces.push_back(k);
    from_.push_back(static_cast<float>(from));
    to_.push_back(static_cast<float>(to));
  };
  for (int j = 0; j < kBins; ++j) {
    const double from = Edge(j) / hz_per_bin, to = Edge(j + 1) / hz_per_bin;
    const int k0 = static_cast<int>(from), k1 = static_cast<int>(to);
    // Inside a band, the FFT's magnitudes are points of the curve already; only the pieces
    // its edges cut need the cubic.
    if (k0 == k1) {
      stretch(k0, from - k0, to - k0);
      stretch(k0, from - k0, to - k0);
    } else {
      stretch(k0, from - k0, 1.0);
      stretch(k1, 0.0, to - k1);
    }
    inner_.push_back({k0 + 1, std::max(k0 + 1, std::min(k1, last))});
    const bool narrow = inner_.back()[1] - inner_.back()[0] < 8 && inner_.back()[0] + 8 <= fft_bins_;
    (narrow ? narrow_ : wide_).push_back(j);
  }
  // A piece starting at FFT bin k reads the points k - 1 .. k + 2. They are kept by that
  // number, k - 1 being -1 below bin 0 and past the last bin at the top, so that a piece's
  // four points lie side by side; each reads its FFT bin: the magnitude spectrum of a real
  // signal is even about 0 Hz, so bin -1 mirrors bin 1, and the top ones repeat the last.
  auto point_bin = [last](int k) { return std::min(std::abs(k), last); };
  // By number + 1; the top band's last piece starts at bin fft_bins_, one past the last.
  std::vector<int> point_of(static_cast<std::size_t>(*std::max_element(pieces.begin(), pieces.end())) + 4, -1);
  for (const int k : pieces)
    for (int i = k; i <= k + 3; ++i) point_of[static_cast<std::size_t>(i)] = 0;
  for (std::size_t i = 0; i < point_of.size(); ++i)
    if (point_of[i] == 0) {
      point_of[i] = static_cast<int>(points_.size());
      points_.push_back(point_bin(static_cast<int>(i) - 1));
    }
  for (const int k : pieces) first_point_.push_back(point_of[static_cast<std::size_t>(k)]);
  logs_.resize(points_.size());
  inner_largest_.resize(kBins);
  for (std::vector<float>* v : {&p0_, &p1_, &p2_, &p3_, &highest_value_}) v->resize(pieces.size());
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

void LogScale::Map(std::span<const float> powers, std::span<float> bins) {
  if (powers.size() != static_cast<std::size_t>(fft_bins_) || bins.size() != static_cast<std::size_t>(kBins))
    throw std::invalid_argument("the log scale maps fft_size / 2 powers onto 512 bins");
  const float* m = powers.data();
  // Around a peak the log of the magnitude is close to a parabola, which a cubic follows
  // far better than it follows the magnitude itself. The cubics run through the logs of the
  // powers, twice the logs of the magnitudes, and are halved at the end.
  for (std::size_t i = 0; i < points_.size(); ++i) logs_[i] = std::max(m[points_[i]], kFloor);
  LogsInPlace(logs_);
  const std::size_t stretches = from_.size();
#if defined(__x86_64__)
  if (avx2_) {
    PiecePointsAvx2(logs_.data(), first_point_.data(), p0_.data(), p1_.data(), p2_.data(), p3_.data(), stretches);
  } else
#endif
    PiecePoints(logs_.data(), first_point_.data(), p0_.data(), p1_.data(), p2_.data(), p3_.data(), 0, stretches);
  Highests(p0_.data(), p1_.data(), p2_.data(), p3_.data(), from_.data(), to_.data(), highest_value_.data(), stretches);
  for (std::size_t j = 0; j < kBins; ++j) bins[j] = 0.5f * std::max(highest_value_[2 * j], highest_value_[2 * j + 1]);
  ExpsInPlace(bins);
#if defined(__x86_64__)
  if (avx2_) {
    NarrowLargestsAvx2(m, narrow_.data(), inner_.data(), inner_largest_.data(), narrow_.size());
  } else
#endif
    for (const int j : narrow_) {
      const std::array<int, 2>& inner = inner_[static_cast<std::size_t>(j)];
      inner_largest_[static_cast<std::size_t>(j)] = LargestOfEight(m + inner[0], inner[1] - inner[0]);
    }
  WideLargests(m, wide_.data(), inner_.data(), inner_largest_.data(), wide_.size());
  for (std::size_t j = 0; j < kBins; ++j) {
    const float value = std::max(bins[j], std::sqrt(inner_largest_[j]));
    bins[j] = value > kSilence ? value : 0.0f;
  }
}

}  // namespace ZembraFunctions::player
