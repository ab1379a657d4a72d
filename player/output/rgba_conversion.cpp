/*
 * Converts premultiplied pixels held as B, G, R, A bytes into straight-alpha R, G, B, A bytes,
 * which RawFrames::Write then sends out. ConvertToRgba is the way in: on its first call it asks
 * for the widest instruction set the processor supports and keeps the matching function for the
 * life of the process. The vector converters take large groups first, then single vectors, and
 * leave the last few pixels to the plain loop, which handles a count of any size. Each path tests
 * a group for full opacity first, because opaque pixels need a byte swap and no division.
 */
#include "output/rgba_conversion.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) || defined(__i386__)
// Left undefined on other processors, where the #if tests below read it as 0 and only the plain
// converter is built.
#define ZEMBRA_RGBA_X86 1
#include <immintrin.h>
#endif

namespace ZembraFunctions::player {
namespace {

// Words are read as bytes B G R A and written as R G B A.
static_assert(std::endian::native == std::endian::little, "the conversion assumes little-endian words");

// Swaps the bytes of red and blue; twice gives the word back.
constexpr std::uint32_t Reorder(std::uint32_t p) { return (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16); }

// Undoes the premultiplication with rounding to nearest: adding a / 2 before dividing by a does
// that. With alpha 128, a channel of 64 gives (16320 + 64) / 128 = 128. Alpha 0 returns early,
// which also keeps the division from a zero divisor. A channel larger than its alpha, such as 200
// under alpha 100, would give 510 and spill into its neighbour, so it is capped at 255.
inline std::uint32_t ConvertOne(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 255) return Reorder(p);
  if (a == 0) return 0;
  auto channel = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  // Red comes from bits 16 to 23 and goes to the lowest byte, the first in memory on a
  // little-endian machine; blue goes the other way.
  return channel((p >> 16) & 0xff) | channel((p >> 8) & 0xff) << 8 | channel(p & 0xff) << 16 | a << 24;
}

void ConvertPlain(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
  // Opaque pixels need only their bytes reordered, in a loop the compiler vectorises; a
  // block with others is gone over again for them (from the reordered words, so that `out`
  // may be `in`).
  constexpr std::size_t kBlock = 64;
  for (std::size_t start = 0; start < count; start += kBlock) {
    const std::size_t end = std::min(count, start + kBlock);
    // The AND of the block's pixels keeps all eight alpha bits only if every one of them has alpha
    // 255; a single 254 clears a bit and sends the block to the second pass.
    std::uint32_t alpha = 0xff000000u;
    for (std::size_t i = start; i < end; ++i) {
      const std::uint32_t p = in[i];
      alpha &= p;
      out[i] = Reorder(p);
    }
    if ((alpha & 0xff000000u) == 0xff000000u) continue;
    for (std::size_t i = start; i < end; ++i)
      if (out[i] >> 24 != 255) out[i] = ConvertOne(Reorder(out[i]));
  }
}

#if ZEMBRA_RGBA_X86
// The vector paths divide in single precision: 255 c + a / 2 is below 2^16, so the quotient,
// rounded once, never reaches the next integer and truncating it gives the integer quotient.
// (Lambdas would not inherit the target attributes, hence the small functions.)

__attribute__((target("ssse3"))) inline __m128i Unpremultiply4Channel(__m128i c, __m128 half, __m128 alpha) {
  const __m128 k255 = _mm_set1_ps(255.0f);
  // half is the integer a / 2, not a * 0.5, so odd alphas round just as in ConvertOne.
  const __m128 q = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(c), k255), half), alpha);
  // A transparent pixel's 0 / 0 is NaN, which min turns into 255; the pixel is masked off after.
  return _mm_cvttps_epi32(_mm_min_ps(q, k255));
}

