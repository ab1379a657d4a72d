// Marks a function of plain loops to be compiled twice, for AVX2 and for the baseline,
// with the copy picked when the library is loaded; elsewhere than x86-64 it is compiled once.
// Under ThreadSanitizer too: the copy is picked by a resolver that runs while the library
// is relocated, before the sanitizer's runtime is up, and instrumented it crashes there.
#pragma once

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define ZF_ANALYSIS_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZF_ANALYSIS_AVX2_CLONES
#endif
