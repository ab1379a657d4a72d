// The mapping from a padded transform's powers to the view's bins.
#include "bin_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "avx2_clones.h"
#include "vector_math.h"

namespace ZembraFunctions::analysis {
namespace {

// The log of silence stays finite at a power of kFloor; a magnitude under kSilence, far
// below the control's -150 dB, is handed on as zero.
constexpr float kFloor = 1e-24f, kSilence = 1e-10f;
// How far, in the log of the power, the curve may rise above a piece's higher point: 3 dB.
constexpr float kMostRise = std::numbers::ln2_v<float>;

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
  best = std::max(best, (real & (c3 != 0) & (first > t0) & (first < t1)) ? at_first : best);
  best = std::max(best, (real & (q != 0) & (second > t0) & (second < t1)) ? at_second : best);
  return std::min(best, std::max(p1, p2) + kMostRise);
}

// The highest values of n stretches, each of its piece's four points and its ends. Cloned
// for AVX2, where the vectors GCC makes of the loop hold eight stretches instead of four.
ZF_ANALYSIS_AVX2_CLONES void Highests(const float* p0, const float* p1, const float* p2, const float* p3,
                                      const float* from, const float* to, float* highest, std::size_t n) {
  for (std::size_t s = 0; s < n; ++s) highest[s] = Highest(p0[s], p1[s], p2[s], p3[s], from[s], to[s]);
}

// Powers are never negative, and the bits of non-negative floats order as the floats do: as
// integers, their maxima vectorise, which floats' do not while NaN keeps its rules.
inline std::int32_t Bits(float v) { return std::bit_cast<std::int32_t>(v); }

// Where the loudest of the first `count` (1 to 7) values is, the first of equals: eight
// reads (the caller keeps them inside the array) and no branch. Most bins are this narrow,
// and in a render the lengths change from bin to bin faster than a branch predictor follows.
inline int LoudestOfEight(const float* values, int count) {
  std::int32_t best = -1;
  int at = 0;
  for (int l = 0; l < 8; ++l) {
    const std::int32_t v = l < count ? Bits(values[l]) : -1;
    at = v > best ? l : at;
    best = std::max(best, v);
  }
  return at;
}

// The wide bins' loudest inner powers; one call for all of them, as the clone is reached
// through an indirect call. The maximum vectorises; finding it again stops at the first.
ZF_ANALYSIS_AVX2_CLONES void WideLoudest(const float* powers, const int* bins, const std::array<int, 2>* inner,
                                         int* loudest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<int, 2>& bin = inner[bins[i]];
    std::int32_t best = 0;
    for (int k = bin[0]; k < bin[1]; ++k) best = std::max(best, Bits(powers[k]));
    int at = bin[0];
    while (Bits(powers[at]) != best && at + 1 < bin[1]) ++at;
    loudest[bins[i]] = at;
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

// Each bin's inner peak, in the log of the power: from the logs of its loudest point and
// the two beside it, the loudest point, raised where the three make a peak by the parabola
// through them. With a and c the neighbours' logs less the loudest's (at most 0 at a peak),
// it peaks at x = (a - c) / 2(a + c) from the loudest point, (a - c)^2 / (-8 (a + c))
// above it; a peak outside [lowest, highest] (points from the loudest) lies in another bin
// and raises nothing here. No rise is above the curve's 3 dB. Without branches, so that it
// vectorises; the result replaces the loudest point's log.
ZF_ANALYSIS_AVX2_CLONES void PeakValues(const float* before, float* top, const float* after, const float* lowest,
                                        const float* highest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float a = before[i] - top[i], c = after[i] - top[i];
    const float sum = a + c, diff = a - c, safe = sum < 0 ? sum : -1.0f;
    const float at = diff / (2 * safe), rise = -diff * diff / (8 * safe);
    const bool peak = (sum < 0) & (a <= 0) & (c <= 0) & (at >= lowest[i]) & (at <= highest[i]);
    top[i] += peak ? std::min(rise, kMostRise) : 0.0f;
  }
}

// Logs of powers to logs of magnitudes.
ZF_ANALYSIS_AVX2_CLONES void Halved(float* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) values[i] *= 0.5f;
}