__attribute__((target("ssse3"))) inline __m128i Unpremultiply4(__m128i p) {
  const __m128i byte = _mm_set1_epi32(0xff);
  const __m128i a = _mm_srli_epi32(p, 24);
  const __m128 alpha = _mm_cvtepi32_ps(a), half = _mm_cvtepi32_ps(_mm_srli_epi32(a, 1));
  const __m128i r = Unpremultiply4Channel(_mm_and_si128(_mm_srli_epi32(p, 16), byte), half, alpha);
  const __m128i g = Unpremultiply4Channel(_mm_and_si128(_mm_srli_epi32(p, 8), byte), half, alpha);
  const __m128i b = Unpremultiply4Channel(_mm_and_si128(p, byte), half, alpha);
  const __m128i rgba = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)),
                                    _mm_or_si128(_mm_slli_epi32(b, 16), _mm_slli_epi32(a, 24)));
  // Clears whole pixels whose alpha is 0, giving the same 0 that ConvertOne returns.
  return _mm_andnot_si128(_mm_cmpeq_epi32(a, _mm_setzero_si128()), rgba);
}

// The byte mask has one bit per byte, and 0x8888 picks bytes 3, 7, 11 and 15, the four alphas;
// colour bytes do not affect the answer.
__attribute__((target("ssse3"))) inline bool Opaque4(__m128i v) {
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi32(-1))) & 0x8888) == 0x8888;
}

__attribute__((target("ssse3"))) inline __m128i Reorder4(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
}

// The vector is loaded whole before anything is stored, so out may equal in. One translucent pixel
// puts all four through the division, which leaves opaque ones right: (255 c + 127) / 255
// truncates to c.
__attribute__((target("ssse3"))) inline void Convert4(const std::uint32_t* in, std::uint32_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Opaque4(v) ? Reorder4(v) : Unpremultiply4(v));
}

// Must run only where Supported has confirmed SSSE3. Loads and stores are unaligned, so the
// pointers need only the alignment of a word.
__attribute__((target("ssse3"))) void ConvertSsse3(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
  std::size_t i = 0;
  // Sixteen pixels a round, tested together: frames are mostly opaque.
  for (; i + 16 <= count; i += 16) {
    const auto* src = reinterpret_cast<const __m128i*>(in + i);
    const __m128i v0 = _mm_loadu_si128(src), v1 = _mm_loadu_si128(src + 1);
    const __m128i v2 = _mm_loadu_si128(src + 2), v3 = _mm_loadu_si128(src + 3);
    // ANDing the four vectors leaves an alpha byte at 255 only if it is 255 in all of them, so one
    // test covers sixteen pixels.
    if (!Opaque4(_mm_and_si128(_mm_and_si128(v0, v1), _mm_and_si128(v2, v3)))) {
      // Each four are tested again, so a single translucent pixel costs the division for its own
      // group only. Nothing has been stored yet, so reading in again is sound in place.
      for (std::size_t j = 0; j < 16; j += 4) Convert4(in + i + j, out + i + j);
      continue;
    }
    auto* dst = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(dst, Reorder4(v0));
    _mm_storeu_si128(dst + 1, Reorder4(v1));
    _mm_storeu_si128(dst + 2, Reorder4(v2));
    _mm_storeu_si128(dst + 3, Reorder4(v3));
  }
  // For 39 pixels, two rounds above take 32, this loop takes 4 and the plain converter the last 3.
  for (; i + 4 <= count; i += 4) Convert4(in + i, out + i);
  ConvertPlain(in + i, out + i, count - i);
}

__attribute__((target("avx2"))) inline __m256i Unpremultiply8Channel(__m256i c, __m256 half, __m256 alpha) {
  const __m256 k255 = _mm256_set1_ps(255.0f);
  const __m256 q = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(c), k255), half), alpha);
  return _mm256_cvttps_epi32(_mm256_min_ps(q, k255));
}

__attribute__((target("avx2"))) inline __m256i Unpremultiply8(__m256i p) {
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i a = _mm256_srli_epi32(p, 24);
  const __m256 alpha = _mm256_cvtepi32_ps(a), half = _mm256_cvtepi32_ps(_mm256_srli_epi32(a, 1));
  const __m256i r = Unpremultiply8Channel(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte), half, alpha);
  const __m256i g = Unpremultiply8Channel(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte), half, alpha);
  const __m256i b = Unpremultiply8Channel(_mm256_and_si256(p, byte), half, alpha);
  const __m256i rgba = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)),
                                       _mm256_or_si256(_mm256_slli_epi32(b, 16), _mm256_slli_epi32(a, 24)));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), rgba);
}

