/*
 * Paints solid colours onto premultiplied 32-bit pixels, either blended over what is there or
 * stored outright. FillRect and Clear break a rectangle, or the part of it a mask holds, into
 * horizontal runs, and hand the longer runs to span routines. On x86-64 these are reached through
 * two function pointers chosen once at start-up by whether the processor has AVX2; elsewhere they
 * are plain loops. The blending variants must agree to the last bit, since run length and
 * processor decide which one handles a pixel.
 */
#include "pixel_fill.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace ZembraFunctions::host::pixel {
namespace {

void OverSpanScalar(std::uint32_t* dst, int count, std::uint32_t src) {
  for (int i = 0; i < count; ++i) dst[i] = Over(src, dst[i]);
}

#if defined(__x86_64__)
// Four pixels at once, with pixman's rounding: (d * ia + 0x80) * 0x101 >> 16 per channel.
inline __m128i Over4(__m128i src, __m128i inverse_alpha, __m128i dst) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), spread = _mm_set1_epi16(0x101);
  __m128i lo = _mm_unpacklo_epi8(dst, zero), hi = _mm_unpackhi_epi8(dst, zero);
  // The largest sum, 255 * 255 + 128 = 65153, still fits an unsigned 16-bit lane. With d = 200 and
  // ia = 127, 25528 * 257 >> 16 gives 100, the rounded value of 99.6.
  lo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(lo, inverse_alpha), half), spread);
  hi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(hi, inverse_alpha), half), spread);
  // The bytewise add wraps rather than saturates. It cannot overflow while src is premultiplied: a
  // channel is at most alpha, and the scaled dst at most 255 - alpha.
  return _mm_add_epi8(_mm_packus_epi16(lo, hi), src);
}

void OverSpanSse2(std::uint32_t* dst, int count, std::uint32_t src) {
  const __m128i s = _mm_set1_epi32(static_cast<int>(src));
  const __m128i ia = _mm_set1_epi16(static_cast<short>(255 - (src >> 24)));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(p, Over4(s, ia, _mm_loadu_si128(p)));
  }
  // Ten pixels make two vector rounds, and the scalar loop blends the last two.
  OverSpanScalar(dst + i, count - i, src);
}

// Lanes [0, n) of eight, for 0 < n < 8.
__attribute__((target("avx2"))) inline __m256i TailLanes(int n) {
  // For n = 3, lanes 0, 1 and 2 compare true and become all ones, whose top bit is what the masked
  // load and store test.
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

__attribute__((target("avx2"))) void OverSpanAvx2(std::uint32_t* dst, int count, std::uint32_t src) {
  const __m256i s = _mm256_set1_epi32(static_cast<int>(src));
  const __m256i ia = _mm256_set1_epi16(static_cast<short>(255 - (src >> 24)));
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), spread = _mm256_set1_epi16(0x101);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* p = reinterpret_cast<__m256i*>(dst + i);
    const __m256i d = _mm256_loadu_si256(p);
    __m256i lo = _mm256_unpacklo_epi8(d, zero), hi = _mm256_unpackhi_epi8(d, zero);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, ia), half), spread);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, ia), half), spread);
    // Unpack and pack both work within each 128-bit half, so the pixels return to their original
    // places without a permute.
    _mm256_storeu_si256(p, _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s));
  }
  if (i < count) {
    // The last few pixels in one go: the lanes past the end are neither read nor written.
    const __m256i lanes = TailLanes(count - i);
    int* p = reinterpret_cast<int*>(dst + i);
    const __m256i d = _mm256_maskload_epi32(p, lanes);
    __m256i lo = _mm256_unpacklo_epi8(d, zero), hi = _mm256_unpackhi_epi8(d, zero);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, ia), half), spread);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, ia), half), spread);
    _mm256_maskstore_epi32(p, lanes, _mm256_add_epi8(_mm256_packus_epi16(lo, hi), s));
  }
}

void FillSpanPlain(std::uint32_t* dst, int count, std::uint32_t word) { std::fill_n(dst, count, word); }

