// WildMatch splits the pattern at its stars into segments. The segment
// before the first star is anchored at the start of the text and the one
// after the last star at its end; each segment in between goes to its
// leftmost place after the one before it. That gives the same answers as
// backtracking over the last star: a star follows every middle segment, so
// moving it left never leaves less text for what comes after it.
//
// The end segment is checked before the middle ones, as the cheapest way to
// reject. Middle segments are placed by a direct loop, the fastest way
// through a short text; past a fixed number of compared bytes the rest goes
// to the searches of segment_search.h.
#include <ZembraFunctions/wildcard/wildmatch.h>

#include <cstddef>
#include <cstring>

#include "segment_search.h"

namespace {

using Byte = unsigned char;
using ZembraFunctions::wildcard::Segment;

// Text bytes compared at failed places before the searches of
// segment_search.h take over. Counting bytes rather than places keeps a
// segment with a long run of '?' from costing its length at each place.
constexpr std::ptrdiff_t kDirectBytes = 256;

// Places the middle segments of pattern [p, stop) from t on with the
// searches of segment_search.h, each wholly before `limit` (nullptr: before
// the NUL).
bool PlaceBySearch(const Byte* p, const Byte* stop, const Byte* t, const Byte* limit) {
  for (;;) {
    while (p != stop && *p == '*') ++p;
    if (p == stop) return true;
    // A star closes every middle segment.
    const auto size = static_cast<std::size_t>(std::strchr(reinterpret_cast<const char*>(p), '*') -
                                               reinterpret_cast<const char*>(p));
    const Segment segment{p, size, std::memchr(p, '?', size) != nullptr};
    p += segment.size;
    const Byte* hit = ZembraFunctions::wildcard::FindSegment(t, segment);
    if (hit == nullptr) return false;
    t = hit + segment.size;
    if (limit != nullptr && t > limit) return false;
  }
}

// Places the middle segments of pattern [p, stop), where p starts a segment
// and stop follows the star closing the last one, in text [t, limit). With
// kToNul the text ends at its NUL instead and `limit` is unused.
template <bool kToNul>
[[gnu::noinline]] bool PlaceMiddleSegments(const Byte* p, const Byte* stop, const Byte* t, const Byte* limit) {
  std::ptrdiff_t budget = kDirectBytes;
  for (;;) {
    const Byte first = *p;
    if (first != '?') {
      if constexpr (kToNul) {
        // strchr stops at the NUL, so the text need not be measured.
        t = reinterpret_cast<const Byte*>(std::strchr(reinterpret_cast<const char*>(t), first));
        if (t == nullptr) return false;
      } else {
        t = static_cast<const Byte*>(std::memchr(t, first, static_cast<std::size_t>(limit - t)));
        if (t == nullptr) return false;
      }
    }
    if (kToNul ? *t == 0 : t == limit) return false;
    const Byte* w = p + 1;
    const Byte* s = t + 1;
    for (; *w != '*'; ++w, ++s) {
      // A pattern byte is never the NUL, so an equal byte is still text;
      // before a limit, it may already be past it.
      if (kToNul && *w == *s) continue;
      // Any later place would run out of text as well.
      if (kToNul ? *s == 0 : s == limit) return false;
      if (*w != *s && *w != '?') break;
    }
    if (*w == '*') {
      while (w != stop && *w == '*') ++w;
      if (w == stop) return true;
      p = w;
      t = s;
    } else {
      budget -= s - t;
      ++t;
      if (budget < 0) return PlaceBySearch(p, stop, t, kToNul ? nullptr : limit);
    }
  }
}

// Whether pattern bytes [last, end) match the text bytes that end at
// `text_end`, compared from the back: most texts already differ in their last
// byte.
bool EndMatches(const Byte* last, const Byte* end, const Byte* text_end) {
  while (end != last) {
    const Byte pc = *--end;
    if (pc != *--text_end && pc != '?') return false;
  }
  return true;
}

// The pattern from its first star on, with the end segment [last, end) after
// its last star and middle segments [p, last) before it.
[[gnu::noinline]] bool MatchWithEndSegment(const Byte* p, const Byte* last, const Byte* end, const Byte* t) {
  const std::size_t n = std::strlen(reinterpret_cast<const char*>(t));
  const std::size_t size = static_cast<std::size_t>(end - last);
  if (n < size || !EndMatches(last, end, t + n)) return false;
  return last == p || PlaceMiddleSegments<false>(p, last, t, t + (n - size));
}

// Everything from the first star on. Kept apart from WildMatch so that the
// common case, a mismatch before any star, needs no stack frame; it only
// reads the pattern's shape and hands over, again without a frame.
[[gnu::noinline]] bool MatchFromFirstStar(const Byte* p, const Byte* t) {
  while (*p == '*') ++p;
  // A trailing star takes whatever text is left, without measuring it.
  if (*p == 0) return true;
  const Byte* last = p;  // start of the segment after the last star
  const Byte* end = p + 1;  // p[0] is a segment byte
  // Two bytes a round: the pattern's shape is the same from call to call, so
  // the exits predict well and the loop's cost is its length.
  for (;;) {
    const Byte a = end[0];
    if (a == 0) break;
    if (a == '*') last = end + 1;
    const Byte b = end[1];
    if (b == 0) {
      ++end;
      break;
    }
    if (b == '*') last = end + 2;
    end += 2;
  }
  if (last == end) return PlaceMiddleSegments<true>(p, end, t, nullptr);
  return MatchWithEndSegment(p, last, end, t);
}

}  // namespace

// Aligned to a cache line, which also aligns this file's code as a whole:
// its branches then sit at the same places whatever else is linked into the
// library, so timings do not shift with unrelated changes.
[[gnu::aligned(64)]] bool WildMatch(const char* wild, const char* string) {
  if (wild == nullptr) return false;
  if (string == nullptr) return false;
  const Byte* p = reinterpret_cast<const Byte*>(wild);
  const Byte* t = reinterpret_cast<const Byte*>(string);
  // Before the first star both cursors move in step, by one index; equal
  // ordinary bytes cost one branch. A pattern without stars is decided here.
  for (std::size_t i = 0;; ++i) {
    const Byte pc = p[i];
    // Bytes above '*' are neither the NUL nor a star: equal ones cost one compare more.
    if (pc == t[i] && pc > '*') continue;
    if (pc == '*') return MatchFromFirstStar(p + i, t + i);
    if (pc == t[i]) {
      if (pc == 0) return true;
      continue;
    }
    // A '?' takes any byte but the NUL.
    if (pc != '?' || t[i] == 0) return false;
  }
}
