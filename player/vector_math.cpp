// Array logs and exponentials through libmvec's four-wide SSE forms, which the C library
// itself points at the best version for the processor it runs on.
#include "vector_math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if ZEMBRA_PLAYER_LIBMVEC
#include <immintrin.h>

extern "C" __m128 _ZGVbN4v_logf(__m128);
extern "C" __m128 _ZGVbN4v_expf(__m128);
#endif

namespace zembra_player {
namespace {

#if ZEMBRA_PLAYER_LIBMVEC
template <__m128 (*Function)(__m128)>
void InPlace(std::span<float> values, float padding) {
  float* v = values.data();
  const std::size_t n = values.size(), whole = n - n % 4;
  for (std::size_t i = 0; i < whole; i += 4) _mm_storeu_ps(v + i, Function(_mm_loadu_ps(v + i)));
  if (whole == n) return;
  // The last few go through a padded group of four, so nothing past the end is read.
  alignas(16) float rest[4] = {padding, padding, padding, padding};
  std::copy(v + whole, v + n, rest);
  _mm_store_ps(rest, Function(_mm_load_ps(rest)));
  std::copy(rest, rest + (n - whole), v + whole);
}
#endif

}  // namespace

void LogsInPlace(std::span<float> values) {
#if ZEMBRA_PLAYER_LIBMVEC
  InPlace<_ZGVbN4v_logf>(values, 1.0f);
#else
  for (float& v : values) v = std::log(v);
#endif
}

void ExpsInPlace(std::span<float> values) {
#if ZEMBRA_PLAYER_LIBMVEC
  InPlace<_ZGVbN4v_expf>(values, 0.0f);
#else
  for (float& v : values) v = std::exp(v);
#endif
}

}  // namespace zembra_player
