// The analyser's cost per frame at 44.1, 48, 96 and 192 kHz, stereo: a frame's worth of
// audio pushed (100 ms, as at 10 frames/s) and both spectra taken for a 640-pixel control of
// 128 bands, on either scale, or the scope's columns; and its parts apart: the push, the
// ring's read of a window, the padded transform and the bin map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include "analysis/bin_map.h"
#include "analysis/padded_fft.h"
#include "analysis/sample_ring.h"
#include "analysis/window.h"

namespace ZembraFunctions::analysis {
namespace {

// Ten seconds of music-like stereo: two wandering tones and some noise.
std::vector<float> Music(int rate) {
  // Samples are interleaved, left then right: at 44100 Hz that is 441000 frames in 882000 floats.
  std::vector<float> stereo(2 * 10 * static_cast<std::size_t>(rate));
  // The fixed seed gives every run the same noise, so timings compare like with like.
  std::mt19937 random(1);
  std::normal_distribution<float> hiss(0.0f, 0.01f);
  for (std::size_t n = 0; n < stereo.size() / 2; ++n) {
    const double t = static_cast<double>(n) / rate;
    // The wobble is multiplied by t inside the phase, so the pitch starts at 220 Hz and its swing
    // widens as time passes. The right channel's tone stays at 3000 Hz.
    stereo[2 * n] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * (220 + 30 * std::sin(t)) * t)) + hiss(random);
    stereo[2 * n + 1] = static_cast<float>(0.2 * std::sin(2 * 3.14159265358979 * 3000 * t)) + hiss(random);
  }
  return stereo;
}

// state.range(0): the rate; range(1): 0 log spectrum, 1 linear spectrum, 2 scope.
void BM_Frame(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const auto view = state.range(1);
  const std::vector<float> music = Music(rate);
  // At 44100 Hz a hop is 4410 frames.
  const std::size_t hop = static_cast<std::size_t>(rate) / 10, frames = music.size() / 2;
  // The scope runs use the log scale as well, as only view 1 asks for linear.
  Analyser analyser(rate, 2, view == 1 ? FrequencyScale::Linear : FrequencyScale::Log);
  std::vector<float> left(640), right(640);
  std::size_t at = 0;
  for (auto _ : state) {
    analyser.Push(music.data() + 2 * at, hop);
    // Wrapping at frames - hop keeps the next push inside the music. At 44100 Hz the limit is
    // 436590, so the position returns to 0 after 99 pushes and the last one starts at 432180.
    at = (at + hop) % (frames - hop);
    if (view == 2) {
      analyser.Scope(640, left, right);
    } else {
      analyser.Spectrum(640, 128, left, right);
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel(std::to_string(rate) + " Hz, " + (view == 0 ? "log spectrum" : view == 1 ? "linear spectrum" : "scope") +
                 ", stereo, per frame");
}

void BM_Push(benchmark::State& state) {
  const std::vector<float> music = Music(48000);
  Analyser analyser(48000, 2);
  // Nothing reads the analyser in this benchmark, so the time is that of Push alone.
  const std::size_t block = 480;  // 10 ms, as a sound server hands them
  std::size_t at = 0;
  for (auto _ : state) {
    analyser.Push(music.data() + 2 * at, block);
    // Positions count frames, hence the doubling above and the halving here: 480000 frames wrap at
    // 479520, after 999 blocks.
    at = (at + block) % (music.size() / 2 - block);
  }
  state.SetLabel("480 stereo float frames");
}

void BM_RingRead(benchmark::State& state) {
  SampleRing ring(1 << 17, true);
  // The read below starts kWindow frames before the end of what was written, so the ring is filled
  // first. Nothing is appended in the loop, and each pass reads the same stretch.
  ring.AppendSilence(1 << 16);
  std::vector<float> left(kWindow), right(kWindow);
  for (auto _ : state) {
    ring.Read(ring.Written() - kWindow, left, right);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetLabel("a window of both rows");
}

void BM_Transform(benchmark::State& state) {
  // The argument picks the loops: 1 for vector, 0 for plain.
  PaddedFft fft(WindowWeights(), state.range(0) != 0);
  std::vector<float> samples(kWindow), powers(kWindow);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(0.1f * static_cast<float>(i));
  for (auto _ : state) {
    fft.Powers(samples, powers);
    benchmark::DoNotOptimize(powers.data());
  }
  state.SetLabel(state.range(0) ? "one channel, vector loops" : "one channel, plain loops");
}

void BM_Map(benchmark::State& state) {
  const int rate = 44100;
  PaddedFft fft(WindowWeights());
  const std::vector<float> music = Music(rate);
  std::vector<float> samples(kWindow), powers(kWindow), bins(kBins);
  // The index stays even, so this takes the left channel only, from frame 10000, about 0.23 s into
  // the music.
  for (int n = 0; n < kWindow; ++n) samples[n] = music[2 * static_cast<std::size_t>(n) + 20000];
  // Transformed once, outside the timed loop, so that only Map is measured.
  fft.Powers(samples, powers);
  // The second argument is the spacing of the powers in Hz: kWindow of them at this step reach
  // rate / 2, here 22050 Hz. The 2.0 keeps the division in floating point.
  BinMap map(kWindow, rate / (2.0 * kWindow), state.range(1) != 0);
  const FrequencyMapping mapping(static_cast<FrequencyScale>(state.range(0)), rate);
  std::vector<double> edges;
  // Bins share their edges, so 512 bins need 513 of them, hence the <=.
  for (int i = 0; i <= kBins; ++i) edges.push_back(mapping.Edge(i, kBins));
  map.Lay(edges);
  for (auto _ : state) {
    map.Map(powers, bins);
    benchmark::DoNotOptimize(bins.data());
  }
  state.SetLabel(std::string(state.range(0) ? "linear" : "log") + ", 512 bins, one channel" +
                 (state.range(1) ? "" : ", plain loops"));
}

void Rates(benchmark::internal::Benchmark* b) {
  // Three views at four rates make twelve runs. The rate goes first because BM_Frame reads it from
  // range(0).
  for (const int view : {0, 1, 2})
    for (const int rate : {44100, 48000, 96000, 192000}) b->Args({rate, view});
}

BENCHMARK(BM_Frame)->Apply(Rates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Push)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RingRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transform)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
// Each pair is scale, then loops: log and linear with vector loops, then log with plain ones for
// comparison.
BENCHMARK(BM_Map)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ZembraFunctions::analysis
