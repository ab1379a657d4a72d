// Leftmost search for one segment of a wildcard pattern (the bytes between
// two stars) in a NUL-terminated text, in time linear in the text. Internal
// to the library.
#pragma once

#include <cstddef>

namespace zf::wildcard {

// The pattern bytes between two stars: at least one byte, no '*' and no NUL.
struct Segment {
  const unsigned char* bytes;
  std::size_t size;
  bool has_any;  // contains '?'
};

// Byte comparisons spent on a direct search before the linear-time ones take
// over, so that a match close to the start does not pay for their setup.
inline constexpr std::ptrdiff_t kDirectBudget = 256;

// First span of text handed to memmem; later spans double, so a match near
// the start of a long text does not cost a scan of the whole text.
inline constexpr std::size_t kFirstWindow = 4096;

// Capacity of the shift-and mask table (one row of words per distinct byte).
inline constexpr std::size_t kMaskTableWords = 256;

// Returns the leftmost p >= text at which `segment` matches (a '?' matches
// any byte but the NUL), or nullptr. Reads no byte past the text's NUL.
const unsigned char* FindSegment(const unsigned char* text, const Segment& segment);

}  // namespace zf::wildcard
