// FFTW's wisdom for the padded transform's 4608-point complex FFTs over the analyser's window,
// as FFTW_PATIENT planned them on x86-64 with AVX (FFTW_ESTIMATE's own guess runs about a
// third slower). FFTW takes it only where it knows every codelet named and the problem is
// the same; anywhere else the planner estimates as it would without it.
// Written by analysis/tools/fftw_wisdom.cpp: cmake --build BUILD --target zf-fftw-wisdom,
// then BUILD/analysis/zf-fftw-wisdom > analysis/fftw_wisdom.h
#pragma once

namespace ZembraFunctions::analysis::fftw {

inline constexpr char kWisdom[] = R"((fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
  (fftwf_codelet_t1fv_12_avx 0 #x10048 #x10048 #x0 #x14750ca6 #x8c86215e #x69639cc5 #x154f2700)
  (fftwf_dft_vrank_geq1_register 0 #x10048 #x10048 #x0 #x3dfb54dc #xec84f15a #x323d11e2 #x87818f4c)
  (fftwf_codelet_n2fv_12_avx 0 #x10048 #x10048 #x0 #xe424d7bc #xa99de597 #xc149068b #x90c5d00d)
  (fftwf_codelet_t2fv_32_avx 0 #x10048 #x10048 #x0 #x60c0edd1 #x95c8a5aa #xfbc1d3e5 #xadf16411)
)
)";

}  // namespace ZembraFunctions::analysis::fftw
