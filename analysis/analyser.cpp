// The analyser: pushed frames into the ring, frames of the view out of it through the
// padded transform and the bin map, and the connections that feed controls.
#include <ZembraFunctions/analysis/analyser.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bin_map.h"
#include "downmix.h"
#include "padded_fft.h"
#include "sample_ring.h"
#include "visualization/painter_math.h"
#include "window.h"

namespace ZembraFunctions::analysis {
namespace {

constexpr double kLogLowest = 20.0;

void CheckFormat(int sample_rate, int channels) {
  if (sample_rate < kLowestRate || sample_rate > kHighestRate)
    throw std::invalid_argument("an analyser takes sample rates from 8000 to 384000 Hz, not " + std::to_string(sample_rate));
  if (channels < 1 || channels > kMostChannels)
    throw std::invalid_argument("an analyser takes 1 to 8 channels, not " + std::to_string(channels));
}

void CheckScale(FrequencyScale scale) {
  if (scale != FrequencyScale::Log && scale != FrequencyScale::Linear)
    throw std::invalid_argument("a frequency scale is Log or Linear");
}

// At least two seconds, and room for the window however far behind the position lags.
std::size_t RingFrames(int sample_rate) { return std::max<std::size_t>(2 * static_cast<std::size_t>(sample_rate), 4 * kWindow); }

template <int Channels, typename T>
void AppendFrames(SampleRing& ring, const T* samples, std::size_t frames) {
  ring.Append(frames, [samples](std::size_t i, float& left, float& right) {
    Fold<Channels>(samples + i * Channels, left, right);
  });
}

template <typename T>
void AppendAny(SampleRing& ring, int channels, const T* samples, std::size_t frames) {
  switch (channels) {
    case 1: return AppendFrames<1>(ring, samples, frames);
    case 2: return AppendFrames<2>(ring, samples, frames);
    case 3: return AppendFrames<3>(ring, samples, frames);
    case 4: return AppendFrames<4>(ring, samples, frames);
    case 5: return AppendFrames<5>(ring, samples, frames);
    case 6: return AppendFrames<6>(ring, samples, frames);
    case 7: return AppendFrames<7>(ring, samples, frames);
    default: return AppendFrames<8>(ring, samples, frames);
  }
}

}  // namespace

BandLayout LayoutOf(int width, int bands) {
  if (width < 0) throw std::invalid_argument("a control is 0 pixels wide or more");
  if (bands < 1 || bands > kBins || (bands & (bands - 1)) != 0)
    throw std::invalid_argument("a band count is a power of two from 1 to 512, not " + std::to_string(bands));
  BandLayout layout;
  layout.band_width = painting::BandWidth(width, bands);
  // The painter draws band b at b * band_width while that lies inside the width.
  layout.drawn_bands = std::min(bands, (width + layout.band_width - 1) / layout.band_width);
  layout.bins_per_band = kBins / bands;
  return layout;
}

FrequencyMapping::FrequencyMapping(FrequencyScale scale, int sample_rate)
    : scale_(scale), rate_(sample_rate), highest_(sample_rate / 2.0) {
  CheckScale(scale);
  CheckFormat(sample_rate, 1);
  lowest_ = scale == FrequencyScale::Log ? kLogLowest : 0.0;
}

double FrequencyMapping::Edge(double i, int bins) const {
  if (i == bins) return highest_;
  if (scale_ == FrequencyScale::Log) return lowest_ * std::pow(highest_ / lowest_, i / bins);
  return highest_ * i / bins;
}

double FrequencyMapping::FrequencyAt(double x, int width, int bands) const {
  const BandLayout layout = LayoutOf(width, bands);
  if (layout.drawn_bands == 0) return std::nan("");
  const double fraction = x / layout.DrawnPixels();
  if (scale_ == FrequencyScale::Log) return lowest_ * std::pow(highest_ / lowest_, fraction);
  return highest_ * fraction;
}

double FrequencyMapping::PixelOf(double hz, int width, int bands) const {
  const BandLayout layout = LayoutOf(width, bands);
  if (layout.drawn_bands == 0) return std::nan("");
  if (scale_ == FrequencyScale::Log) {
    if (!(hz > 0)) return std::nan("");
    return layout.DrawnPixels() * std::log(hz / lowest_) / std::log(highest_ / lowest_);
  }
  return layout.DrawnPixels() * hz / highest_;
}

namespace detail {

// One connection: its control, its subscriptions, and whether it still feeds. The handlers
// hold it, so it lives while either of them is subscribed.
//
// Ending waits only for a call of the handlers in progress, counted here, and never resets
// the subscriptions itself: that is left to the handlers, on the control's thread, the next
// time the control raises the event (or to the control's death). A subscription of the
// host's events ended on another thread waits for the raise with std::atomic::wait, whose
// notification from the raising library (the control's) does not reach a waiter in this one:
// libstdc++ keeps the count of waiters in a static that each shared library has its own copy
// of. Here the waiting and the notifying both happen in this library.
struct Link {
  explicit Link(Visualization& c) : control(&c), watch(c) {}

