// The headless render loop and its two kinds of output.
#include "output/renderer.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "audio/builtin_signal.h"
#include "axis/axis.h"
#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include "analysis/player_visualization.h"
#include "output/rgba_conversion.h"
#include "output/stop_signals.h"

namespace ZembraFunctions::player {
namespace {

namespace host = ZembraFunctions::host;

// The most a block of raw rows takes: small enough to stay in the cache while it is written.
constexpr std::size_t kRawBlockBytes = 256 * 1024;

// a * b / c without overflow for any frame number, rate and frame rate the player takes.
std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  return static_cast<std::int64_t>(static_cast<__int128>(a) * b / c);
}

// Whether audio of `frames` frames reaches past the moment of frame n (n / fps seconds).
bool ReachesPast(std::int64_t frames, std::int64_t n, std::int64_t rate, std::int64_t fps) {
  return static_cast<__int128>(n) * rate < static_cast<__int128>(frames) * fps;
}

// The frames a render of `limit` frames of audio will make, or 0 when nobody knows.
std::int64_t ExpectedFrames(std::int64_t limit, std::int64_t rate, const RenderSettings& settings) {
  if (limit == kUnknownLength) return settings.frames.value_or(0);
  const auto count = static_cast<std::int64_t>((static_cast<__int128>(limit) * settings.fps + rate - 1) / rate);
  return settings.frames ? std::min(count, *settings.frames) : count;
}

struct PngStream {
  FrameDirectory::NewFile& file;
  int error = 0;
};

// Called from libpng through Cairo: reports, never throws.
cairo_status_t WriteToPng(void* closure, const unsigned char* data, unsigned int length) noexcept {
  auto* stream = static_cast<PngStream*>(closure);
  stream->error = CaughtStopSignal() ? EINTR : stream->file.Write(data, length);
  return stream->error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

// "rendering frame n of total (p%)" on one line, rewritten in place; total 0 is unknown.
class Progress {
 public:
  Progress(bool enabled, std::int64_t total) : enabled_(enabled), total_(total) {}
  ~Progress() {
    if (shown_) std::fputc('\n', stderr);
  }
  void Update(std::int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    if (total_ > 0)
      std::fprintf(stderr, "\rrendering frame %lld of %lld (%lld%%)", static_cast<long long>(done),
                   static_cast<long long>(total_), static_cast<long long>(MulDiv(done, 100, total_)));
    else
      std::fprintf(stderr, "\rrendering frame %lld", static_cast<long long>(done));
    std::fflush(stderr);
  }

 private:
  bool enabled_, shown_ = false;
  std::int64_t total_;
  std::chrono::steady_clock::time_point last_{};
};

// The colour with red and blue exchanged.
host::Color RedBlueExchanged(host::Color c) { return host::Color::FromArgb(c.A, c.B, c.G, c.R); }

}  // namespace

PngFrames::PngFrames(std::string directory, bool replace) : directory_(std::move(directory), replace) {}

void PngFrames::Write(const host::Image& frame, std::int64_t number) {
  FrameDirectory::NewFile file(directory_, FrameName(number));
  PngStream stream{file};
  const cairo_status_t status = cairo_surface_write_to_png_stream(frame.NativeSurface(), WriteToPng, &stream);
  ThrowIfStopped();
  if (status != CAIRO_STATUS_SUCCESS)
    throw OutputError(file.Path() + ": " + (stream.error ? std::strerror(stream.error) : cairo_status_to_string(status)));
  file.Commit();
}

RawFrames::RawFrames(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}

void FrameSink::WriteRgba(const host::Image& /*frame*/, std::int64_t /*number*/) {
  throw std::logic_error("this sink takes no frames in RGBA order");
}

void RawFrames::WriteBytes(int fd, const void* data, std::size_t size) const {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t left = size; left > 0;) {
    ThrowIfStopped();
    const ssize_t n = write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw OutputError(name_ + ": " + std::strerror(errno));
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void RawFrames::WriteRgba(const host::Image& frame, std::int64_t /*number*/) {
  const int w = frame.Width(), h = frame.Height();
  if (w == 0 || h == 0) return;
  if (std::fflush(stream_) != 0) throw OutputError(name_ + ": " + std::strerror(errno));
  const int fd = fileno(stream_);
  const auto row = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
  if (frame.Stride() == static_cast<int>(row)) {
    WriteBytes(fd, frame.Row(0), row * static_cast<std::size_t>(h));
    return;
  }
  for (int y = 0; y < h; ++y) WriteBytes(fd, frame.Row(y), row);
}

void RawFrames::Write(const host::Image& frame, std::int64_t /*number*/) {
  const int w = frame.Width(), h = frame.Height();
  if (w == 0 || h == 0) return;
  // Rows are converted a block at a time into a buffer that is still in the cache when it
  // is written, so the frame is read once and never copied whole.
  const auto row = static_cast<std::size_t>(w);
  const int rows_per_block = static_cast<int>(std::clamp<std::size_t>(kRawBlockBytes / (row * 4), 1, h));
  rgba_.resize(row * rows_per_block);
  // write(2) itself, not stdio: a write that a stop signal cut short must not be resumed
  // while the reader of a pipe sleeps.
  if (std::fflush(stream_) != 0) throw OutputError(name_ + ": " + std::strerror(errno));
  const int fd = fileno(stream_);
  const bool packed = frame.Stride() == w * 4;
  for (int y = 0; y < h; y += rows_per_block) {
    const int rows = std::min(rows_per_block, h - y);
    if (packed) {
      ConvertToRgba(frame.Row(y), rgba_.data(), row * rows);
    } else {
      for (int r = 0; r < rows; ++r) ConvertToRgba(frame.Row(y + r), rgba_.data() + r * row, row);
    }
    WriteBytes(fd, rgba_.data(), row * rows * sizeof(std::uint32_t));
  }
}

// The loop, the analyser, the view and the position it is asked for, kept together.
struct SourceRender::View {
  View(AudioSource& source, const RenderSettings& settings)
      : analyser(MakeAnalyser(source.Name(), source.SampleRate(), settings.scale, [this] { return position; })),
        view(analyser, settings.mode) {}
  host::headless::MessageLoop loop;
  std::int64_t position = 0;
  analysis::Analyser analyser;
  PlayerVisualization view;
  // With the axis, the view takes the frame less the axis's strips at its left and below.
  std::optional<Axis> axis;
  AxisMapping mapping;
  int left = 0, bottom = 0;
};

SourceRender::SourceRender(AudioSource& source, const RenderSettings& settings)
    : source_(source), view_(std::make_unique<View>(source, settings)) {
  PlayerVisualization& view = view_->view;
  if (settings.axis && settings.mode == ZembraFunctions::Visualization::VisualizationTypes::SPECTRUM) {
    view_->axis.emplace();
    view_->left = std::min(view_->axis->Left(), settings.width - 1);
    view_->bottom = std::min(view_->axis->Bottom(), settings.height - 1);
    view_->mapping = PlayerMapping(settings.scale, source.SampleRate());
  }
  view.Fit(settings.width - view_->left, settings.height - view_->bottom);
  view.Bands(settings.bands);
}

SourceRender::~SourceRender() = default;

Rendered Render(AudioSource& source, const RenderSettings& settings, FrameSink& sink) {
  return SourceRender(source, settings).Run(settings, sink);
}

Rendered SourceRender::Run(const RenderSettings& settings, FrameSink& sink) {
  host::headless::MessageLoop& loop = view_->loop;
  PlayerVisualization& view = view_->view;
  analysis::Analyser& analyser = view_->analyser;
  std::int64_t& position = view_->position;
  std::optional<Axis>& axis = view_->axis;
  const int left = view_->left, view_width = view.Width(), view_height = view.Height();
  AudioSource& source = source_;
  const std::int64_t rate = source.SampleRate();
  // Cairo keeps a pixel as B, G, R, A bytes on a little-endian machine and composites each
  // channel alike, so the same drawing with red and blue exchanged leaves R, G, B, A in
  // memory; over an opaque background every pixel stays opaque, and a sink that writes
  // RGBA takes the frame without a pass over it.
  const bool rgba_order =
      sink.TakesRgbaOrder() && settings.back.A == 255 && std::endian::native == std::endian::little;
  const host::Color fore = rgba_order ? RedBlueExchanged(settings.fore) : settings.fore;
  const host::Color back = rgba_order ? RedBlueExchanged(settings.back) : settings.back;
  view.Colors(fore, back);
  view.Start();
  // As far beyond the position as the spectrum reads, so its window is centred on it; a
  // live capture shows its newest audio and so waits for nothing beyond it.
  const std::int64_t ahead = settings.until_stopped ? 0 : analyser.LookAhead();

  host::Image frame(settings.width, settings.height);
  // The frame is kept from one to the next: only where the view's painting changes is it
  // cleared and repainted, and the axis, which stays as it is, is painted once.
  host::PaintHistory history;
  std::vector<float> block(2 * 4096);
  // The audio a render reads: the source's length, or one loop of an endless source;
  // lowered to where the audio really ends once a read finds it.
  std::int64_t end = source.Frames().value_or(settings.until_stopped ? kUnknownLength : rate * kBuiltinSignalSeconds);
  Rendered rendered;
  Progress progress(settings.progress, ExpectedFrames(end, rate, settings));
  for (std::int64_t n = 1; !settings.frames || n <= *settings.frames; ++n) {
    ThrowIfStopped();
    position = MulDiv(n, rate, settings.fps);
    while (analyser.Pushed() < std::min(position + ahead, end)) {
      const auto want =
          static_cast<std::size_t>(std::min<std::int64_t>(std::min(position + ahead, end) - analyser.Pushed(), 4096));
      std::size_t got = 0;
      try {
        got = source.Read(std::span(block).first(2 * want));
      } catch (const AudioError& error) {
        rendered.early_end = error;
      }
      if (got == 0) {
        end = analyser.Pushed();
        break;
      }
      analyser.Push(block.data(), got);
    }
    // A live capture's frame shows the newest audio: what has come in beyond its moment too.
    for (std::size_t more = settings.until_stopped ? source.Available() : 0; more > 0;) {
      const std::size_t got = source.Read(std::span(block).first(2 * std::min<std::size_t>(more, 4096)));
      if (got == 0) break;
      analyser.Push(block.data(), got);
      more -= got;
      position = analyser.Pushed();
    }
    // Frame n shows something new only if the audio reaches past frame n - 1.
    if (!ReachesPast(end, n - 1, rate, settings.fps)) break;
    loop.AdvanceClock(n * 1000 / settings.fps - loop.Now());
    // Render would paint into the loop's back buffer and swap it to the front; painting
    // into our own frame keeps one image, which no later repaint swaps away from the sink.
    if (!axis) {
      host::CairoGraphics graphics(frame, back, history);
      loop.Paint(view, graphics);
    } else {
      if (n == 1) frame.Clear(back);
      const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(frame.NativeSurface()), cairo_destroy);
      cairo_save(cr.get());
      cairo_translate(cr.get(), left, 0);
      {
        host::CairoGraphics graphics(cr.get(), view_width, view_height, back, history);
        loop.Paint(view, graphics);
      }
      cairo_restore(cr.get());
      if (n == 1) axis->Paint(cr.get(), view_->mapping, view_width, view_height, settings.bands, fore, back);
      cairo_surface_flush(frame.NativeSurface());
    }
    if (rgba_order)
      sink.WriteRgba(frame, settings.first_number + n - 1);
    else
      sink.Write(frame, settings.first_number + n - 1);
    rendered.frames = n;
    progress.Update(n);
  }
  return rendered;
}

}  // namespace ZembraFunctions::player
