// Literal segments and short ones with '?' are first tried by a direct
// comparison loop with a small budget; past it, literal ones go to memmem
// over growing spans and short ones with '?' to shift-and over 64-bit words.
// Longer segments with '?' go straight to a search by their literal pieces,
// which jumps over the runs of '?' instead of stepping through them.
#include "segment_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include <string.h>  // memmem, strnlen

namespace ZembraFunctions::wildcard {
namespace {

using Byte = unsigned char;

bool Matches(Byte pattern, Byte text) { return pattern == text || pattern == '?'; }

struct DirectResult {
  const Byte* match;   // leftmost match, if found
  const Byte* resume;  // first untried position; nullptr once the text has ended
};

DirectResult FindDirect(const Byte* s, const Segment& segment, std::ptrdiff_t budget) {
  const Byte* pattern = segment.bytes;
  const Byte first = pattern[0];
  for (; budget > 0; ++s) {
    const Byte c = *s;
    if (c == 0) return {nullptr, nullptr};
    --budget;
    if (!Matches(first, c)) continue;
    std::size_t i = 1;
    for (; i < segment.size; ++i) {
      const Byte d = s[i];
      // Every later start needs even more text, so none can fit.
      if (d == 0) return {nullptr, nullptr};
      if (!Matches(pattern[i], d)) break;
    }
    if (i == segment.size) return {s, nullptr};
    budget -= static_cast<std::ptrdiff_t>(i);
  }
  return {nullptr, s};
}

const Byte* FindLiteral(const Byte* s, const Segment& segment) {
  const std::size_t m = segment.size;
  // At least twice the segment, so every span moves the start forward.
  std::size_t window = std::max(kFirstWindow, 2 * m);
  for (;;) {
    // strnlen bounds the span without reading past the NUL.
    const std::size_t avail = strnlen(reinterpret_cast<const char*>(s), window);
    if (avail < m) return nullptr;
    if (const void* hit = memmem(s, avail, segment.bytes, m)) return static_cast<const Byte*>(hit);
    if (avail < window) return nullptr;
    // The last m - 1 bytes may begin a match that crosses into the next span.
    s += avail - m + 1;
    if (window < (std::size_t{1} << 30)) window *= 2;
  }
}

// Shift-and over the whole segment; nothing when its masks do not fit the
// table.
[[gnu::noinline]] std::optional<const Byte*> FindWithAny(const Byte* s, const Segment& segment) {
  const Byte* pattern = segment.bytes;
  const std::size_t m = segment.size;

  // Bytes that occur in the segment get a row of masks each; row 0 serves
  // every other byte and has only the '?' bits.
  Byte row_of[256] = {};
  std::size_t rows = 1;
  for (std::size_t i = 0; i < m; ++i) {
    if (pattern[i] != '?' && row_of[pattern[i]] == 0) row_of[pattern[i]] = static_cast<Byte>(rows++);
  }
  const std::size_t words = (m + 63) / 64;
  if (rows * words > kMaskTableWords) return std::nullopt;
  std::uint64_t table[kMaskTableWords];
  for (std::size_t w = 0; w < words; ++w) table[w] = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (pattern[i] == '?') table[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  for (std::size_t r = 1; r < rows; ++r) std::copy_n(table, words, table + r * words);
  for (std::size_t i = 0; i < m; ++i) {
    if (pattern[i] != '?') table[row_of[pattern[i]] * words + i / 64] |= std::uint64_t{1} << (i % 64);
  }

  // Bit j of the state is set when the first j + 1 bytes of the segment
  // match the text ending at the current byte.
  const std::uint64_t top = std::uint64_t{1} << ((m - 1) % 64);
  std::uint64_t state[kMaskTableWords];
  std::fill_n(state, words, 0);
  for (;; ++s) {
    const Byte c = *s;
    if (c == 0) return nullptr;
    const std::uint64_t* row = table + row_of[c] * words;
    if (words == 1) {
      state[0] = ((state[0] << 1) | 1) & row[0];
    } else {
      std::uint64_t carry = 1;
      for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t next = state[w] >> 63;
        state[w] = ((state[w] << 1) | carry) & row[w];
        carry = next;
      }
    }
    if (state[words - 1] & top) return s + 1 - m;
  }
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The text from `base` on, measured only as far as a search needs: the
// first `known` bytes hold no NUL, and once `ended`, base[known] is the NUL.
class Text {
 public:
  explicit Text(const Byte* base) : base_(base) {}

  const Byte* at(std::size_t offset) const { return base_ + offset; }
  std::size_t known() const { return known_; }
  bool ended() const { return ended_; }

  // Whether the text holds at least n bytes.
  bool Has(std::size_t n) {
    while (known_ < n) {
      if (ended_) return false;
      // strnlen bounds each span without reading past the NUL; spans double,
      // so the text is measured in linear time however far a search looks.
      const std::size_t got = strnlen(reinterpret_cast<const char*>(base_ + known_), window_);
      known_ += got;
      ended_ = got < window_;
      if (window_ < (std::size_t{1} << 30)) window_ *= 2;
    }
    return true;
  }

 private:
  const Byte* base_;
  std::size_t known_ = 0;
  bool ended_ = false;
  std::size_t window_ = kFirstWindow;
};

// Leftmost offset >= from at which the literal bytes [needle, needle + n)
// occur, or kNone.
std::size_t FindBytes(Text& text, std::size_t from, const Byte* needle, std::size_t n) {
  for (;;) {
    if (!text.Has(from + n)) return kNone;
    if (const void* hit = memmem(text.at(from), text.known() - from, needle, n)) {
      return static_cast<std::size_t>(static_cast<const Byte*>(hit) - text.at(0));
    }
    if (text.ended()) return kNone;
    // The last n - 1 bytes may begin an occurrence that crosses into what is
    // measured next.
    from = text.known() - n + 1;
  }
}

// A part of the segment that starts and ends with a literal byte: one
// literal piece, or, in a segment with more than kMaxPieces of them,
// several with the shorter runs of '?' between them.
struct Piece {
  std::size_t offset;  // from the segment's start
  std::size_t size;
  std::size_t head;  // leading bytes without '?', searched for with memmem
};

// Bytes from i on equal to '?' (want_any) or not, up to the segment's end.
std::size_t RunLength(const Segment& segment, std::size_t i, bool want_any) {
  std::size_t j = i;
  if (want_any) {
    // Long runs of '?' go by eight bytes a round.
    static constexpr Byte kEightAny[8] = {'?', '?', '?', '?', '?', '?', '?', '?'};
    while (j + 8 <= segment.size && std::memcmp(segment.bytes + j, kEightAny, 8) == 0) j += 8;
  }
  while (j < segment.size && (segment.bytes[j] == '?') == want_any) ++j;
  return j - i;
}

// The literal pieces of a segment, and the runs of '?' between them counted
// by bit width.
struct Runs {
  std::size_t pieces = 0;
  std::size_t of_width[65] = {};
};

Runs CountRuns(const Segment& segment) {
  Runs runs;
  std::size_t i = RunLength(segment, 0, true);
  while (i < segment.size) {
    ++runs.pieces;
    i += RunLength(segment, i, false);
    const std::size_t gap = RunLength(segment, i, true);
    i += gap;
    if (i < segment.size) ++runs.of_width[std::bit_width(gap)];
  }
  return runs;
}

// Cuts a segment with at least one literal byte into pieces at its runs of
// '?', or, with more than kMaxPieces - 1 runs, at the kMaxPieces - 1 longest
// (by bit width, the leftmost first among equals). Returns their number.
std::size_t CutIntoPieces(const Segment& segment, const Runs& runs, Piece* pieces) {
  // Runs of at least long_gap are all cut at; of the ones a bit width
  // shorter, the first `spare`.
  unsigned width = 1;
  std::size_t cut = runs.pieces - 1;
  while (cut > kMaxPieces - 1) cut -= runs.of_width[width++];
  std::size_t spare = kMaxPieces - 1 - cut;
  const std::size_t long_gap = std::size_t{1} << (width - 1);

  std::size_t count = 0;
  std::size_t i = RunLength(segment, 0, true);
  while (i < segment.size) {
    Piece& piece = pieces[count++];
    piece.offset = i;
    piece.head = RunLength(segment, i, false);
    std::size_t end = i + piece.head;
    for (;;) {
      const std::size_t gap = RunLength(segment, end, true);
      i = end + gap;
      if (i == segment.size || gap >= long_gap) break;
      if (gap >= long_gap / 2 && spare != 0) {
        --spare;
        break;
      }
      end = i + RunLength(segment, i, false);
    }
    piece.size = end - piece.offset;
  }
  return count;
}

// Whether the piece's pattern bytes match text t, which holds enough bytes.
bool PieceMatches(const Byte* t, const Byte* pattern, const Piece& piece) {
  if (t[0] != pattern[0] || std::memcmp(t, pattern, piece.head) != 0) return false;
  for (std::size_t i = piece.head; i < piece.size; ++i) {
    if (pattern[i] != '?' && pattern[i] != t[i]) return false;
  }
  return true;
}

// Leftmost offset >= from at which the piece matches, or kNone.
std::size_t FindPiece(Text& text, std::size_t from, const Byte* pattern, const Piece& piece) {
  for (;;) {
    const std::size_t hit = FindBytes(text, from, pattern, piece.head);
    if (hit == kNone || piece.head == piece.size) return hit;
    if (!text.Has(hit + piece.size)) return kNone;
    if (PieceMatches(text.at(hit), pattern, piece)) return hit;
    from = hit + 1;
  }
}

// Places the segment's pieces at a candidate start and, when one does not
// match there, moves the start on to that piece's next match. The start
// only moves forward, and so does each piece's search.
[[gnu::noinline]] const Byte* FindByPieces(const Byte* s, const Segment& segment, const Runs& runs) {
  Text text(s);
  Piece pieces[kMaxPieces];
  const std::size_t count = CutIntoPieces(segment, runs, pieces);
  // The longest piece first: it is the likeliest to fail and the search for
  // it skips the furthest.
  std::size_t i = 0;
  for (std::size_t k = 1; k < count; ++k) {
    if (pieces[k].head > pieces[i].head) i = k;
  }
  std::size_t start = 0;
  std::size_t agreed = 0;  // pieces just before i that match at start
  for (;;) {
    if (!text.Has(start + segment.size)) return nullptr;
    if (agreed == count) return s + start;
    const Piece& piece = pieces[i];
    const Byte* pattern = segment.bytes + piece.offset;
    const std::size_t at = start + piece.offset;
    if (PieceMatches(text.at(at), pattern, piece)) {
      ++agreed;
    } else {
      // No start before the piece's next match can hold it.
      const std::size_t hit = FindPiece(text, at + 1, pattern, piece);
      if (hit == kNone) return nullptr;
      start = hit - piece.offset;
      agreed = 1;
    }
    if (++i == count) i = 0;
  }
}

}  // namespace

const Byte* FindSegment(const Byte* text, const Segment& segment) {
  Runs runs;
  if (segment.has_any) {
    runs = CountRuns(segment);
    // A segment of '?' alone needs only the text's length.
    if (runs.pieces == 0) {
      return strnlen(reinterpret_cast<const char*>(text), segment.size) == segment.size ? text : nullptr;
    }
    // Its first place costs no more than a direct try there, and a direct
    // try costs the run of '?' at every place.
    if (segment.size > kShiftAndBytes && runs.pieces <= kMaxPieces) return FindByPieces(text, segment, runs);
  }
  const DirectResult direct = FindDirect(text, segment, kDirectBudget);
  if (direct.match != nullptr || direct.resume == nullptr) return direct.match;
  const Byte* s = direct.resume;
  if (!segment.has_any) return FindLiteral(s, segment);
  // Shift-and costs a word per 64 bytes of the segment and text byte: at
  // most four for a short segment, and fewer than the pieces for one with
  // more than kMaxPieces.
  if (segment.size <= kShiftAndBytes || runs.pieces > kMaxPieces) {
    if (const std::optional<const Byte*> hit = FindWithAny(s, segment)) return *hit;
  }
  return FindByPieces(s, segment, runs);
}

}  // namespace ZembraFunctions::wildcard
