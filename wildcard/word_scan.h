// Word-at-a-time byte tests, for comparing a short segment with one load.
// Every load stays inside bytes the caller knows to exist. Internal to the
// library.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zf::wildcard {

// Spreads a byte over a word: kEveryByte * c.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101;

inline std::uint64_t Load64(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// 0x80 in each byte of x that is zero and 0 elsewhere. Exact in every byte,
// unlike the shorter test that lets a borrow mark the byte above a zero.
inline std::uint64_t ZeroBytes(std::uint64_t x) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::uint64_t Load32(const unsigned char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The n (1..8) bytes at p as the last n bytes, by address, of a word whose
// other bytes are zero. Reads only those n bytes, with loads that overlap
// when n is not 1, 2, 4 or 8.
inline std::uint64_t LoadLast(const unsigned char* p, std::size_t n) {
  const unsigned shift = 8 * static_cast<unsigned>(8 - n);
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 4) return Load32(p + n - 4) << 32 | Load32(p) << shift;
    return std::uint64_t{p[n - 1]} << 56 | std::uint64_t{p[n / 2]} << (shift + 8 * (n / 2)) |
           std::uint64_t{p[0]} << shift;
  } else {
    if (n >= 4) return Load32(p) << (8 * (n - 4)) | Load32(p + n - 4);
    return std::uint64_t{p[0]} << (8 * (n - 1)) | std::uint64_t{p[n / 2]} << (8 * (n - 1 - n / 2)) | p[n - 1];
  }
}

// Mask of the last n (1..8) bytes, by address, of a loaded word.
inline std::uint64_t LastBytes(std::size_t n) {
  const unsigned drop = 8 * static_cast<unsigned>(8 - n);
  if constexpr (std::endian::native == std::endian::little) {
    return ~std::uint64_t{0} << drop;
  } else {
    return ~std::uint64_t{0} >> drop;
  }
}

}  // namespace zf::wildcard
