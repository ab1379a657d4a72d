/* The library's exported wildcard matcher: '*' matches any run of bytes
 * (including none), '?' matches exactly one byte, and every other byte
 * matches itself. There are no escapes, classes or path rules. Usable from
 * C99 and C++, safe to call from any number of threads at once. */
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

/* Returns true when the whole NUL-terminated text `string` matches the whole
 * NUL-terminated pattern `wild` (bytes compared as unsigned, case-sensitive),
 * and false when it does not or when either pointer is null. */
ZF_EXPORT bool WildMatch(const char* wild, const char* string);

#ifdef __cplusplus
}
#endif

#endif /* ZF_WILDCARD_WILDMATCH_H */
