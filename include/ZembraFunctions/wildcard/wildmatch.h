/** \file
 * The library's exported wildcard matcher: '*' matches any run of bytes
 * (including none), '?' matches exactly one byte, and every other byte
 * matches itself. There are no escapes, classes or path rules. Usable from
 * C99 and C++, safe to call from any number of threads at once.
 *
 * Cost, for a text of n bytes and a pattern of p: O(n + p) for the parts
 * before the first star and after the last one, and for every middle
 * segment (the bytes between two stars) that has no '?' or at most 256
 * bytes. A longer middle segment with '?' is searched by its literal pieces
 * (its maximal runs without '?'): the search for each piece only moves
 * forward through the text, so it costs about O(n) per piece, and a run of
 * '?' costs only the check that enough text is left. A piece is also
 * compared again at each place the search stops, so texts that repeat a
 * segment's pieces at short distances raise the cost to at most O(n) per
 * literal byte of that segment. In a segment of more than 128 pieces, the
 * runs of '?' outside its 127 longest count as literal bytes. Segments are
 * placed one after the other, so the worst case is O(p) plus n times the
 * literal bytes of the middle segment that has the most. */
#ifndef ZF_WILDCARD_WILDMATCH_H
#define ZF_WILDCARD_WILDMATCH_H

#include <ZembraFunctions/export.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* The result is one byte wide in C and C++ alike, so callers that load the
 * symbol by name can rely on it. */
#if defined(__cplusplus)
static_assert(sizeof(bool) == 1, "WildMatch returns a one-byte boolean");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(bool) == 1, "WildMatch returns a one-byte boolean");
#else
typedef char zf_wildmatch_bool_is_one_byte[sizeof(bool) == 1 ? 1 : -1];
#endif

/** Returns true when the whole NUL-terminated text `string` matches the whole
 * NUL-terminated pattern `wild` (bytes compared as unsigned, case-sensitive),
 * and false when it does not or when either pointer is null. Reads neither
 * string past its NUL, allocates nothing and keeps no state; the cost is
 * bounded as described at the top of this header. */
ZF_EXPORT bool WildMatch(const char* wild, const char* string);

#ifdef __cplusplus
}
#endif

#endif /* ZF_WILDCARD_WILDMATCH_H */
