// With W the window, H = W / 2 and N = 2W the padded length: z[n] = x[2n] + i x[2n+1] are
// the weighted samples in pairs. Z, the W-point FFT of z padded with H zeros, has
//   Z[2m] = E[m] = the H-point FFT of z,  Z[2m+1] = O[m] = the H-point FFT of z[n] w^n,
// w = e^(-2 pi i / W), and the real input's spectrum follows from Z as a real FFT's does:
//   X[k] = (Z[k] + conj Z[W-k]) / 2 - i e^(-2 pi i k / N) (Z[k] - conj Z[W-k]) / 2,
// where Z[W - 2m] = E[H - m] (E[H] = E[0]) and Z[W - 2m - 1] = O[H - 1 - m].
#include "padded_fft.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>

#include "fftw_support.h"
#include "fftw_wisdom.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ZembraFunctions::analysis {
namespace {

// z = samples * weights read as pairs; y = z turned by the twiddles.
void WeighAndTurn(const float* samples, const float* weights, const float* turns, float* z, float* y, int pairs) {
  for (int n = 0; n < pairs; ++n) {
    const float re = samples[2 * n] * weights[2 * n], im = samples[2 * n + 1] * weights[2 * n + 1];
    const float c = turns[2 * n], s = turns[2 * n + 1];
    z[2 * n] = re;
    z[2 * n + 1] = im;
    y[2 * n] = re * c - im * s;
    y[2 * n + 1] = re * s + im * c;
  }
}

// 4 |X[k]|^2 from z[m] and z[mirror], z being E for an even k and O for an odd one, and
// bin k's twiddle.
inline float FourPowers(const float* z, int m, int mirror, const float* twiddles, int k) {
  const float zr = z[2 * m], zi = z[2 * m + 1], cr = z[2 * mirror], ci = -z[2 * mirror + 1];
  const float sr = zr + cr, si = zi + ci, dr = zr - cr, di = zi - ci;
  const float wr = twiddles[2 * k], wi = twiddles[2 * k + 1];
  const float xr = sr + (wr * di + wi * dr), xi = si - (wr * dr - wi * di);
  return xr * xr + xi * xi;
}

// Each bin k is worked out together with bin W - k from the same two values, so the
// rounding of a loud bin's values leaves a ghost of it at its mirror, rate / 2 - f, up to
// about 135 dB below it in single precision. A bin more than kGhost below its mirror bin (8
// units of rounding, 126 dB) is rounding, not signal, and reads as silence.
constexpr float kGhost = 64.0f / (16777216.0f * 16777216.0f);

// a against its mirror b.
inline float Unghosted(float a, float b) { return a > kGhost * b ? a : 0.0f; }

void PowersPlain(const float* even, const float* odd, const float* twiddles, float* powers, int pairs) {
  for (int m = 0; m < pairs; ++m) {
    powers[2 * m] = 0.25f * FourPowers(even, m, m == 0 ? 0 : pairs - m, twiddles, 2 * m);
    powers[2 * m + 1] = 0.25f * FourPowers(odd, m, pairs - 1 - m, twiddles, 2 * m + 1);
  }
  // Bin 0's mirror is bin W, the padded transform's Nyquist bin: Re E[0] - Im E[0].
  const float nyquist = (even[0] - even[1]) * (even[0] - even[1]);
  const int window = 2 * pairs;
  for (int k = 1; k < pairs; ++k) {
    const float a = powers[k], b = powers[window - k];
    powers[k] = Unghosted(a, b);
    powers[window - k] = Unghosted(b, a);
  }
  powers[0] = Unghosted(powers[0], nyquist);
}

#if defined(__x86_64__)
// Four complex values at once, interleaved as FFTW keeps them.
__attribute__((target("avx2"))) inline __m256 Times(__m256 a, __m256 b) {
  const __m256 re = _mm256_moveldup_ps(b), im = _mm256_movehdup_ps(b);
  return _mm256_addsub_ps(_mm256_mul_ps(re, a), _mm256_mul_ps(im, _mm256_permute_ps(a, 0xb1)));
}

__attribute__((target("avx2"))) void WeighAndTurnAvx2(const float* samples, const float* weights, const float* turns,
                                                      float* z, float* y, int pairs) {
  for (int n = 0; n < pairs; n += 4) {
    const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(samples + 2 * n), _mm256_loadu_ps(weights + 2 * n));
    _mm256_storeu_ps(z + 2 * n, x);
    _mm256_storeu_ps(y + 2 * n, Times(x, _mm256_loadu_ps(turns + 2 * n)));
  }
}

