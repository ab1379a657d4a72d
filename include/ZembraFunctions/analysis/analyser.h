// Analyser: PCM in, the Visualization control's arrays out. A host pushes interleaved
// samples from its audio thread; at each frame the analyser hands the control two spectra
// (on a log or a linear frequency scale, laid over the bands the control actually draws at
// its width) and the scope's samples, taken at the frame being heard.
//
// Usage:
//   analysis::Analyser analyser(48000, 2);                 // rate and channels of the audio
//   analysis::Connection link = analyser.Connect(control);  // feeds every frame until it ends
//   ... on the audio thread:  analyser.Push(samples, frames);
//
// Threads. Push, PushSilence and Pushed run on the audio thread, one producer at a time;
// Push never blocks, never allocates and takes no lock, so the user-interface thread never
// waits on it either. Everything else (the frame functions Spectrum and Scope, Reformat,
// Scale, Position, Connect, and the feeding that Connect sets up) runs on one thread at a
// time, the control's, concurrently with Push. The analyser keeps the newest audio in a ring
// of at least two seconds; a frame read while Push overwrites it reads as silence.
//
// Pushed channels fold to the control's two rows: one channel is shown on both; two are
// left and right; three to eight follow the usual WAVE/SMPTE channel orders and fold by
// the common ITU downmix (front centre and each surround channel at -3 dB, 0.7071, into its
// side; a back centre at -6 dB, 0.5, into both; the LFE channel left out):
//   3: L R C            L' = L + .7071 C              R' = R + .7071 C
//   4: L R SL SR        L' = L + .7071 SL             R' = R + .7071 SR
//   5: L R C SL SR      L' = L + .7071 (C + SL)       R' = R + .7071 (C + SR)
//   6: L R C LFE SL SR  L' = L + .7071 (C + SL)       R' = R + .7071 (C + SR)
//   7: L R C LFE BC SL SR       L' = L + .7071 (C + SL) + .5 BC, R' likewise with SR
//   8: L R C LFE BL BR SL SR    L' = L + .7071 (C + BL + SL), R' = R + .7071 (C + BR + SR)
// The sums are not scaled down: a signal in one front channel keeps its level, so audio in
// many channels at once can read above full scale, which the control shows above its top.
#pragma once

#include <ZembraFunctions/host/cxx_standard.h>
#include <ZembraFunctions/push_macros.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include <ZembraFunctions/export.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace ZembraFunctions::analysis {

/// The bins of each spectrum array the frame functions fill (the control's SPECTRUM_BINS).
inline constexpr int kBins = Visualization::SPECTRUM_BINS;
/// The sample rates an analyser takes, in Hz, and the most channels.
inline constexpr int kLowestRate = 8000, kHighestRate = 384000, kMostChannels = 8;

/// How the spectrum's bins spread over frequency. Either way each bin shows the highest
/// level the spectrum reaches over its frequencies, so a tone reads its own level in the bin
/// that holds it, wherever it falls between the transform's points.
enum class FrequencyScale : std::int32_t {
  /// From 20 Hz to half the sample rate, each bin the same ratio of frequencies wide.
  Log = 0,
  /// From 0 Hz to half the sample rate, each bin the same number of hertz wide.
  Linear = 1,
};

/// How the control's spectrum painter lays its bands out at a width and band count: bands
/// band_width pixels wide from the left edge, drawn while their left edge lies inside the
/// width, so at 700 pixels and 128 bands (6 pixels each) only 117 are drawn.
struct BandLayout {
  int band_width = 1;     ///< Pixels: the width divided by the bands, rounded up, at least 1.
  int drawn_bands = 0;    ///< The bands the painter draws; 0 at width 0.
  int bins_per_band = 4;  ///< kBins / bands: the bins the control reduces to one band.

  /// The bins that reach a drawn band; the analyser spreads its scale over these.
  constexpr int DrawnBins() const { return drawn_bands * bins_per_band; }
  /// Where the last drawn band ends, which may lie beyond the width (that band is clipped).
  constexpr int DrawnPixels() const { return drawn_bands * band_width; }
};

