// CPU cost of rendering 60 s of stereo 44.1 kHz audio headless at 10 frames per second,
// raw frames to /dev/null: the whole render per view and size, and its parts apart:
// decoding, the analysis (the analysis library's analyser, on either scale), and drawing
// (the control's work, Cairo, and the raw conversion).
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
#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include "output/renderer.h"
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::player {
namespace {

using Mode = ZembraFunctions::Visualization::VisualizationTypes;

// Times the work behind one minute of playback, whole and stage by stage, so that the parts can be
// set against the total. MinuteFile generates the audio once and hands its path to the benchmarks
// that need real sound; BM_Fft and BM_LogFft make do with a sine. BM_Render and BM_Decode open the
// file inside the timed loop, while BM_LogMap and BM_Draw turn it into spectra and samples
// beforehand. Replay then feeds these to the control, which keeps decoding and FFTs out of the
// drawing time.
constexpr int kRate = 44100, kSeconds = 60, kFps = 10;
constexpr int kFrames = kSeconds * kFps;
// 44100 / 10 = 4410 samples per channel for each frame. The division is integral, so a frame rate
// that does not divide kRate loses the remainder: 8 would give 5512, not 5512.5.
constexpr int kHop = kRate / kFps;

// A minute of music-like stereo: a few tones per channel that wander, and some noise.
const std::string& MinuteFile() {
  // The initialiser writes the file on the first call, and later calls just return the path. The
  // process id in the name keeps two simultaneous runs from sharing a file.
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
        // The top 24 bits of noise, divided by 2^23 and less 1, span -1 to just under 1, so the
        // hiss stays within 0.01. With tones of at most 0.4 on the left and 0.3 on the right, the
        // sums stay below full scale and do not clip.
        const double hiss = 0.01 * (double(noise >> 8) / (1u << 23) - 1.0);
        block[2 * n] = float(0.3 * std::sin(2 * std::numbers::pi * (220 + 30 * std::sin(t)) * t) +
                             0.1 * std::sin(2 * std::numbers::pi * 3000 * t) + hiss);
        block[2 * n + 1] = float(0.3 * std::sin(2 * std::numbers::pi * 330 * t) * (0.5 + 0.5 * std::sin(4 * t)) + hiss);
      }
      // The count is in frames, not floats: kRate frames use up all 2 * kRate interleaved values.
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
  // Opened once, before the loop, so that it outlives the sink of each iteration.
  DevNull null;
  for (auto _ : state) {
    auto source = OpenAudioFile(MinuteFile());
    RawFrames sink(null.file, "/dev/null");
    benchmark::DoNotOptimize(Render(*source, settings, sink));
  }
  Label(state, mode, width, height);
  // An inverted rate: time divided by iterations * 600, so an iteration of 1.2 s reads as 0.002 s
  // per frame. It relies on kFrames, not on a count from Render, and so holds only while the
  // settings' frame rate yields 600 frames.
  state.counters["s/frame"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_Decode(benchmark::State& state) {
  std::vector<float> block(2 * kHop);
  for (auto _ : state) {
    // Opened anew each time because the loop below reads the source to its end; opening is
    // therefore part of the time.
    auto source = OpenAudioFile(MinuteFile());
    while (source->Read(block) > 0) benchmark::ClobberMemory();
  }
  state.SetLabel("16-bit WAV, per 60 s of audio");
}

// The analyser's part of a spectrum render: the file pushed a frame's worth at a time and
// both channels' spectra taken at each frame, for a 640-pixel control of 128 bands.
void BM_Analyse(benchmark::State& state) {
  const auto scale = static_cast<analysis::FrequencyScale>(state.range(0));
  std::vector<float> file;
  {
    auto source = OpenAudioFile(MinuteFile());
    std::vector<float> block(2 * kRate);
    for (std::size_t got; (got = source->Read(block)) > 0;) file.insert(file.end(), block.begin(), block.begin() + 2 * got);
  }
  std::vector<float> left(analysis::kBins), right(analysis::kBins);
  for (auto _ : state) {
    analysis::Analyser analyser(kRate, 2, scale);
    for (int n = 0; n < kFrames; ++n) {
      analyser.Push(std::span(file).subspan(2 * static_cast<std::size_t>(n) * kHop, 2 * kHop));
      analyser.Spectrum(640, 128, left, right);
      benchmark::DoNotOptimize(left.data());
    }
  }
  state.SetLabel(std::string(scale == analysis::FrequencyScale::Log ? "log" : "linear") +
                 ", 600 stereo frames, per 60 s of audio");
}

// The control fed with ready spectra and samples of the real file: what is left is drawing.
class Replay : public ZembraFunctions::Visualization {
 public:
  // Both vectors are held by reference: the caller must keep them alive, and not empty, since the
  // handlers take frame modulo their size.
  Replay(Mode mode, const std::vector<std::vector<float>>& spectra, const std::vector<std::vector<float>>& waves)
      : Visualization(mode), spectra_(spectra), waves_(waves) {
    SpectrumUpdateRequired += on_spectrum_;
    ScopeUpdateRequired += on_scope_;
  }
  using Visualization::Start;
  // Chooses the data the handlers pass on, wrapping at the end: with 60 entries, frame 61 uses
  // entry 1.
  std::size_t frame = 0;

 private:
  void Spectrum() {
    const auto& s = spectra_[frame % spectra_.size()];
    // Each entry holds 512 left bins followed by 512 right ones.
    UpdateSpectrumData(std::span(s).first(512), std::span(s).subspan(512));
  }
  void Scope() {
    const auto& w = waves_[frame % waves_.size()];
    const std::size_t width = static_cast<std::size_t>(Width());
    // The right channel starts at width, so the control must have the width the waves were built
    // for; at 640, left is 0 to 639 and right 640 to 1279.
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
    analysis::Analyser analyser(kRate, 2);
    std::vector<float> block(2 * kRate), wide_l(width), wide_r(width);
    for (int s = 0; s < kSeconds && source->Read(block) > 0; ++s) {
      analyser.Push(block);
      std::vector<float> spectrum(1024);
      analyser.Spectrum(width, 128, std::span(spectrum).first(512), std::span(spectrum).subspan(512));
      spectra.push_back(std::move(spectrum));
      analyser.Scope(width, wide_l, wide_r);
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
    ZembraFunctions::host::PaintHistory history;
    // As the renderer paints: on a frame kept from the last, repainted where it changed, raw
    // frames (here with the conversion, which a render over an opaque background skips).
    for (int n = 1; n <= kFrames; ++n) {
      loop.AdvanceClock(1000 / kFps);
      view.frame = static_cast<std::size_t>(n);
      {
        ZembraFunctions::host::CairoGraphics graphics(frame, view.BackColor(), history);
        loop.Paint(view, graphics);
      }
      sink.Write(frame, n);
    }
  }
  Label(state, mode, width, height);
}

// Three modes by two sizes, six runs. The order mode, width, height must match range(0) to
// range(2) in BM_Render and BM_Draw.
void Views(benchmark::internal::Benchmark* b) {
  for (int mode : {0, 1, 2})
    for (auto [w, h] : {std::pair{640, 200}, std::pair{1920, 1080}}) b->Args({mode, w, h});
}

BENCHMARK(BM_Render)->Apply(Views)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw)->Apply(Views)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ZembraFunctions::player