// Bars fill most of a frame's pixels, a row at a time; stores twice as wide as the plain
// loop's halve the time.
__attribute__((target("avx2"))) void FillSpanAvx2(std::uint32_t* dst, int count, std::uint32_t word) {
  const __m256i w = _mm256_set1_epi32(static_cast<int>(word));
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), w);
  if (i < count) _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), TailLanes(count - i), w);
}

using SpanFunction = void (*)(std::uint32_t*, int, std::uint32_t);

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool has_avx2 = HasAvx2();
// Both pointers are null until this file's initialisers have run, so no earlier static initialiser
// may paint.
const SpanFunction over_span = has_avx2 ? OverSpanAvx2 : OverSpanSse2;
const SpanFunction fill_span = has_avx2 ? FillSpanAvx2 : FillSpanPlain;
#else
constexpr auto over_span = OverSpanScalar;
void fill_span(std::uint32_t* dst, int count, std::uint32_t word) { std::fill_n(dst, count, word); }
#endif

}  // namespace

std::uint32_t Premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // Cairo keeps colours as 16-bit premultiplied channels and pixman takes their high bytes.
  const double alpha = a / 255.0;
  // The 16-bit value is rounded but its low byte is dropped, so results can differ from ClearWord:
  // r = 101 with a = 128 gives 13029 >> 8 = 50 here and 51 there.
  auto to8 = [](double v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v * 65535.0 + 0.5)) >> 8; };
  return to8(alpha) << 24 | to8(r / 255.0 * alpha) << 16 | to8(g / 255.0 * alpha) << 8 | to8(b / 255.0 * alpha);
}

void OverSpan(std::uint32_t* dst, int count, std::uint32_t src) {
  // A zero src leaves dst unchanged, as scaling by 255 / 255 is exact.
  if (count <= 0 || src == 0) return;
  // At full alpha nothing of dst survives, so it need not be read.
  if (src >> 24 == 255) {
    fill_span(dst, count, src);
    return;
  }
  over_span(dst, count, src);
}

void FillSpan(std::uint32_t* dst, int count, std::uint32_t word) {
  if (count > 0) fill_span(dst, count, word);
}

void FillRect(const Target& target, int x0, int y0, int x1, int y1, const RowColours& colours) {
  if (!target.mask) {
    for (int y = y0; y < y1; ++y) OverSpan(target.Row(y) + x0, x1 - x0, colours.At(y));
    return;
  }
  target.mask->ForEachRunIn(x0, y0, x1, y1, [&](int y, int s, int e) {
    // Over alone gives the right pixel for clear and opaque colours too, so short runs need none
    // of OverSpan's checks.
    if (e - s <= 2) {
      std::uint32_t* row = target.Row(y);
      const std::uint32_t src = colours.At(y);
      for (int x = s; x < e; ++x) row[x] = Over(src, row[x]);
    } else {
      OverSpan(target.Row(y) + s, e - s, colours.At(y));
    }
  });
}

void Clear(const Target& target, std::uint32_t word) {
  if (!target.mask) {
    for (int y = target.y0; y < target.y1; ++y) FillSpan(target.Row(y) + target.x0, target.x1 - target.x0, word);
    return;
  }
  auto fill = [&](int y, int s, int e) {
    std::uint32_t* row = target.Row(y);
    if (e - s <= 2) {
      // A dot's pixel, or a pair: the call would cost more than the stores.
      row[s] = word;
      // For a single pixel e - 1 equals s and the same store is repeated; an empty run would write
      // outside itself, so callers must pass s < e.
      row[e - 1] = word;
    } else {
      fill_span(row + s, e - s, word);
    }
  };
  if (!target.mask->Listed()) {
    target.mask->ForEachRunIn(target.x0, target.y0, target.x1, target.y1, fill);
    return;
  }
  for (const Bounds& b : target.mask->Added()) {
    const int x0 = std::max(b.x0, target.x0), x1 = std::min(b.x1, target.x1);
    // A rectangle wholly beside the target ends up with x0 >= x1 after clipping and is skipped
    // here, as fill needs. Overlapping rectangles only store the same word twice.
    for (int y = std::max(b.y0, target.y0), y1 = std::min(b.y1, target.y1); y < y1 && x0 < x1; ++y) fill(y, x0, x1);
  }
}

}  // namespace ZembraFunctions::host::pixel