#if defined(__x86_64__)
// The wide bins' loudest inner points, eight lanes at a time, each lane keeping the first
// place it saw its largest at; the last eight are read again, overlapping, which changes no
// lane's first largest. Of the lanes that hold the largest, the first place. (The top bins
// that are "wide" only because eight reads would pass the last point go one at a time.)
__attribute__((target("avx2"))) inline void LoudestStep(const float* values, __m256i where, __m256i& best, __m256i& at) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
  at = _mm256_blendv_epi8(at, where, _mm256_cmpgt_epi32(v, best));
  best = _mm256_max_epi32(best, v);
}

__attribute__((target("avx2"))) void WideLoudestAvx2(const float* powers, const int* bins, const std::array<int, 2>* inner,
                                                     int* loudest, std::size_t n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), eight = _mm256_set1_epi32(8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<int, 2>& bin = inner[bins[i]];
    if (bin[1] - bin[0] < 8) {
      int top = bin[0];
      for (int k = bin[0] + 1; k < bin[1]; ++k) top = Bits(powers[k]) > Bits(powers[top]) ? k : top;
      loudest[bins[i]] = top;
      continue;
    }
    __m256i best = _mm256_set1_epi32(-1), at = _mm256_setzero_si256();
    __m256i place = _mm256_add_epi32(_mm256_set1_epi32(bin[0]), lanes);
    int k = bin[0];
    for (; k + 8 <= bin[1]; k += 8, place = _mm256_add_epi32(place, eight)) LoudestStep(powers + k, place, best, at);
    if (k < bin[1]) LoudestStep(powers + bin[1] - 8, _mm256_add_epi32(_mm256_set1_epi32(bin[1] - 8), lanes), best, at);
    __m256i top = _mm256_max_epi32(best, _mm256_permute2x128_si256(best, best, 1));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0x4e));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0xb1));
    // The places of the lanes holding the largest, the others pushed beyond every place.
    __m256i first = _mm256_blendv_epi8(_mm256_set1_epi32(0x7fffffff), at, _mm256_cmpeq_epi32(best, top));
    first = _mm256_min_epi32(first, _mm256_permute2x128_si256(first, first, 1));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0x4e));
    first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0xb1));
    loudest[bins[i]] = _mm256_cvtsi256_si32(first);
  }
}

// The narrow bins' loudest inner points, a bin to a vector of eight.
__attribute__((target("avx2"))) void NarrowLoudestAvx2(const float* powers, const int* bins,
                                                       const std::array<int, 2>* inner, int* loudest, std::size_t n) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (std::size_t i = 0; i < n; ++i) {
    const std::array<int, 2>& bin = inner[bins[i]];
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers + bin[0]));
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(bin[1] - bin[0]), lanes);
    const __m256i kept = _mm256_or_si256(_mm256_and_si256(values, inside), _mm256_andnot_si256(inside, _mm256_set1_epi32(-1)));
    __m256i best = _mm256_max_epi32(kept, _mm256_permute2x128_si256(kept, kept, 1));
    best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, 0x4e));
    best = _mm256_max_epi32(best, _mm256_shuffle_epi32(best, 0xb1));
    const int found = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(kept, best)));
    loudest[bins[i]] = bin[0] + std::countr_zero(static_cast<unsigned>(found));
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