/// The layout the painter uses at width pixels and bands bands. Throws std::invalid_argument
/// for a negative width or a band count that is not a power of two from 1 to kBins.
ZF_EXPORT BandLayout LayoutOf(int width, int bands);

/// Where a scale puts each frequency at a sample rate: the scale's range runs from the left
/// edge of the first band to the right edge of the last drawn one, so band edges fall on
/// exact frequencies and a frequency anywhere in the range lands in a drawn band. A value
/// type; every member may be used from any thread.
class ZF_EXPORT FrequencyMapping {
 public:
  /// Throws std::invalid_argument for a rate outside kLowestRate .. kHighestRate or a scale
  /// that is neither Log nor Linear.
  FrequencyMapping(FrequencyScale scale, int sample_rate);

  FrequencyScale Scale() const { return scale_; }  ///< The scale.
  int SampleRate() const { return rate_; }         ///< The sample rate, in Hz.
  /// The frequency at the left edge of the first band: 20 Hz (log) or 0 Hz (linear).
  double Lowest() const { return lowest_; }
  /// Half the sample rate, at the right edge of the last drawn band.
  double Highest() const { return highest_; }

  /// Edge i of `bins` bins spread over the range, for i from 0 (Lowest) to bins (Highest).
  double Edge(double i, int bins) const;
  /// The frequency at pixel x (x = 0 is the left edge of the first band) for a control of
  /// that width and band count; beyond the drawn bands the scale goes on. NaN when no band is
  /// drawn. Throws std::invalid_argument as LayoutOf does.
  double FrequencyAt(double x, int width, int bands) const;
  /// The pixel of a frequency, the inverse of FrequencyAt: the band that holds hz is the one
  /// whose pixels hold the result. NaN when no band is drawn, or for hz <= 0 on the log scale.
  double PixelOf(double hz, int width, int bands) const;

 private:
  FrequencyScale scale_;
  int rate_;
  double lowest_, highest_;
};

class Analyser;
namespace detail {
struct Link;
}

/// One analyser feeding one control, from Analyser::Connect. Move-only; a default-constructed
/// or moved-from Connection holds nothing.
///
/// It ends when the Connection is destroyed or Reset, or when its analyser is destroyed,
/// whichever comes first, on any thread. Once that call has returned, nothing of the
/// analyser runs for this control again: not even in a frame already being painted on the
/// calling thread, and a call of its handlers in progress on another thread has ended (so
/// the call must not be made while holding a lock that the position source or a control's
/// handler takes). The handlers stay subscribed, doing nothing, until the control next raises
/// them, when they unsubscribe, or until the control dies. The control may die first: a dead
/// control is never touched, and the Connection may then outlive it and end whenever
/// convenient.
class ZF_EXPORT Connection {
 public:
  /// Holds nothing.
  Connection() noexcept;
  /// Takes over other's connection; other then holds nothing.
  Connection(Connection&& other) noexcept;
  /// Ends this connection, then takes over other's.
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  /// Ends the connection now; does nothing if it holds none.
  void Reset() noexcept;
  /// True until the connection ends (it does not end when the control dies). Any thread.
  bool Connected() const noexcept;

 private:
  friend class Analyser;
  explicit Connection(std::shared_ptr<detail::Link> link) noexcept;
  std::shared_ptr<detail::Link> link_;
};

/// The analysis of one stream of audio. See the top of this file for its threads and how
/// channels fold. Neither copyable nor movable: connections keep its address.
class ZF_EXPORT Analyser : private Visualization::Feeder {
 public:
  /// The frame being heard: the number of frames counted from the first one pushed after
  /// construction or Reformat (frame 0) that have been heard, e.g. a playback clock's
  /// position. Called on the control's thread from the frame functions; it must not destroy
  /// the analyser or end one of its connections.
  using PositionSource = std::function<std::int64_t()>;

  /// For audio at sample_rate Hz (kLowestRate .. kHighestRate) with 1 .. kMostChannels
  /// interleaved channels. Without a position source, the newest frame pushed is the one
  /// heard (live capture). Throws std::invalid_argument for a rate or channel count out of
  /// range, or a scale that is neither Log nor Linear.
  Analyser(int sample_rate, int channels, FrequencyScale scale = FrequencyScale::Log, PositionSource position = {});
  /// Ends every connection first (see Connection), then frees everything.
  ~Analyser();
  Analyser(const Analyser&) = delete;
  Analyser& operator=(const Analyser&) = delete;