// Bins k and W - k come from the same two values, z = Z[k] and m = Z[W - k]. With their
// sum and difference s = z + conj m, d = z - conj m and the twiddle t = e^(-2 pi i k / N),
//   2 X[k] = s - i t d,  2 X[W - k] = conj(s + i t d),
// so each power is taken of its own value, as the plain loop does. (Working the powers out
// of |z|^2, |m|^2 and their cross term instead subtracts large powers from each other: a
// loud bin then leaves a ghost about 70 dB below it at its mirror, rate / 2 - f.) Eight such
// pairs at a time: z at m .. m + 7, `mirror` at the value mirrored to m, the seven before it
// mirrored to m + 1 .. m + 7; the twiddles' cosines and sines laid out in the lanes' order
// of m, 0 1 4 5 2 3 6 7 (how the shuffles below split the complex values).
__attribute__((target("avx2"))) inline void PairPowers8(const float* z, const float* mirror, const float* cosines,
                                                        const float* sines, __m256& direct, __m256& mirrored) {
  const __m256i reverse = _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1);
  const __m256 z0 = _mm256_loadu_ps(z), z1 = _mm256_loadu_ps(z + 8);
  const __m256 m0 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(mirror - 6), reverse);
  const __m256 m1 = _mm256_permutevar8x32_ps(_mm256_loadu_ps(mirror - 14), reverse);
  const __m256 zr = _mm256_shuffle_ps(z0, z1, 0x88), zi = _mm256_shuffle_ps(z0, z1, 0xdd);
  const __m256 mr = _mm256_shuffle_ps(m0, m1, 0x88), mi = _mm256_shuffle_ps(m0, m1, 0xdd);
  const __m256 sr = _mm256_add_ps(zr, mr), si = _mm256_sub_ps(zi, mi);
  const __m256 dr = _mm256_sub_ps(zr, mr), di = _mm256_add_ps(zi, mi);
  const __m256 wr = _mm256_loadu_ps(cosines), wi = _mm256_loadu_ps(sines);
  // t d = p + i q, so 2 X[k] = (sr + q) + i (si - p) and 2 X[W - k] has the power of (sr - q) + i (si + p).
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(wr, di), _mm256_mul_ps(wi, dr));
  const __m256 p = _mm256_sub_ps(_mm256_mul_ps(wr, dr), _mm256_mul_ps(wi, di));
  const __m256 quarter = _mm256_set1_ps(0.25f);
  const __m256 xr = _mm256_add_ps(sr, q), xi = _mm256_sub_ps(si, p);
  const __m256 yr = _mm256_sub_ps(sr, q), yi = _mm256_add_ps(si, p);
  direct = _mm256_mul_ps(quarter, _mm256_add_ps(_mm256_mul_ps(xr, xr), _mm256_mul_ps(xi, xi)));
  mirrored = _mm256_mul_ps(quarter, _mm256_add_ps(_mm256_mul_ps(yr, yr), _mm256_mul_ps(yi, yi)));
}

// `coefficients`: the cosines and sines of the even bins' twiddles by m (PairPowers8's
// order), then the odd bins'. Pairs (m, H - m) of even bins and (m, H - 1 - m) of odd ones,
// for m below H / 2; bin H is its own mirror, and the first block's mirror of m = 0 would be
// bin W, beyond the end.
__attribute__((target("avx2"))) void PowersAvx2(const float* even, const float* odd, const float* coefficients,
                                                float* powers, int pairs) {
  const float *even_c = coefficients, *even_s = even_c + pairs, *odd_c = even_s + pairs, *odd_s = odd_c + pairs;
  for (int m = 0; m < pairs / 2; m += 8) {
    __m256 ed, em, od, om;
    PairPowers8(even + 2 * m, even + 2 * (pairs - m), even_c + m, even_s + m, ed, em);
    PairPowers8(odd + 2 * m, odd + 2 * (pairs - 1 - m), odd_c + m, odd_s + m, od, om);
    const __m256 ghost = _mm256_set1_ps(kGhost);
    const __m256 ed_kept = _mm256_and_ps(ed, _mm256_cmp_ps(ed, _mm256_mul_ps(ghost, em), _CMP_GT_OQ));
    em = _mm256_and_ps(em, _mm256_cmp_ps(em, _mm256_mul_ps(ghost, ed), _CMP_GT_OQ));
    ed = ed_kept;
    const __m256 od_kept = _mm256_and_ps(od, _mm256_cmp_ps(od, _mm256_mul_ps(ghost, om), _CMP_GT_OQ));
    om = _mm256_and_ps(om, _mm256_cmp_ps(om, _mm256_mul_ps(ghost, od), _CMP_GT_OQ));
    od = od_kept;
    // Bins 2m .. 2m + 15 alternate even and odd; their mirrors run the other way down from 2(H - m).
    _mm256_storeu_ps(powers + 2 * m, _mm256_unpacklo_ps(ed, od));
    _mm256_storeu_ps(powers + 2 * m + 8, _mm256_unpackhi_ps(ed, od));
    const __m256 high = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_unpackhi_ps(om, em)), 0x1b));
    const __m256 low = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_unpacklo_ps(om, em)), 0x1b));
    float* down = powers + 2 * (pairs - m) - 15;
    if (m > 0) {
      _mm256_storeu_ps(down, high);
      _mm256_storeu_ps(down + 8, low);
    } else {
      alignas(32) float last[16];
      _mm256_store_ps(last, high);
      _mm256_store_ps(last + 8, low);
      std::copy(last, last + 15, down);
    }
  }
  // Bin H: z = m = E[H / 2], sin = -1, cos = 0.
  const float zr = even[pairs], zi = even[pairs + 1];
  powers[pairs] = zr * zr + zi * zi;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

