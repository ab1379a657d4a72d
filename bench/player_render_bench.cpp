// CPU cost of rendering 60 s of stereo 44.1 kHz audio headless at 10 frames per second,
// raw frames to /dev/null: the whole render per view and size, and its parts apart:
// decoding, the FFTs, the log scale's mapping, and drawing (the control's work, Cairo, and
// the raw conversion).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_source.h"
#include "analysis/log_scale.h"
#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include "output/renderer.h"
#include "analysis/sample_history.h"
#include "analysis/spectrum_analyser.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::player {
namespace {

using Mode = ZembraFunctions::Visualization::VisualizationTypes;

constexpr int kRate = 44100, kSeconds = 60, kFps = 10;
constexpr int kFrames = kSeconds * kFps;
constexpr int kHop = kRate / kFps;

// A minute of music-like stereo: a few tones per channel that wander, and some noise.
const std::string& MinuteFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / ("zembra-bench-" + std::to_string(getpid()) + ".wav")).string();
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    std::vector<float> block(2 * kRate);
    std::uint32_t noise = 1;
    for (int s = 0; s < kSeconds; ++s) {
      for (int n = 0; n < kRate; ++n) {
        const double t = s + double(n) / kRate;
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.01 * (double(noise >> 8) / (1u << 23) - 1.0);
        block[2 * n] = float(0.3 * std::sin(2 * std::numbers::pi * (220 + 30 * std::sin(t)) * t) +
                             0.1 * std::sin(2 * std::numbers::pi * 3000 * t) + hiss);
        block[2 * n + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 330 * t) * (0.5 + 0.5 * std::sin(4 * t)) + hiss);
      }
      sf_writef_float(out, block.data(), kRate);
    }
    sf_close(out);
    std::atexit([] { std::filesystem::remove(MinuteFile()); });
    return file;
  }();
  return path;
}

struct DevNull {
  std::FILE* file = std::fopen("/dev/null", "wb");
  ~DevNull() { std::fclose(file); }
};

const char* ModeName(Mode mode) { return mode == Mode::SPECTRUM ? "spectrum" : mode == Mode::SCOPE ? "scope" : "nothing"; }

void Label(benchmark::State& state, Mode mode, int width, int height) {
  state.SetLabel(std::string(ModeName(mode)) + " " + std::to_string(width) + "x" + std::to_string(height) +
                 ", per 60 s of audio");
}

// The whole render, as `zembra-player --render - FILE > /dev/null` does it.
void BM_Render(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  RenderSettings settings;
  settings.width = width;
  settings.height = height;
  settings.mode = mode;
  DevNull null;
  for (auto _ : state) {
    auto source = OpenAudioFile(MinuteFile());
    RawFrames sink(null.file, "/dev/null");
    benchmark::DoNotOptimize(Render(*source, settings, sink));
  }
  Label(state, mode, width, height);
  state.counters["s/frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_Decode(benchmark::State& state) {
  std::vector<float> block(2 * kHop);
  for (auto _ : state) {
    auto source = OpenAudioFile(MinuteFile());
    while (source->Read(block) > 0) benchmark::ClobberMemory();
  }
  state.SetLabel("16-bit WAV, per 60 s of audio");
}

void BM_Fft(benchmark::State& state) {
  SpectrumAnalyser analyser;
  std::vector<float> samples(SpectrumAnalyser::kSize), bins(SpectrumAnalyser::kBins);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.1f * float(i));
  for (auto _ : state) {
    for (int frame = 0; frame < kFrames; ++frame)
      for (int channel = 0; channel < 2; ++channel) {
        analyser.Analyse(samples, bins);
        benchmark::DoNotOptimize(bins.data());
      }
  }
  state.SetLabel("2 x 600 FFTs, per 60 s of audio");
}

// The log scale's spectra: the 16384-point FFTs of both channels, and their mapping onto
// the log bins apart, over the spectra of 60 moments of the file.
std::vector<std::vector<float>> MinutePowers() {
  auto source = OpenAudioFile(MinuteFile());
  SampleHistory history;
  SpectrumAnalyser analyser(LogScale::kWindow, LogScale::kFftSize);
  std::vector<float> block(2 * kRate), left(LogScale::kWindow), right(LogScale::kWindow);
  std::vector<std::vector<float>> powers;
  for (int s = 0; s < kSeconds && source->Read(block) > 0; ++s) {
    history.Append(block);
    history.Read(history.Written() - LogScale::kWindow, left, right);
    for (const auto* channel : {&left, &right}) {
      powers.emplace_back(LogScale::kFftSize / 2);
      analyser.Powers(*channel, powers.back());
    }
  }
  return powers;
}

