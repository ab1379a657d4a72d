// FFTW's arrays and plans as owned objects, and the lock its planner needs.
#pragma once

#include <fftw3.h>

#include <memory>
#include <cstddef>
#include <mutex>
#include <new>

namespace ZembraFunctions::analysis::fftw {

struct Free {
  void operator()(void* p) const { fftwf_free(p); }
};
// FFTW's planner is not thread-safe: every plan is made and destroyed under this lock.
inline std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

struct PlanDestroy {
  void operator()(fftwf_plan_s* plan) const {
    const std::lock_guard lock(PlannerMutex());
    fftwf_destroy_plan(plan);
  }
};
using Plan = std::unique_ptr<fftwf_plan_s, PlanDestroy>;
template <typename T>
using Array = std::unique_ptr<T[], Free>;

// n values, aligned as FFTW's vector code wants them.
template <typename T>
Array<T> MakeArray(std::size_t n) {
  auto* p = static_cast<T*>(fftwf_malloc(sizeof(T) * n));
  if (!p) throw std::bad_alloc();
  return Array<T>(p);
}

// The forward complex transform of `points` points that the padded transform runs, from
// interleaved pairs in `in` (which it may overwrite) to `out`, both from MakeArray, planned
// with `rigour` (FFTW_ESTIMATE, FFTW_PATIENT, ...). Call it with the planner's lock held.
// The wisdom tool plans the same problem, so its wisdom is found for this one.
inline Plan PlanPairs(int points, float* in, float* out, unsigned rigour) {
  return Plan(fftwf_plan_dft_1d(points, reinterpret_cast<fftwf_complex*>(in), reinterpret_cast<fftwf_complex*>(out),
                                FFTW_FORWARD, rigour | FFTW_DESTROY_INPUT));
}

}  // namespace ZembraFunctions::analysis::fftw