BinMap::BinMap(int points, double hz_per_point, bool vectors) : points_(points), hz_per_point_(hz_per_point) {
  if (points < 8 || !(hz_per_point > 0)) throw std::invalid_argument("a bin map needs 8 points or more, a positive distance apart");
#if defined(__x86_64__)
  avx2_ = vectors && has_avx2;
#else
  (void)vectors;
#endif
  constexpr std::size_t stretches = 2 * kMostBins;
  for (std::vector<int>* v : {&first_point_, &pieces_}) v->reserve(stretches);
  for (std::vector<float>* v : {&from_, &to_}) v->reserve(stretches);
  for (std::vector<float>* v : {&p0_, &p1_, &p2_, &p3_, &highest_value_}) v->resize(stretches);
  // Four points a piece at most; by number, up to the top bin's last piece, one past the last point.
  point_bins_.reserve(4 * stretches);
  logs_.resize(4 * stretches);
  point_of_.reserve(static_cast<std::size_t>(points) + 5);
  inner_.reserve(kMostBins);
  bin_from_.reserve(kMostBins);
  bin_to_.reserve(kMostBins);
  narrow_.reserve(kMostBins);
  wide_.reserve(kMostBins);
  inner_bins_.reserve(kMostBins);
  loudest_.resize(kMostBins);
  trios_.resize(3 * kMostBins);
  for (std::vector<float>* v : {&lowest_, &highest_}) v->resize(kMostBins);
}

void BinMap::Lay(std::span<const double> edges) {
  const double top = points_ * hz_per_point_;
  const bool count_ok = edges.size() >= 2 && edges.size() <= kMostBins + 1;
  if (!count_ok || !(edges.front() >= 0) || !(edges.back() <= top * (1 + 1e-12)) ||
      std::adjacent_find(edges.begin(), edges.end(), [](double a, double b) { return !(a < b); }) != edges.end())
    throw std::invalid_argument("a bin map lays 1 to 512 bins over increasing edges within its points");
  bins_ = static_cast<int>(edges.size()) - 1;
  first_point_.clear();
  pieces_.clear();
  from_.clear();
  to_.clear();
  inner_.clear();
  inner_bins_.clear();
  bin_from_.clear();
  bin_to_.clear();
  narrow_.clear();
  wide_.clear();
  point_bins_.clear();
  const int last = points_ - 1;
  auto stretch = [&](int k, double from, double to) {
    pieces_.push_back(k);
    from_.push_back(static_cast<float>(from));
    to_.push_back(static_cast<float>(to));
  };
  for (int j = 0; j < bins_; ++j) {
    const double from = std::min(edges[j] / hz_per_point_, double(points_)),
                 to = std::min(edges[j + 1] / hz_per_point_, double(points_));
    const int k0 = static_cast<int>(from), k1 = static_cast<int>(to);
    // Inside a bin, the transform's powers are points of the curve already; only the pieces
    // its edges cut need the cubic.
    if (k0 == k1) {
      stretch(k0, from - k0, to - k0);
      stretch(k0, from - k0, to - k0);
    } else {
      stretch(k0, from - k0, 1.0);
      stretch(k1, 0.0, to - k1);
    }
    // The points whose pieces on either side may hold the bin's peak: those inside it, and
    // the one its upper edge's piece starts at (the last but one point at most, so that
    // each has a neighbour on either side).
    const std::array<int, 2> inner{k0 + 1, std::max(k0 + 1, std::min(k1 + 1, last))};
    inner_.push_back(inner);
    bin_from_.push_back(static_cast<float>(from));
    bin_to_.push_back(static_cast<float>(to));
    if (inner[1] > inner[0]) {
      (inner[1] - inner[0] < 8 && inner[0] + 8 <= points_ ? narrow_ : wide_).push_back(j);
      inner_bins_.push_back(j);
    }
  }
  // A piece starting at point k reads the points k - 1 .. k + 2. They are kept by that
  // number, k - 1 being -1 below point 0 and past the last point at the top, so that a
  // piece's four points lie side by side; each reads its point: the power spectrum of a real
  // signal is even about 0 Hz, so point -1 mirrors point 1, and the top ones repeat the last.
  auto point_bin = [last](int k) { return std::min(std::abs(k), last); };
  // By number + 1; the top bin's last piece may start at point points_, one past the last.
  point_of_.assign(static_cast<std::size_t>(*std::max_element(pieces_.begin(), pieces_.end())) + 4, -1);
  for (const int k : pieces_)
    for (int i = k; i <= k + 3; ++i) point_of_[static_cast<std::size_t>(i)] = 0;
  for (std::size_t i = 0; i < point_of_.size(); ++i)
    if (point_of_[i] == 0) {
      point_of_[i] = static_cast<int>(point_bins_.size());
      point_bins_.push_back(point_bin(static_cast<int>(i) - 1));
    }
  for (const int k : pieces_) first_point_.push_back(point_of_[static_cast<std::size_t>(k)]);
}

