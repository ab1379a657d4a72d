// What the analyser shows against what the audio holds: a sine's spectrum against a
// double-precision transform of the same window over the whole 150 dB the control shows,
// a sine's level at every rate on either scale, and a tone anywhere in the scale's range
// drawn in a band of a real control at any width and band count.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/headless.h>
#include <ZembraFunctions/host/recording_graphics.h>
#include "analysis/window.h"

namespace ZembraFunctions::analysis {
namespace {

constexpr double kPi = std::numbers::pi;

double Decibels(double magnitude) { return 20 * std::log10(std::max(magnitude, 1e-300)); }

// A float sine of `frames` frames, the last kWindow of which the analyser's window takes.
std::vector<float> Sine(double hz, int rate, double amplitude = 1.0, double phase = 0.4, int frames = kWindow) {
  std::vector<float> samples(static_cast<std::size_t>(frames));
  for (int n = 0; n < frames; ++n) samples[n] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * n / rate + phase));
  return samples;
}

// The analyser's spectrum of mono samples, the newest frame heard, as a control of `width`
// pixels and `bands` bands gets it.
std::vector<float> Analyse(const std::vector<float>& samples, int rate, FrequencyScale scale = FrequencyScale::Log,
                           int width = 512, int bands = 512) {
  Analyser analyser(rate, 1, scale);
  analyser.Push(samples.data(), samples.size());
  std::vector<float> left(kBins), right(kBins);
  analyser.Spectrum(width, bands, left, right);
  EXPECT_EQ(left, right) << "mono shows on both rows";
  return left;
}

// The magnitude spectrum of the last window of samples, worked out apart from the analyser
// in double precision: the window's weights from their formula, a transform padded to 32
// times the window (points a 64th of the window's resolution apart), and the highest
// magnitude over a band of frequencies.
class Reference {
 public:
  Reference(const std::vector<float>& samples, int rate) : rate_(rate) {
    const int window = kWindow, size = 32 * window;
    double sum = 0;
    for (int n = 0; n < window; ++n) sum += std::pow(std::sin(kPi * n / window), 2.5);
    std::vector<double> in(static_cast<std::size_t>(size), 0.0);
    const std::size_t first = samples.size() - static_cast<std::size_t>(window);
    for (int n = 0; n < window; ++n) in[n] = samples[first + n] * 2.0 * std::pow(std::sin(kPi * n / window), 2.5) / sum;
    std::vector<fftw_complex> out(static_cast<std::size_t>(size) / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(size, in.data(), out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    for (const fftw_complex& x : out) magnitudes_.push_back(std::hypot(x[0], x[1]));
    hz_ = static_cast<double>(rate) / size;
  }

  // The highest magnitude at the points from `from` to `to` Hz; 0 if none lies there.
  double Highest(double from, double to) const {
    const auto first = static_cast<std::size_t>(std::max(0.0, std::ceil(from / hz_)));
    const auto last = std::min(static_cast<std::size_t>(std::floor(to / hz_)), magnitudes_.size() - 1);
    double highest = 0;
    for (std::size_t k = first; k <= last; ++k) highest = std::max(highest, magnitudes_[k]);
    return highest;
  }
  // One step of the analyser's own padded transform, half the window's resolution.
  double Step() const { return rate_ / (2.0 * kWindow); }

 private:
  int rate_;
  double hz_;
  std::vector<double> magnitudes_;
};

TEST(ExactnessTest, ASineLeavesNothingAboveMinus135DecibelsFarFromItAndMatchesTheReference) {
  // Tones from 20 Hz to 20 kHz, about 16 an octave, at two phases. Far from the tone (more
  // than an octave and more than 600 Hz away) nothing may read above -135 dB of full scale.
  // Everywhere, no bin may read more than 1 dB above the reference's highest within a step
  // of its edges, or -135 dB where that is lower, which leaves no room for a mirror image or
  // a floor of rounding; and the tone's own top (where the reference is within 3 dB of the
  // tone) must read within 0.5 dB of the reference: the curve between the transform's
  // points is exact at a peak (see the level test) and close on its flanks.
  for (const int rate : {44100, 48000}) {
    const FrequencyMapping mapping(FrequencyScale::Log, rate);
    for (double hz = 20; hz <= 20000; hz *= 1.0443)
      for (const double phase : {0.4, 2.0}) {
        const std::vector<float> samples = Sine(hz, rate, 1.0, phase);
        const std::vector<float> bins = Analyse(samples, rate);
        const Reference reference(samples, rate);
        for (int j = 0; j < kBins; ++j) {
          const double from = mapping.Edge(j, kBins), to = mapping.Edge(j + 1, kBins), got = Decibels(bins[j]);
          const bool far = (from > 2 * hz && from > hz + 600) || (to < hz / 2 && to < hz - 600);
          if (far) {
            ASSERT_LT(got, -135) << hz << " Hz at " << rate << " Hz shows in bin " << j << " at " << from << " Hz";
          }
          const double near = Decibels(reference.Highest(from - reference.Step(), to + reference.Step()));
          ASSERT_LT(got, std::max(near + 1.0, -135.0))
              << hz << " Hz at " << rate << " Hz, bin " << j << " at " << from << " Hz; reference " << near << " dB";
          const double inside = Decibels(reference.Highest(from, to));
          if (inside > -3) {
            ASSERT_NEAR(got, inside, 0.5) << hz << " Hz at " << rate << " Hz, bin " << j << " at " << from << " Hz";
          }
        }
      }
  }
}

TEST(ExactnessTest, ASineReadsItsLevelAtItsPeakBinAtEveryRateOnEitherScale) {
  // Tones on the transform's points and at every quarter of a step between them, from the
  // low hundreds of hertz to near Nyquist, at three amplitudes: the loudest bin is the one
  // that holds the tone and reads 20 log10(A) dB within 0.1 dB.
  for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000}) {
    const double step = rate / (2.0 * kWindow);
    for (const FrequencyScale scale : {FrequencyScale::Log, FrequencyScale::Linear}) {
      const FrequencyMapping mapping(scale, rate);
      for (const double fraction : {0.004, 0.013, 0.05, 0.1337, 0.31, 0.45})
        for (const double offset : {0.0, 0.25, 0.5, 0.75}) {
          const double hz = (std::floor(std::max(fraction * rate, 100.0) / step) + offset) * step;
          for (const double amplitude : {1.0, 0.1, 0.001}) {
            const std::vector<float> bins = Analyse(Sine(hz, rate, amplitude), rate, scale);
            const auto peak = std::max_element(bins.begin(), bins.end()) - bins.begin();
            const double at = mapping.PixelOf(hz, kBins, kBins);
            const int expected = static_cast<int>(std::floor(at));
            const char* name = scale == FrequencyScale::Log ? "log" : "linear";
            ASSERT_NEAR(Decibels(bins[expected]), Decibels(amplitude), 0.1)
                << hz << " Hz at " << rate << " Hz, amplitude " << amplitude << ", " << name;
            // A tone within a hundredth of a bin of an edge peaks in both bins alike.
            const bool on_edge = std::abs(at - std::round(at)) < 0.01 && std::abs(peak + 0.5 - at) < 1;
            ASSERT_TRUE(peak == expected || bins[peak] == bins[expected] || on_edge)
                << hz << " Hz at " << rate << " Hz, " << name << ": the loudest bin is " << peak << ", not " << expected;
          }
        }
    }
  }
}