  // A handler's start: true if it may feed the control, with the call counted until
  // Leave; false once ended, when it drops both subscriptions instead (allowed here, on
  // the raising thread, even inside a handler of the same event).
  bool Enter() noexcept {
    caller.store(std::this_thread::get_id());
    calls.fetch_add(1);
    if (live.load()) return true;
    Leave();
    spectrum.Reset();
    scope.Reset();
    return false;
  }
  void Leave() noexcept {
    calls.fetch_sub(1);
    calls.notify_all();
  }

  // From now on no handler feeds the control or touches the analyser; returns once a call
  // in progress on another thread has ended.
  void End() noexcept {
    live.store(false);
    const std::thread::id me = std::this_thread::get_id();
    for (int n = calls.load(); n != 0 && caller.load() != me; n = calls.load()) calls.wait(n);
  }

  Visualization* const control;
  const host::ControlWatch watch;  // read on the control's thread only
  std::atomic<bool> live{true};
  std::atomic<int> calls{0};
  std::atomic<std::thread::id> caller{};
  host::Subscription spectrum, scope;  // set and reset on the control's thread
};

}  // namespace detail

Connection::Connection() noexcept = default;
Connection::Connection(std::shared_ptr<detail::Link> link) noexcept : link_(std::move(link)) {}
Connection::Connection(Connection&& other) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    Reset();
    link_ = std::move(other.link_);
  }
  return *this;
}
Connection::~Connection() { Reset(); }

void Connection::Reset() noexcept {
  if (const std::shared_ptr<detail::Link> link = std::exchange(link_, {})) link->End();
}

bool Connection::Connected() const noexcept { return link_ && link_->live.load(); }

struct Analyser::State {
  State(int sample_rate, int channels, FrequencyScale s, PositionSource p)
      : rate(sample_rate),
        channels(channels),
        scale(s),
        position(std::move(p)),
        ring(std::make_unique<SampleRing>(RingFrames(sample_rate), channels > 1)),
        map(kWindow, sample_rate / (2.0 * kWindow)) {
    edges.reserve(kBins + 1);
  }

  int rate, channels;
  FrequencyScale scale;
  PositionSource position;
  std::unique_ptr<SampleRing> ring;
  PaddedFft fft{WindowWeights()};
  BinMap map;
  // What the map is laid out for; 0 bins until the first frame.
  FrequencyScale laid_scale = FrequencyScale::Log;
  int laid_bins = 0;
  std::vector<double> edges;
  // The window's frames, [window_first, window_first + kWindow); those before window_known
  // read as they always will, so the next window takes them from here, not from the ring.
  std::vector<float> left = std::vector<float>(kWindow), right = std::vector<float>(kWindow),
                     powers = std::vector<float>(kWindow);
  std::int64_t window_first = 0, window_known = 0;
  // For the connections' feeding: the spectra, and the scope's columns, which grow with the width.
  std::array<float, kBins> left_bins{}, right_bins{};
  std::vector<float> left_wave, right_wave;
  std::mutex links_mutex;
  std::vector<std::shared_ptr<detail::Link>> links;
};

