// Writes analysis/fftw_wisdom.h: FFTW's patient planner's choice for the complex transforms
// the padded transform runs over the analyser's window, as wisdom the library imports
// before it plans. FFTW_ESTIMATE alone guesses a plan about a third slower for 4608 points
// (9 x 512), and measuring in every process would cost far more than it saves. Tells on
// stderr how fast either plan runs here.
// Usage: zf-fftw-wisdom > analysis/fftw_wisdom.h   (takes a few seconds to a minute)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "analysis/fftw_support.h"
#include "analysis/window.h"

namespace {

namespace fftw = ZembraFunctions::analysis::fftw;

// Microseconds a run of the plan takes, the best of a few batches.
double Microseconds(const fftw::Plan& plan) {
  double best = 1e30;
  for (int batch = 0; batch < 5; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) fftwf_execute(plan.get());
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / 2000);
  }
  return best;
}

}  // namespace

int main() {
  const int points = ZembraFunctions::analysis::kWindow / 2;
  const fftw::Array<float> in = fftw::MakeArray<float>(2 * static_cast<std::size_t>(points));
  const fftw::Array<float> out = fftw::MakeArray<float>(2 * static_cast<std::size_t>(points));
  for (int i = 0; i < 2 * points; ++i) in[i] = static_cast<float>(i % 7) - 3.0f;
  const double estimated = Microseconds(fftw::PlanPairs(points, in.get(), out.get(), FFTW_ESTIMATE));
  // Only the patient planner's choice goes into the wisdom.
  fftwf_forget_wisdom();
  const fftw::Plan patient = fftw::PlanPairs(points, in.get(), out.get(), FFTW_PATIENT);
  if (!patient) {
    std::fprintf(stderr, "zf-fftw-wisdom: FFTW could not plan %d points\n", points);
    return 1;
  }
  const std::unique_ptr<char, decltype(&std::free)> wisdom(fftwf_export_wisdom_to_string(), &std::free);
  // What the library's own FFTW_ESTIMATE planning makes of it.
  const double wise = Microseconds(fftw::PlanPairs(points, in.get(), out.get(), FFTW_ESTIMATE));
  std::fprintf(stderr, "%d points: %.2f us as FFTW_ESTIMATE guesses, %.2f us as planned with this wisdom\n", points,
               estimated, wise);
  std::printf(
      "// FFTW's wisdom for the padded transform's %d-point complex FFTs over the analyser's window,\n"
      "// as FFTW_PATIENT planned them on x86-64 with AVX (FFTW_ESTIMATE's own guess runs about a\n"
      "// third slower). FFTW takes it only where it knows every codelet named and the problem is\n"
      "// the same; anywhere else the planner estimates as it would without it.\n"
      "// Written by analysis/tools/fftw_wisdom.cpp: cmake --build BUILD --target zf-fftw-wisdom,\n"
      "// then BUILD/analysis/zf-fftw-wisdom > analysis/fftw_wisdom.h\n"
      "#pragma once\n\n"
      "namespace ZembraFunctions::analysis::fftw {\n\n"
      "inline constexpr char kWisdom[] = R\"(%s)\";\n\n"
      "}  // namespace ZembraFunctions::analysis::fftw\n",
      points, wisdom.get());
  return 0;
}