// A control fed by its analyser, whose bars a RecordingGraphics paint gives.
struct FedControl {
  FedControl(int rate, FrequencyScale scale, int width, int height) : analyser(rate, 1, scale) {
    control.Width(width);
    control.Height(height);
    control.VisualizationType(control.VisualizationType());
    link = analyser.Connect(control);
  }

  // The bar heights in pixels, band by band as painted.
  std::vector<float> Bars(host::headless::MessageLoop& loop) {
    host::RecordingGraphics graphics;
    loop.Paint(control, graphics);
    std::vector<float> bars;
    for (const host::GraphicsCall& call : graphics.Calls())
      if (call.Type == host::GraphicsCall::Kind::FillRectangle) bars.push_back(call.Rect.Height);
    return bars;
  }

  Visualization control;
  Analyser analyser;
  Connection link;
};

// Sets the band count through the control's own menu rule for the test, and back after.
struct Bands : Visualization::Feeder {
  explicit Bands(int bands) { SpectrumBands(bands); }
  ~Bands() { SpectrumBands(128); }
};

TEST(ExactnessTest, AToneAtTheTopOfTheRangeShowsInAControlThatDrawsOnly117Bands) {
  // 700 pixels and 128 bands: bands are 6 pixels wide and only 117 are drawn.
  host::headless::MessageLoop loop;
  FedControl fed(44100, FrequencyScale::Log, 700, 200);
  const Bands bands(128);
  fed.analyser.Push(Sine(15000, 44100, 0.5, 0.4, 44100));
  const std::vector<float> bars = fed.Bars(loop);
  ASSERT_EQ(bars.size(), 117u);
  const auto band = static_cast<std::size_t>(fed.analyser.Mapping().PixelOf(15000, 700, 128) / 6);
  EXPECT_GE(bars[band], 0.8f * 200) << "the 15 kHz band, " << band << ", is " << bars[band] << " pixels tall";
  EXPECT_EQ(std::max_element(bars.begin(), bars.end()) - bars.begin(), static_cast<std::ptrdiff_t>(band));
}

TEST(ExactnessTest, AToneAnywhereInTheRangeShowsInADrawnBandAtAnyWidthAndBandCount) {
  // Tones at the bottom, the middle and the top of each scale's range, -6 dB: the band the
  // mapping puts each in is drawn and its bar reaches 80% of the height.
  host::headless::MessageLoop loop;
  constexpr int kRate = 48000, kHeight = 100;
  for (const FrequencyScale scale : {FrequencyScale::Log, FrequencyScale::Linear}) {
    const double bottom = scale == FrequencyScale::Log ? 21.0 : 90.0;
    for (const double hz : {bottom, 1234.5, 23800.0}) {
      const std::vector<float> tone = Sine(hz, kRate, 0.5, 0.4, kRate / 2);
      for (const int width : {1, 7, 100, 150, 299, 640, 700, 1000, 1366, 1920})
        for (const int count : {8, 16, 32, 64, 128, 256, 512}) {
          const Bands bands(count);
          FedControl fed(kRate, scale, width, kHeight);
          fed.analyser.Push(tone);
          const std::vector<float> bars = fed.Bars(loop);
          const BandLayout layout = LayoutOf(width, count);
          ASSERT_EQ(bars.size(), static_cast<std::size_t>(layout.drawn_bands));
          const auto band = static_cast<std::size_t>(fed.analyser.Mapping().PixelOf(hz, width, count) / layout.band_width);
          ASSERT_LT(band, bars.size()) << hz << " Hz at " << width << " pixels, " << count << " bands";
          ASSERT_GE(bars[band], 0.8f * kHeight) << hz << " Hz at " << width << " pixels, " << count << " bands";
        }
    }
  }
}

}  // namespace
}  // namespace ZembraFunctions::analysis