Analyser::Analyser(int sample_rate, int channels, FrequencyScale scale, PositionSource position) {
  CheckFormat(sample_rate, channels);
  CheckScale(scale);
  state_ = std::make_unique<State>(sample_rate, channels, scale, std::move(position));
}

Analyser::~Analyser() {
  std::vector<std::shared_ptr<detail::Link>> links;
  {
    const std::lock_guard lock(state_->links_mutex);
    links.swap(state_->links);
  }
  for (const std::shared_ptr<detail::Link>& link : links) link->End();
}

std::size_t Analyser::Frame() const noexcept { return static_cast<std::size_t>(state_->channels); }

void Analyser::Push(const float* samples, std::size_t frames) noexcept {
  if (samples) AppendAny(*state_->ring, state_->channels, samples, frames);
}
void Analyser::Push(const std::int16_t* samples, std::size_t frames) noexcept {
  if (samples) AppendAny(*state_->ring, state_->channels, samples, frames);
}
void Analyser::Push(const std::int32_t* samples, std::size_t frames) noexcept {
  if (samples) AppendAny(*state_->ring, state_->channels, samples, frames);
}
void Analyser::PushSilence(std::int64_t frames) noexcept { state_->ring->AppendSilence(frames); }
std::int64_t Analyser::Pushed() const noexcept { return state_->ring->Written(); }

void Analyser::Reformat(int sample_rate, int channels) {
  CheckFormat(sample_rate, channels);
  State& s = *state_;
  const bool stereo = channels > 1;
  // Whatever is new is made before anything changes, so a failure leaves the analyser as it was.
  std::unique_ptr<SampleRing> ring;
  std::optional<BinMap> map;
  if (sample_rate != s.rate || stereo != s.ring->Stereo()) ring = std::make_unique<SampleRing>(RingFrames(sample_rate), stereo);
  if (sample_rate != s.rate) map.emplace(kWindow, sample_rate / (2.0 * kWindow));
  if (ring) {
    s.ring = std::move(ring);
  } else {
    s.ring->Reset();
  }
  if (map) s.map = std::move(*map);
  s.rate = sample_rate;
  s.channels = channels;
  s.laid_bins = 0;
  s.window_first = s.window_known = 0;
}

int Analyser::SampleRate() const noexcept { return state_->rate; }
int Analyser::Channels() const noexcept { return state_->channels; }
FrequencyScale Analyser::Scale() const noexcept { return state_->scale; }

void Analyser::Scale(FrequencyScale scale) {
  CheckScale(scale);
  state_->scale = scale;
}

void Analyser::Position(PositionSource position) { state_->position = std::move(position); }

std::int64_t Analyser::Position() const { return state_->position ? state_->position() : state_->ring->Written(); }

int Analyser::LookAhead() const noexcept { return kWindow / 2; }

FrequencyMapping Analyser::Mapping() const { return FrequencyMapping(state_->scale, state_->rate); }

void Analyser::Spectrum(int width, int bands, std::span<float> left, std::span<float> right) {
  if (left.size() < kBins || right.size() < kBins) throw std::invalid_argument("a spectrum takes 512 values a channel");
  const BandLayout layout = LayoutOf(width, bands);
  State& s = *state_;
  const int n = layout.DrawnBins();
  std::fill(left.begin() + n, left.begin() + kBins, 0.0f);
  std::fill(right.begin() + n, right.begin() + kBins, 0.0f);
  if (n == 0) return;
  if (s.laid_bins != n || s.laid_scale != s.scale) {
    const FrequencyMapping mapping(s.scale, s.rate);
    s.edges.clear();
    for (int i = 0; i <= n; ++i) s.edges.push_back(mapping.Edge(i, n));
    s.map.Lay(s.edges);
    s.laid_bins = n;
    s.laid_scale = s.scale;
  }
  // The window is centred on the position where the audio reaches that far, and otherwise
  // ends at the newest frame (or at the position, if that is newer still).
  const std::int64_t position = Position();
  const std::int64_t end = std::max(position, std::min(position + kWindow / 2, s.ring->Written()));
  const bool stereo = s.ring->Stereo();
  ReadWindow(end - kWindow);
  s.fft.Powers(s.left, s.powers);
  s.map.Map(s.powers, left.first(static_cast<std::size_t>(n)));
  if (stereo) {
    s.fft.Powers(s.right, s.powers);
    s.map.Map(s.powers, right.first(static_cast<std::size_t>(n)));
  } else {
    std::copy_n(left.begin(), n, right.begin());
  }
}

