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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zembra_player {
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

// 4 |X[k]|^2 for k = 2m + odd, from the transform z (E or O) and the bin's twiddle.
inline float FourPowers(const float* z, int m, int mirror, const float* twiddles, int k) {
  const float zr = z[2 * m], zi = z[2 * m + 1], cr = z[2 * mirror], ci = -z[2 * mirror + 1];
  const float sr = zr + cr, si = zi + ci, dr = zr - cr, di = zi - ci;
  const float wr = twiddles[2 * k], wi = twiddles[2 * k + 1];
  const float xr = sr + (wr * di + wi * dr), xi = si - (wr * dr - wi * di);
  return xr * xr + xi * xi;
}

void PowersPlain(const float* even, const float* odd, const float* twiddles, float* powers, int pairs) {
  for (int m = 0; m < pairs; ++m) {
    powers[2 * m] = 0.25f * FourPowers(even, m, m == 0 ? 0 : pairs - m, twiddles, 2 * m);
    powers[2 * m + 1] = 0.25f * FourPowers(odd, m, pairs - 1 - m, twiddles, 2 * m + 1);
  }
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

// 4 |X|^2 of four bins: z at m .. m + 3, and `mirror` pointing at the value mirrored to m,
// the three before it mirrored to m + 1 .. m + 3.
__attribute__((target("avx2"))) inline __m256 FourPowers4(const float* z, const float* mirror, const float* twiddles) {
  const __m256 conjugate = _mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN));
  const __m256 zv = _mm256_loadu_ps(z);
  const __m256 reversed = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(mirror - 6)), 0x1b));
  const __m256 c = _mm256_xor_ps(reversed, conjugate);
  const __m256 s = _mm256_add_ps(zv, c), d = _mm256_sub_ps(zv, c);
  // s - i w d: real parts s_r + (w d)_i, imaginary parts s_i - (w d)_r.
  const __m256 wd = _mm256_permute_ps(Times(d, _mm256_loadu_ps(twiddles)), 0xb1);
  const __m256 x = _mm256_addsub_ps(s, _mm256_xor_ps(wd, _mm256_set1_ps(-0.0f)));
  const __m256 squares = _mm256_mul_ps(x, x);
  return _mm256_add_ps(squares, _mm256_permute_ps(squares, 0xb1));
}

// The even bins' twiddles come first in `twiddles`, the odd bins' after them, each by m.
__attribute__((target("avx2"))) void PowersAvx2(const float* even, const float* odd, const float* twiddles, float* powers,
                                                int pairs) {
  const __m256 quarter = _mm256_set1_ps(0.25f);
  const float* odd_twiddles = twiddles + 2 * pairs;
  for (int m = 0; m < pairs; m += 4) {
    const __m256 e = FourPowers4(even + 2 * m, even + 2 * (pairs - m), twiddles + 2 * m);
    const __m256 o = FourPowers4(odd + 2 * m, odd + 2 * (pairs - 1 - m), odd_twiddles + 2 * m);
    _mm256_storeu_ps(powers + 2 * m, _mm256_mul_ps(quarter, _mm256_blend_ps(e, o, 0xaa)));
  }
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
  if (window < 2 || (window & (window - 1)) || window > (std::size_t{1} << 23))
    throw std::invalid_argument("a padded FFT wants a power-of-two window of 2 samples or more, not " + std::to_string(window));
  Fftw& f = *fftw_;
  const int pairs = static_cast<int>(window / 2);
  f.pairs = pairs;
#if defined(__x86_64__)
  f.avx2 = vectors && pairs % 4 == 0 && HasAvx2();
#else
  (void)vectors;
#endif
  f.weights = fftw::MakeArray<float>(window);
  std::copy(weights.begin(), weights.end(), f.weights.get());
  f.turns = fftw::MakeArray<float>(window);
  f.twiddles = fftw::MakeArray<float>(2 * window);
  // Bin k's twiddle e^(-2 pi i k / N): plainly by k, or for the vector loop the even bins'
  // first and the odd bins' after them. The pairs' turns are the even bins' twiddles.
  for (int k = 0; k < static_cast<int>(window); ++k) {
    const double angle = -2 * std::numbers::pi * k / (2.0 * static_cast<double>(window));
    const auto c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
    const int at = f.avx2 ? (k % 2) * pairs + k / 2 : k;
    f.twiddles[2 * at] = c;
    f.twiddles[2 * at + 1] = s;
    if (k % 2 == 0) {
      f.turns[k] = c;
      f.turns[k + 1] = s;
    }
  }
  f.z = fftw::MakeArray<float>(window);
  f.y = fftw::MakeArray<float>(window);
  // E has room for E[H], a copy of E[0], so that every bin's mirror is read alike.
  f.even = fftw::MakeArray<float>(window + 2);
  f.odd = fftw::MakeArray<float>(window);
  {
    const std::lock_guard lock(fftw::PlannerMutex());
    auto plan = [pairs](float* in, float* out) {
      return fftw::Plan(fftwf_plan_dft_1d(pairs, reinterpret_cast<fftwf_complex*>(in), reinterpret_cast<fftwf_complex*>(out),
                                          FFTW_FORWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT));
    };
    f.even_plan = plan(f.z.get(), f.even.get());
    f.odd_plan = plan(f.y.get(), f.odd.get());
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

}  // namespace zembra_player
