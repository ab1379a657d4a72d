// Cost of a frame at 1920×1080 beside the cost of clearing the image, the floor every
// frame pays: the spectrum at 128 and 512 bands, the scope, and UpdateSpectrumData alone.
// Ends with a table of each benchmark's time as a multiple of the clear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace {

using namespace ZembraFunctions;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr host::Color kFore = host::Color::FromArgb(0, 110, 200);

// A host's derived class: answers the update events with fixed data.
class BenchVisualization : public Visualization {
 public:
  using Visualization::UpdateSpectrumData;

  BenchVisualization() : left_(SPECTRUM_BINS), right_(SPECTRUM_BINS), wave_left_(kWidth), wave_right_(kWidth) {
    // Levels of about 0.3 to 0.9 of the height, so that bars cover about 60% of the area.
    for (int i = 0; i < SPECTRUM_BINS; ++i) {
      const double level = 0.57 + 0.3 * std::sin(i * 0.37) * std::cos(i * 0.051);
      left_[i] = static_cast<float>(std::pow(10.0, (level - 1.0) * 7.5));
      right_[i] = left_[i] * 0.9f;
    }
    for (int x = 0; x < kWidth; ++x) {
      wave_left_[x] = static_cast<float>(0.8 * std::sin(x * 0.013));
      wave_right_[x] = static_cast<float>(0.6 * std::sin(x * 0.021 + 1.0));
    }
    SpectrumUpdateRequired += spectrum_handler_;
    ScopeUpdateRequired += scope_handler_;
  }

  void Setup(VisualizationTypes mode) {
    Width(kWidth);
    Height(kHeight);
    ForeColor(kFore);
    VisualizationType(mode);
  }

  void Update() { UpdateSpectrumData(left_, right_); }

  // Peaks a little above their bars, so every band draws a visible peak line.
  void RaisePeaks() {
    Update();
    for (int b = 0; b < SPECTRUM_BINS; ++b) spectrum_data[2][b] = spectrum_data[1][b] + 0.03f;
  }

  // The fraction of the area the bars cover at the current band count.
  double Coverage(int bands) const {
    const int band_width = static_cast<int>(std::ceil(static_cast<double>(kWidth) / bands));
    double area = 0;
    for (int b = 0, x = 0; b < bands && x < kWidth; ++b, x += band_width)
      area += std::min(band_width, kWidth - x) * std::trunc(static_cast<double>(spectrum_data[1][b]) * kHeight);
    return area / (static_cast<double>(kWidth) * kHeight);
  }

 private:
  std::vector<float> left_, right_, wave_left_, wave_right_;
  UpdateHandler spectrum_handler_{[this] { Update(); }};
  UpdateHandler scope_handler_{[this] { UpdateScopeData(wave_left_, wave_right_); }};
};

host::headless::MessageLoop& Loop() {
  static host::headless::MessageLoop loop;
  return loop;
}

// The paint of a frame as the headless loop runs it: a fresh Graphics on the image.
void Paint(BenchVisualization& control, host::Image& image) {
  host::CairoGraphics graphics(image);
  Loop().Paint(control, graphics);
}

// A frame is the update and the paint; the clear before it is timed only when asked for.
void Frames(benchmark::State& state, BenchVisualization& control, bool time_clear) {
  host::Image image(kWidth, kHeight);
  image.Clear(control.BackColor());
  Paint(control, image);
  for (auto _ : state) {
    if (!time_clear) state.PauseTiming();
    image.Clear(control.BackColor());
    if (!time_clear) state.ResumeTiming();
    Paint(control, image);
  }
}

// Each benchmark runs five times and reports its median, which a busy machine disturbs less.
void Measured(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

void BM_Clear(benchmark::State& state) {
  host::Image image(kWidth, kHeight);
  for (auto _ : state) {
    image.Clear(host::Color::Control);
    benchmark::DoNotOptimize(image.Row(0));
  }
}
BENCHMARK(BM_Clear)->Apply(Measured);

void BM_UpdateSpectrumData(benchmark::State& state) {
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SPECTRUM);
  for (auto _ : state) control.Update();
}
BENCHMARK(BM_UpdateSpectrumData)->Apply(Measured);

// The band count is set as a user sets it: a right click, then a pick in the menu.
void BM_SpectrumFrame(benchmark::State& state, int bands, bool time_clear) {
  const std::size_t item = bands == 128 ? 4 : 6;
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SPECTRUM);
  Loop().Click(control, host::MouseButtons::Right, 10, 10);
  Loop().PickMenuItem(item);
  control.RaisePeaks();
  Frames(state, control, time_clear);
  state.counters["bar_area"] = control.Coverage(bands);
}
BENCHMARK_CAPTURE(BM_SpectrumFrame, 128, 128, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumFrame, 512, 512, false)->Apply(Measured);

void BM_ScopeFrame(benchmark::State& state, bool time_clear) {
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SCOPE);
  Frames(state, control, time_clear);
}
BENCHMARK_CAPTURE(BM_ScopeFrame, 1920, false)->Apply(Measured);

// The same frames with the clear before each, as the headless loop paints them.
BENCHMARK_CAPTURE(BM_SpectrumFrame, 128_with_clear, 128, true)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumFrame, 512_with_clear, 512, true)->Apply(Measured);
BENCHMARK_CAPTURE(BM_ScopeFrame, 1920_with_clear, true)->Apply(Measured);

// The usual console output, then each benchmark's median real time as a multiple of the clear's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(single || median)) continue;
      const std::string& args = run.run_name.args;
      const std::string name = run.run_name.function_name + (args.empty() ? "" : "/" + args);
      if (!micros_.count(name)) order_.push_back(name);
      micros_[name] = run.GetAdjustedRealTime();  // every benchmark here reports microseconds
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto clear = micros_.find("BM_Clear");
    if (clear == micros_.end() || clear->second <= 0) return;
    std::printf("\n%-36s %12s %10s\n", "benchmark", "time (us)", "x clear");
    for (const std::string& name : order_)
      std::printf("%-36s %12.1f %10.2f\n", name.c_str(), micros_[name], micros_[name] / clear->second);
  }

 private:
  std::map<std::string, double> micros_;
  std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