void Analyser::ReadWindow(std::int64_t first) {
  State& s = *state_;
  const bool stereo = s.ring->Stereo();
  // A window moved on by a hop shares most of its frames with the last: those are moved
  // down, and only the rest read from the ring.
  const std::int64_t kept = std::clamp<std::int64_t>(s.window_known - first, 0, kWindow);
  const std::int64_t shift = first - s.window_first;
  if (shift < 0 || shift >= kWindow || kept == 0) {
    s.window_known = s.ring->Read(first, s.left, stereo ? std::span<float>(s.right) : std::span<float>());
  } else {
    const auto from = static_cast<std::size_t>(shift), n = static_cast<std::size_t>(kept);
    std::memmove(s.left.data(), s.left.data() + from, n * sizeof(float));
    if (stereo) std::memmove(s.right.data(), s.right.data() + from, n * sizeof(float));
    const std::span<float> left = std::span(s.left).subspan(n), right = stereo ? std::span(s.right).subspan(n) : std::span<float>();
    s.window_known = s.ring->Read(first + kept, left, right);
  }
  s.window_first = first;
}

void Analyser::Scope(int width, std::span<float> left, std::span<float> right) {
  if (width < 0) throw std::invalid_argument("a control is 0 pixels wide or more");
  const auto columns = static_cast<std::size_t>(width);
  if (left.size() < columns || right.size() < columns) throw std::invalid_argument("the scope takes a value a column");
  State& s = *state_;
  const bool stereo = s.ring->Stereo();
  s.ring->Read(Position() - width, left.first(columns), stereo ? right.first(columns) : std::span<float>());
  if (!stereo) std::copy_n(left.begin(), columns, right.begin());
}

Connection Analyser::Connect(Visualization& control) {
  auto link = std::make_shared<detail::Link>(control);
  State& s = *state_;
  // Leaves the call counted in the link when the handler returns or throws.
  struct Leaving {
    detail::Link& link;
    ~Leaving() { link.Leave(); }
  };
  link->spectrum = control.SpectrumUpdateRequired.Subscribe([this, link, &s] {
    if (!link->Enter()) return;
    const Leaving leaving{*link};
    if (!link->watch) return;
    Visualization& c = *link->control;
    Spectrum(c.Width(), SpectrumBands(), s.left_bins, s.right_bins);
    UpdateSpectrumData(c, s.left_bins, s.right_bins);
  });
  link->scope = control.ScopeUpdateRequired.Subscribe([this, link, &s] {
    if (!link->Enter()) return;
    const Leaving leaving{*link};
    if (!link->watch) return;
    Visualization& c = *link->control;
    const auto width = static_cast<std::size_t>(std::max(c.Width(), 0));
    if (s.left_wave.size() < width) {
      s.left_wave.resize(width);
      s.right_wave.resize(width);
    }
    const std::span<float> left(s.left_wave.data(), width), right(s.right_wave.data(), width);
    Scope(static_cast<int>(width), left, right);
    UpdateScopeData(c, left, right);
  });
  {
    const std::lock_guard lock(s.links_mutex);
    std::erase_if(s.links, [](const std::shared_ptr<detail::Link>& old) { return !old->live.load(); });
    s.links.push_back(link);
  }
  return Connection(std::move(link));
}

}  // namespace ZembraFunctions::analysis
