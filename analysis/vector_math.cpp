// Array logs and exponentials through libmvec: its eight-wide AVX2 forms where the processor
// has AVX2, its four-wide SSE forms otherwise (which the C library itself points at the
// best version for the processor).
#include "vector_math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if ZF_ANALYSIS_LIBMVEC
#include <immintrin.h>

// What lies between these is compiled for AVX2, with GCC or clang.
#if defined(__clang__)
#define ZF_AVX2_BEGIN _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define ZF_AVX2_END _Pragma("clang attribute pop")
#else
#define ZF_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ZF_AVX2_END _Pragma("GCC pop_options")
#endif

extern "C" __m128 _ZGVbN4v_logf(__m128);
extern "C" __m128 _ZGVbN4v_expf(__m128);
ZF_AVX2_BEGIN
extern "C" __m256 _ZGVdN8v_logf(__m256);
extern "C" __m256 _ZGVdN8v_expf(__m256);
ZF_AVX2_END
#endif

namespace ZembraFunctions::analysis {
namespace {

#if ZF_ANALYSIS_LIBMVEC
using Sse = __m128 (*)(__m128);

// The last few values go through a padded group of four, so nothing past the end is read.
template <Sse Function>
void Sse4(float* v, std::size_t n, float padding) {
  const std::size_t whole = n - n % 4;
  for (std::size_t i = 0; i < whole; i += 4) _mm_storeu_ps(v + i, Function(_mm_loadu_ps(v + i)));
  if (whole == n) return;
  alignas(16) float rest[4] = {padding, padding, padding, padding};
  std::copy(v + whole, v + n, rest);
  _mm_store_ps(rest, Function(_mm_load_ps(rest)));
  std::copy(rest, rest + (n - whole), v + whole);
}

ZF_AVX2_BEGIN
using Avx = __m256 (*)(__m256);

template <Avx Wide, Sse Narrow>
void Avx8(float* v, std::size_t n, float padding) {
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) _mm256_storeu_ps(v + i, Wide(_mm256_loadu_ps(v + i)));
  Sse4<Narrow>(v + whole, n - whole, padding);
}
ZF_AVX2_END

using ArrayFunction = void (*)(float*, std::size_t, float);

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool has_avx2 = HasAvx2();
const ArrayFunction logs = has_avx2 ? Avx8<_ZGVdN8v_logf, _ZGVbN4v_logf> : Sse4<_ZGVbN4v_logf>;
const ArrayFunction exps = has_avx2 ? Avx8<_ZGVdN8v_expf, _ZGVbN4v_expf> : Sse4<_ZGVbN4v_expf>;
#endif

}  // namespace

void LogsInPlace(std::span<float> values) {
#if ZF_ANALYSIS_LIBMVEC
  logs(values.data(), values.size(), 1.0f);
#else
  for (float& v : values) v = std::log(v);
#endif
}

void ExpsInPlace(std::span<float> values) {
#if ZF_ANALYSIS_LIBMVEC
  exps(values.data(), values.size(), 0.0f);
#else
  for (float& v : values) v = std::exp(v);
#endif
}

}  // namespace ZembraFunctions::analysis