  /// Audio thread: appends frames of interleaved samples, Channels() to a frame. Floats are
  /// 1.0 at full scale; 16-bit samples are divided by 32768, 32-bit ones by 2^31. Nothing
  /// is read past frames * Channels() samples; a null pointer pushes nothing.
  void Push(const float* samples, std::size_t frames) noexcept;
  void Push(const std::int16_t* samples, std::size_t frames) noexcept;  ///< See Push(const float*, ...).
  void Push(const std::int32_t* samples, std::size_t frames) noexcept;  ///< See Push(const float*, ...).
  /// Whole frames of the span; a partial frame at its end is left out.
  void Push(std::span<const float> samples) noexcept { Push(samples.data(), samples.size() / Frame()); }
  /// Whole frames of the span; a partial frame at its end is left out.
  void Push(std::span<const std::int16_t> samples) noexcept { Push(samples.data(), samples.size() / Frame()); }
  /// Whole frames of the span; a partial frame at its end is left out.
  void Push(std::span<const std::int32_t> samples) noexcept { Push(samples.data(), samples.size() / Frame()); }
  /// Audio thread: counts frames of silence as pushed (a gap, or frames skipped); negative
  /// counts push nothing.
  void PushSilence(std::int64_t frames) noexcept;
  /// The frames pushed since construction or the last Reformat. Any thread.
  std::int64_t Pushed() const noexcept;

  /// Control's thread, while no Push runs: takes audio of a new rate and channel count
  /// (the next file); forgets all audio and counts frames from 0 again. It may allocate.
  /// Throws std::invalid_argument as the constructor does, leaving the analyser as it was.
  void Reformat(int sample_rate, int channels);
  int SampleRate() const noexcept;  ///< The sample rate of the audio pushed, in Hz.
  int Channels() const noexcept;    ///< The channels of a pushed frame.

  /// The scale of the spectra the frame functions give.
  FrequencyScale Scale() const noexcept;
  /// Sets the scale; throws std::invalid_argument for a value that is neither Log nor Linear.
  void Scale(FrequencyScale scale);
  /// Replaces the position source; an empty one makes the newest frame pushed the one heard.
  void Position(PositionSource position);
  /// The frame heard now, as the position source says.
  std::int64_t Position() const;
  /// Frames the spectrum reads beyond the position heard, when they have been pushed: its
  /// window is centred on the position, and otherwise ends at the newest frame. A host that
  /// renders off-screen pushes this far ahead.
  int LookAhead() const noexcept;
  /// The current scale at the current rate.
  FrequencyMapping Mapping() const;

  /// Frame function: both channels' spectra at the frame heard now, as linear magnitudes
  /// (1.0 is full scale), for a control of that width and band count: the scale's range is
  /// spread over the first LayoutOf(width, bands).DrawnBins() bins, and every other bin is
  /// 0. Each array must hold at least kBins values. Allocates nothing. Throws
  /// std::invalid_argument for shorter arrays or a width or band count LayoutOf refuses.
  void Spectrum(int width, int bands, std::span<float> left, std::span<float> right);
  /// Frame function: the width frames just before the one heard now, one per column,
  /// left and right. Each array must hold at least width values; throws
  /// std::invalid_argument otherwise, or for a negative width.
  void Scope(int width, std::span<float> left, std::span<float> right);

  /// Feeds the control from now on: each SpectrumUpdateRequired is answered with Spectrum at
  /// the control's width and band count, each ScopeUpdateRequired with Scope at its width,
  /// until the returned Connection ends (see Connection for when). Connecting one control
  /// twice feeds it twice.
  [[nodiscard]] Connection Connect(Visualization& control);

 private:
  std::size_t Frame() const noexcept;
  void ReadWindow(std::int64_t first);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ZembraFunctions::analysis

#include <ZembraFunctions/pop_macros.h>
