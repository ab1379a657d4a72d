// Marks a function of plain loops to be compiled twice, for AVX2 and for the baseline,
// with the copy picked when the library is loaded; elsewhere than x86-64 it is compiled once.
#pragma once

#if defined(__x86_64__)
#define ZF_ANALYSIS_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZF_ANALYSIS_AVX2_CLONES
#endif