void BM_LogFft(benchmark::State& state) {
  SpectrumAnalyser analyser(LogScale::kWindow, LogScale::kFftSize);
  std::vector<float> samples(LogScale::kWindow), powers(LogScale::kFftSize / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.1f * float(i));
  for (auto _ : state)
    for (int n = 0; n < 2 * kFrames; ++n) {
      analyser.Powers(samples, powers);
      benchmark::DoNotOptimize(powers.data());
    }
  state.SetLabel("2 x 600 FFTs of 16384 points, per 60 s of audio");
}

void BM_LogMap(benchmark::State& state) {
  // A few spectra, which stay in cache as the one just computed does in a render.
  std::vector<std::vector<float>> powers = MinutePowers();
  powers.resize(4);
  LogScale scale(kRate);
  std::vector<float> bins(LogScale::kBins);
  for (auto _ : state)
    for (int n = 0; n < 2 * kFrames; ++n) {
      scale.Map(powers[static_cast<std::size_t>(n) % powers.size()], bins);
      benchmark::DoNotOptimize(bins.data());
    }
  state.SetLabel("2 x 600 spectra onto 512 log bins, per 60 s of audio");
}

// The control fed with ready spectra and samples of the real file: what is left is drawing.
class Replay : public ZembraFunctions::Visualization {
 public:
  Replay(Mode mode, const std::vector<std::vector<float>>& spectra, const std::vector<std::vector<float>>& waves)
      : Visualization(mode), spectra_(spectra), waves_(waves) {
    SpectrumUpdateRequired += on_spectrum_;
    ScopeUpdateRequired += on_scope_;
  }
  using Visualization::Start;
  std::size_t frame = 0;

 private:
  void Spectrum() {
    const auto& s = spectra_[frame % spectra_.size()];
    UpdateSpectrumData(std::span(s).first(512), std::span(s).subspan(512));
  }
  void Scope() {
    const auto& w = waves_[frame % waves_.size()];
    const std::size_t width = static_cast<std::size_t>(Width());
    UpdateScopeData(std::span(w).first(width), std::span(w).subspan(width, width));
  }
  const std::vector<std::vector<float>>& spectra_;
  const std::vector<std::vector<float>>& waves_;
  UpdateHandler on_spectrum_{this, &Replay::Spectrum};
  UpdateHandler on_scope_{this, &Replay::Scope};
};

void BM_Draw(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  // A frame's spectra and samples from 60 moments of the file.
  std::vector<std::vector<float>> spectra, waves;
  {
    auto source = OpenAudioFile(MinuteFile());
    SampleHistory history;
    SpectrumAnalyser analyser;
    std::vector<float> block(2 * kRate), left(1024), right(1024), wide_l(width), wide_r(width);
    for (int s = 0; s < kSeconds && source->Read(block) > 0; ++s) {
      history.Append(block);
      history.Read(history.Written() - 1024, left, right);
      std::vector<float> spectrum(1024);
      analyser.Analyse(left, std::span(spectrum).first(512));
      analyser.Analyse(right, std::span(spectrum).subspan(512));
      spectra.push_back(std::move(spectrum));
      history.Read(history.Written() - width, wide_l, wide_r);
      std::vector<float> wave(wide_l);
      wave.insert(wave.end(), wide_r.begin(), wide_r.end());
      waves.push_back(std::move(wave));
    }
  }
  DevNull null;
  for (auto _ : state) {
    ZembraFunctions::host::headless::MessageLoop loop;
    Replay view(mode, spectra, waves);
    view.Width(width);
    view.Height(height);
    view.VisualizationType(mode);
    view.Start();
    RawFrames sink(null.file, "/dev/null");
    ZembraFunctions::host::Image frame(width, height);
    // As the renderer paints: clear, Paint on a target it is told is cleared, raw frames
    // (here with the conversion, which a render over an opaque background skips).
    for (int n = 1; n <= kFrames; ++n) {
      loop.AdvanceClock(1000 / kFps);
      view.frame = static_cast<std::size_t>(n);
      frame.Clear(view.BackColor());
      {
        ZembraFunctions::host::CairoGraphics graphics(frame);
        graphics.Cleared();
        loop.Paint(view, graphics);
      }
      sink.Write(frame, n);
    }
  }
  Label(state, mode, width, height);
}

void Views(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 1, 2})
    for (auto [w, h] : {std::pair{640, 200}, std::pair{1920, 1080}}) b->Args({mode, w, h});
}

BENCHMARK(BM_Render)->Apply(Views)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFft)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Apply(Views)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ZembraFunctions::player
