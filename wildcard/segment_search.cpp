// Three searches, tried in order: a direct comparison loop with a small
// budget, then memmem over growing spans for literal segments, or shift-and
// over 64-bit words for segments containing '?'.
#include "segment_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <string.h>  // memmem, strnlen

namespace zf::wildcard {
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

// Compares the bytes of a candidate that lie beyond the shift-and prefix.
enum class Tail { kMatch, kMismatch, kTextEnded };

Tail MatchTail(const Byte* text, const Byte* pattern, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == 0) return Tail::kTextEnded;
    if (!Matches(pattern[i], text[i])) return Tail::kMismatch;
  }
  return Tail::kMatch;
}

const Byte* FindWithAny(const Byte* s, const Segment& segment) {
  const Byte* pattern = segment.bytes;
  const std::size_t m = segment.size;

  // Bytes that occur in the segment get a row of masks each; row 0 serves
  // every other byte and has only the '?' bits.
  Byte row_of[256] = {};
  std::size_t rows = 1;
  for (std::size_t i = 0; i < m; ++i) {
    if (pattern[i] != '?' && row_of[pattern[i]] == 0) row_of[pattern[i]] = static_cast<Byte>(rows++);
  }
  // A segment too long for the table is filtered by its longest prefix that
  // fits, and the rest compared at each candidate.
  const std::size_t prefix = std::min(m, 64 * (kMaskTableWords / rows));
  const std::size_t words = (prefix + 63) / 64;
  std::uint64_t table[kMaskTableWords];
  for (std::size_t w = 0; w < words; ++w) table[w] = 0;
  for (std::size_t i = 0; i < prefix; ++i) {
    if (pattern[i] == '?') table[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  for (std::size_t r = 1; r < rows; ++r) std::copy_n(table, words, table + r * words);
  for (std::size_t i = 0; i < prefix; ++i) {
    if (pattern[i] != '?') table[row_of[pattern[i]] * words + i / 64] |= std::uint64_t{1} << (i % 64);
  }

  // Bit j of the state is set when the first j + 1 bytes of the prefix match
  // the text ending at the current byte.
  const std::uint64_t top = std::uint64_t{1} << ((prefix - 1) % 64);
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
    if (state[words - 1] & top) {
      const Byte* start = s + 1 - prefix;
      switch (MatchTail(s + 1, pattern + prefix, m - prefix)) {
        case Tail::kMatch: return start;
        case Tail::kTextEnded: return nullptr;
        case Tail::kMismatch: break;
      }
    }
  }
}

}  // namespace

const Byte* FindSegment(const Byte* text, const Segment& segment) {
  const DirectResult direct = FindDirect(text, segment, kDirectBudget);
  if (direct.match != nullptr || direct.resume == nullptr) return direct.match;
  return segment.has_any ? FindWithAny(direct.resume, segment) : FindLiteral(direct.resume, segment);
}

}  // namespace zf::wildcard