struct PaddedFft::Fftw {
  int pairs = 0;
  bool avx2 = false;
  fftw::Array<float> weights, turns, twiddles, z, y, even, odd;
  fftw::Plan even_plan, odd_plan;
};

PaddedFft::PaddedFft(std::span<const float> weights, bool vectors) : fftw_(std::make_unique<Fftw>()) {
  const std::size_t window = weights.size();
  if (window < 2 || window % 2 != 0 || window > (std::size_t{1} << 23))
    throw std::invalid_argument("a padded FFT wants an even window of 2 samples or more, not " + std::to_string(window));
  Fftw& f = *fftw_;
  const int pairs = static_cast<int>(window / 2);
  f.pairs = pairs;
#if defined(__x86_64__)
  f.avx2 = vectors && pairs % 16 == 0 && HasAvx2();
#else
  (void)vectors;
#endif
  f.weights = fftw::MakeArray<float>(window);
  std::copy(weights.begin(), weights.end(), f.weights.get());
  f.turns = fftw::MakeArray<float>(window);
  f.twiddles = fftw::MakeArray<float>(2 * window);
  // Bin k's twiddle e^(-2 pi i k / N), by k for the plain loop, or as PowersAvx2 takes it.
  // The pairs' turns are the even bins' twiddles.
  constexpr int kLaneOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  // Bin k's twiddle from cos and sin of pi k / W.
  auto put = [&](int k, double cosine, double sine) {
    const auto c = static_cast<float>(cosine), s = static_cast<float>(-sine);
    if (f.avx2) {
      const int m = k / 2, at = (m & ~7) + kLaneOrder[m & 7], stream = (k % 2) * 2 * pairs;
      f.twiddles[stream + at] = c;
      f.twiddles[stream + pairs + at] = s;
    } else {
      f.twiddles[2 * k] = c;
      f.twiddles[2 * k + 1] = s;
    }
    if (k % 2 == 0) {
      f.turns[k] = c;
      f.turns[k + 1] = s;
    }
  };
  const int w = static_cast<int>(window);
  if (w % 4 == 0) {
    // The angles up to pi / 4 give the others by symmetry, with a quarter of the calls:
    // pi / 2 - a, pi / 2 + a and pi - a.
    const int half = w / 2, quarter = w / 4;
    for (int j = 0; j <= quarter; ++j) {
      const double angle = std::numbers::pi * j / static_cast<double>(window);
      const double c = std::cos(angle), s = std::sin(angle);
      put(j, c, s);
      if (j < quarter) put(half - j, s, c);
      if (j > 0) put(half + j, -s, c);
      if (j > 0 && j < quarter) put(w - j, -c, s);
    }
  } else {
    for (int k = 0; k < w; ++k) {
      const double angle = std::numbers::pi * k / static_cast<double>(window);
      put(k, std::cos(angle), std::sin(angle));
    }
  }
  f.z = fftw::MakeArray<float>(window);
  f.y = fftw::MakeArray<float>(window);
  // E has room for E[H], a copy of E[0], so that every bin's mirror is read alike.
  f.even = fftw::MakeArray<float>(window + 2);
  f.odd = fftw::MakeArray<float>(window);
  {
    const std::lock_guard lock(fftw::PlannerMutex());
    // Once a process, before the first plan; FFTW ignores it where it does not apply.
    static const bool wise = fftwf_import_wisdom_from_string(fftw::kWisdom) != 0;
    (void)wise;
    f.even_plan = fftw::PlanPairs(pairs, f.z.get(), f.even.get(), FFTW_ESTIMATE);
    f.odd_plan = fftw::PlanPairs(pairs, f.y.get(), f.odd.get(), FFTW_ESTIMATE);
  }
  if (!f.even_plan || !f.odd_plan)
    throw std::runtime_error("FFTW could not plan a " + std::to_string(pairs) + "-point complex FFT");
}

PaddedFft::~PaddedFft() = default;

void PaddedFft::Powers(std::span<const float> samples, std::span<float> powers) {
  Fftw& f = *fftw_;
#if defined(__x86_64__)
  if (f.avx2) {
    WeighAndTurnAvx2(samples.data(), f.weights.get(), f.turns.get(), f.z.get(), f.y.get(), f.pairs);
  } else
#endif
    WeighAndTurn(samples.data(), f.weights.get(), f.turns.get(), f.z.get(), f.y.get(), f.pairs);
  fftwf_execute(f.even_plan.get());
  fftwf_execute(f.odd_plan.get());
#if defined(__x86_64__)
  if (f.avx2) {
    f.even[2 * f.pairs] = f.even[0];
    f.even[2 * f.pairs + 1] = f.even[1];
    PowersAvx2(f.even.get(), f.odd.get(), f.twiddles.get(), powers.data(), f.pairs);
    return;
  }
#endif
  PowersPlain(f.even.get(), f.odd.get(), f.twiddles.get(), powers.data(), f.pairs);
}

}  // namespace ZembraFunctions::analysis