__attribute__((target("avx2"))) inline bool Opaque8(__m256i v) {
  // testc yields 1 when no bit of the mask is missing from v, here when all eight alphas are 255.
  return _mm256_testc_si256(v, _mm256_set1_epi32(static_cast<int>(0xff000000u))) != 0;
}

__attribute__((target("avx2"))) inline __m256i Reorder8(__m256i v) {
  // This shuffle works within each 128-bit half separately, hence the pattern given twice.
  return _mm256_shuffle_epi8(v, _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                                 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
}

__attribute__((target("avx2"))) inline void Convert8(const std::uint32_t* in, std::uint32_t* out) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Opaque8(v) ? Reorder8(v) : Unpremultiply8(v));
}

// The same scheme as ConvertSsse3 at twice the width, 32 pixels a round and then 8; up to 7 are
// left for the plain converter. Needs AVX2 confirmed by Supported.
__attribute__((target("avx2"))) void ConvertAvx2(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    const auto* src = reinterpret_cast<const __m256i*>(in + i);
    const __m256i v0 = _mm256_loadu_si256(src), v1 = _mm256_loadu_si256(src + 1);
    const __m256i v2 = _mm256_loadu_si256(src + 2), v3 = _mm256_loadu_si256(src + 3);
    if (!Opaque8(_mm256_and_si256(_mm256_and_si256(v0, v1), _mm256_and_si256(v2, v3)))) {
      for (std::size_t j = 0; j < 32; j += 8) Convert8(in + i + j, out + i + j);
      continue;
    }
    auto* dst = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(dst, Reorder8(v0));
    _mm256_storeu_si256(dst + 1, Reorder8(v1));
    _mm256_storeu_si256(dst + 2, Reorder8(v2));
    _mm256_storeu_si256(dst + 3, Reorder8(v3));
  }
  for (; i + 8 <= count; i += 8) Convert8(in + i, out + i);
  ConvertPlain(in + i, out + i, count - i);
}
#endif

bool Supported(RgbaIsa isa) {
#if ZEMBRA_RGBA_X86
  // Fills in the processor data that __builtin_cpu_supports reads, needed if this runs before the
  // static constructors have.
  __builtin_cpu_init();
  switch (isa) {
    case RgbaIsa::Plain:
      return true;
    case RgbaIsa::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case RgbaIsa::Avx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
#else
  return isa == RgbaIsa::Plain;
#endif
}

RgbaIsa PickBest() {
  // Widest first, since the first supported one wins; a new instruction set must be placed by
  // preference.
  for (RgbaIsa isa : {RgbaIsa::Avx2, RgbaIsa::Ssse3})
    if (Supported(isa)) return isa;
  return RgbaIsa::Plain;
}

}  // namespace

// Returns null for an instruction set this processor or build lacks, so a caller naming one itself
// must check before calling the result.
RgbaConversion RgbaConversionFor(RgbaIsa isa) {
  if (!Supported(isa)) return nullptr;
  switch (isa) {
    case RgbaIsa::Plain:
      return ConvertPlain;
#if ZEMBRA_RGBA_X86
    case RgbaIsa::Ssse3:
      return ConvertSsse3;
    case RgbaIsa::Avx2:
      return ConvertAvx2;
#else
    default:
      break;
#endif
  }
  return nullptr;
}

RgbaIsa BestRgbaIsa() {
  static const RgbaIsa best = PickBest();
  return best;
}

void ConvertToRgba(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
  // Never null: PickBest returns only what Supported accepts, with Plain as the fallback. The
  // static is initialised once, even with several threads calling.
  static const RgbaConversion best = RgbaConversionFor(BestRgbaIsa());
  best(in, out, count);
}

}  // namespace ZembraFunctions::player
