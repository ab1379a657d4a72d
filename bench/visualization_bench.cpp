// Cost of a frame at 1920×1080 beside the cost of clearing the image, the floor a frame
// cleared and painted whole pays: the spectrum at 128 and 512 bands, the scope, and
// UpdateSpectrumData alone; then sequences of changing frames painted whole (cleared and
// painted from scratch) and painted on a kept frame, where only what changed is repainted.
// Ends with a table of each benchmark's time as a multiple of the clear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  using Visualization::Start;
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

  void Setup(VisualizationTypes mode, int width = kWidth, int height = kHeight) {
    Width(width);
    Height(height);
    ForeColor(kFore);
    VisualizationType(mode);
  }

  void Update() {
    if (sequence_) {
      const std::vector<float>& bins = (*sequence_)[frame_ % sequence_->size()];
      UpdateSpectrumData(bins, bins);
    } else {
      UpdateSpectrumData(left_, right_);
    }
  }

  // Frames from here on show the spectra of the sequence in turn, one a frame.
  void Play(const std::vector<std::vector<float>>* spectra) { sequence_ = spectra; }
  void NextFrame() {
    ++frame_;
    if (VisualizationType() != VisualizationTypes::SCOPE) return;
    for (int x = 0; x < kWidth; ++x) {
      wave_left_[x] = static_cast<float>(0.8 * std::sin(x * 0.013 + frame_ * 0.4));
      wave_right_[x] = static_cast<float>(0.6 * std::sin(x * 0.021 + 1.0 - frame_ * 0.3));
    }
  }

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
  const std::vector<std::vector<float>>* sequence_ = nullptr;
  std::size_t frame_ = 0;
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

// 64 spectra of music-like movement, one a frame at 10 frames/s: every bin's level walks
// by about a tenth of the scale a frame, so that bars rise and fall by a tenth of the
// height on average, a little more than a tenth of the area changing from frame to frame.
const std::vector<std::vector<float>>& Spectra() {
  static const std::vector<std::vector<float>> spectra = [] {
    constexpr int kBins = Visualization::SPECTRUM_BINS;
    std::vector<std::vector<float>> frames(64, std::vector<float>(kBins));
    std::vector<double> level(kBins);
    std::uint32_t noise = 12345;
    auto random = [&] {
      noise = noise * 1664525u + 1013904223u;
      return static_cast<double>(noise >> 8) / (1u << 24) - 0.5;
    };
    for (int i = 0; i < kBins; ++i) level[i] = 0.57 + 0.3 * std::sin(i * 0.37) * std::cos(i * 0.051);
    for (auto& frame : frames)
      for (int i = 0; i < kBins; ++i) {
        level[i] = std::clamp(level[i] + 0.25 * random(), 0.15, 0.95);
        frame[i] = static_cast<float>(std::pow(10.0, (level[i] - 1.0) * 7.5));
      }
    return frames;
  }();
  return spectra;
}

// A sequence of changing frames, each a tick of the control's timer (the peaks sink) and a
// frame: cleared and painted whole, or painted on a frame kept from the last. Reports the
// share of the area a kept frame repaints.
void Changing(benchmark::State& state, BenchVisualization& control, bool kept) {
  host::Image image(control.Width(), control.Height());
  host::PaintHistory history;
  auto frame = [&] {
    control.NextFrame();
    Loop().AdvanceClock(100);
    if (kept) {
      host::CairoGraphics graphics(image, control.BackColor(), history);
      Loop().Paint(control, graphics);
    } else {
      image.Clear(control.BackColor());
      host::CairoGraphics graphics(image);
      graphics.Cleared();
      Loop().Paint(control, graphics);
    }
  };
  // The share repainted, over one pass through the sequence, untimed.
  double repainted = 0;
  std::vector<host::Rectangle> boxes;
  for (int n = 0; n < 64; ++n) {
    frame();
    if (!kept) continue;
    history.Repainted(boxes);
    for (const host::Rectangle& r : boxes) repainted += static_cast<double>(r.Width) * r.Height;
  }
  for (auto _ : state) frame();
  state.counters["repainted"] =
      kept ? repainted / 64 / (static_cast<double>(control.Width()) * control.Height()) : 1.0;
}

void BM_SpectrumChanging(benchmark::State& state, int width, int height, int bands, bool kept) {
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SPECTRUM, width, height);
  Loop().Click(control, host::MouseButtons::Right, 10, 10);
  Loop().PickMenuItem(bands == 128 ? 4 : 6);
  control.Play(&Spectra());
  control.Start();
  Changing(state, control, kept);
}
BENCHMARK_CAPTURE(BM_SpectrumChanging, 640x200_128_whole, 640, 200, 128, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumChanging, 640x200_128_kept, 640, 200, 128, true)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumChanging, 128_whole, kWidth, kHeight, 128, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumChanging, 128_kept, kWidth, kHeight, 128, true)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumChanging, 512_whole, kWidth, kHeight, 512, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_SpectrumChanging, 512_kept, kWidth, kHeight, 512, true)->Apply(Measured);

// The same frame again and again on a kept frame: what comparing a painting costs.
void BM_SpectrumUnchangedKept(benchmark::State& state) {
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SPECTRUM);
  Loop().Click(control, host::MouseButtons::Right, 10, 10);
  Loop().PickMenuItem(4);
  control.RaisePeaks();
  host::Image image(kWidth, kHeight);
  host::PaintHistory history;
  for (auto _ : state) {
    host::CairoGraphics graphics(image, control.BackColor(), history);
    Loop().Paint(control, graphics);
  }
}
BENCHMARK(BM_SpectrumUnchangedKept)->Apply(Measured);

void BM_ScopeChanging(benchmark::State& state, int width, int height, bool kept) {
  Loop();
  BenchVisualization control;
  control.Setup(Visualization::VisualizationTypes::SCOPE, width, height);
  Changing(state, control, kept);
}
BENCHMARK_CAPTURE(BM_ScopeChanging, 640x200_whole, 640, 200, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_ScopeChanging, 640x200_kept, 640, 200, true)->Apply(Measured);
BENCHMARK_CAPTURE(BM_ScopeChanging, 1920_whole, kWidth, kHeight, false)->Apply(Measured);
BENCHMARK_CAPTURE(BM_ScopeChanging, 1920_kept, kWidth, kHeight, true)->Apply(Measured);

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