void BinMap::Map(std::span<const float> powers, std::span<float> bins) {
  if (powers.size() != static_cast<std::size_t>(points_) || bins.size() != static_cast<std::size_t>(bins_))
    throw std::invalid_argument("a bin map maps its points' powers onto its bins");
  const float* m = powers.data();
  // Around a peak the log of the magnitude is close to a parabola, which a cubic follows
  // far better than it follows the magnitude itself. The cubics run through the logs of the
  // powers, twice the logs of the magnitudes, and are halved at the end.
  const std::span<float> logs(logs_.data(), point_bins_.size());
  for (std::size_t i = 0; i < logs.size(); ++i) logs[i] = std::max(m[point_bins_[i]], kFloor);
  LogsInPlace(logs);
  const std::size_t stretches = from_.size();
#if defined(__x86_64__)
  if (avx2_) {
    PiecePointsAvx2(logs.data(), first_point_.data(), p0_.data(), p1_.data(), p2_.data(), p3_.data(), stretches);
  } else
#endif
    PiecePoints(logs.data(), first_point_.data(), p0_.data(), p1_.data(), p2_.data(), p3_.data(), 0, stretches);
  Highests(p0_.data(), p1_.data(), p2_.data(), p3_.data(), from_.data(), to_.data(), highest_value_.data(), stretches);
  // The bins, in the log of the power until the end: the cubics at their edges first.
  for (std::size_t j = 0; j < bins.size(); ++j) bins[j] = std::max(highest_value_[2 * j], highest_value_[2 * j + 1]);
#if defined(__x86_64__)
  if (avx2_) {
    NarrowLoudestAvx2(m, narrow_.data(), inner_.data(), loudest_.data(), narrow_.size());
  } else
#endif
    for (const int j : narrow_) {
      const std::array<int, 2>& inner = inner_[static_cast<std::size_t>(j)];
      loudest_[static_cast<std::size_t>(j)] = inner[0] + LoudestOfEight(m + inner[0], inner[1] - inner[0]);
    }
#if defined(__x86_64__)
  if (avx2_) {
    WideLoudestAvx2(m, wide_.data(), inner_.data(), loudest_.data(), wide_.size());
  } else
#endif
    WideLoudest(m, wide_.data(), inner_.data(), loudest_.data(), wide_.size());
  // Then the inner peaks: each bin's loudest point and its neighbours, their logs, the peak.
  const std::size_t inner = inner_bins_.size();
  float *before = trios_.data(), *top = before + inner, *after = top + inner;
  for (std::size_t i = 0; i < inner; ++i) {
    const auto j = static_cast<std::size_t>(inner_bins_[i]);
    const int k = loudest_[j];
    before[i] = std::max(m[k - 1], kFloor);
    top[i] = std::max(m[k], kFloor);
    after[i] = std::max(m[k + 1], kFloor);
    lowest_[i] = bin_from_[j] - static_cast<float>(k);
    highest_[i] = bin_to_[j] - static_cast<float>(k);
  }
  LogsInPlace(std::span(trios_).first(3 * inner));
  PeakValues(before, top, after, lowest_.data(), highest_.data(), inner);
  for (std::size_t i = 0; i < inner; ++i) {
    float& bin = bins[static_cast<std::size_t>(inner_bins_[i])];
    bin = std::max(bin, top[i]);
  }
  Halved(bins.data(), bins.size());
  ExpsInPlace(bins);
  for (float& bin : bins) bin = bin > kSilence ? bin : 0.0f;
}

}  // namespace ZembraFunctions::analysis
