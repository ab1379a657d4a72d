// Leftmost search for one segment of a wildcard pattern (the bytes between
// two stars) in a NUL-terminated text. Literal segments and segments of up to
// kShiftAndBytes take time linear in the text; longer segments with '?' take
// about one pass over the text per literal piece (see FindSegment). Internal
// to the library; no allocation, and no state beyond the call's stack.
#pragma once

#include <cstddef>

namespace ZembraFunctions::wildcard {

// The pattern bytes between two stars: at least one byte, no '*' and no NUL.
struct Segment {
  const unsigned char* bytes;
  std::size_t size;
  bool has_any;  // contains '?'
};

// Byte comparisons spent on a direct search before the other searches take
// over, so that a match close to the start does not pay for their setup.
inline constexpr std::ptrdiff_t kDirectBudget = 256;

// First span of text handed to memmem; later spans double, so a match near
// the start of a long text does not cost a scan of the whole text.
inline constexpr std::size_t kFirstWindow = 4096;

// Capacity of the shift-and mask table (one row of words per distinct byte).
inline constexpr std::size_t kMaskTableWords = 256;

// Longest segment with '?' searched by shift-and. Its cost per text byte
// grows with the segment's length, '?' included, so longer segments are
// searched by their literal pieces instead.
inline constexpr std::size_t kShiftAndBytes = 256;

// Most pieces a segment is searched by. A segment with more literal pieces
// (maximal runs without '?') is cut only at its longest runs of '?', and the
// shorter runs stay inside the pieces.
inline constexpr std::size_t kMaxPieces = 128;

// Returns the leftmost p >= text at which `segment` matches (a '?' matches
// any byte but the NUL), or nullptr. Reads no byte past the text's NUL.
//
// Cost, for n bytes from `text` to the match (or to the NUL), besides a few
// passes over the segment: a literal segment, or one of up to kShiftAndBytes,
// takes O(n), and one of '?' alone a length check. A longer one is searched
// by its pieces: each piece's searches move forward only, so they read the
// text about once per piece, and each place the search stops at compares
// pieces there. That is O(n) per piece where the pieces do not recur at
// short distances, and O(n) per literal byte at worst (the '?' left inside
// pieces counting as literal bytes); runs of '?' between pieces cost
// nothing. With more than kMaxPieces pieces, shift-and takes the segment if
// its table holds it, at fewer words per text byte than there are pieces.
const unsigned char* FindSegment(const unsigned char* text, const Segment& segment);

}  // namespace ZembraFunctions::wildcard
