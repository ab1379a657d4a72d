// The element's drawing: the control, its analyser, and Cairo surfaces over video frames.
#include "gstreamer/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/message_loop.h>
#include "visualization/spectrum_math.h"

namespace ZembraFunctions::gstreamer {
namespace {

// The band count is one value for every control in the process. Elements with different
// counts may draw on different streaming threads at once, so each sets its own for the
// length of its paint, and paints take turns.
std::mutex& BandCountLock() {
  static std::mutex lock;
  return lock;
}

// The ARGB word as a colour, red and blue exchanged for formats that keep them the other
// way round, opaque for formats without alpha.
host::Color ColorOf(std::uint32_t argb, PixelFormat pixels, bool opaque) {
  const int a = opaque ? 255 : static_cast<int>(argb >> 24);
  const int r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
  return pixels.red_blue_swapped ? host::Color::FromArgb(a, b, g, r) : host::Color::FromArgb(a, r, g, b);
}

// The premultiplied word a colour clears a pixel to, as Image::Clear makes it.
std::uint32_t ClearWord(host::Color c) {
  const std::uint32_t a = c.A;
  auto premultiply = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return a << 24 | premultiply(c.R) << 16 | premultiply(c.G) << 8 | premultiply(c.B);
}

// A string store fills whole cache lines without reading them first, about twice as fast on
// a 1080p frame as vector stores.
void Fill(std::uint32_t* words, std::size_t count, std::uint32_t word) {
#if defined(__x86_64__)
  asm volatile("rep stosl" : "+D"(words), "+c"(count) : "a"(word) : "memory");
#else
  std::fill_n(words, count, word);
#endif
}

std::uint32_t* Row(const Frame& frame, int y) {
  return reinterpret_cast<std::uint32_t*>(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride);
}

void Clear(const Frame& frame, std::uint32_t word) {
  // Rows with no gap between them are filled as one run.
  const bool packed = frame.stride == frame.width * 4;
  for (int y = 0; y < frame.height; y += packed ? frame.height : 1)
    Fill(Row(frame, y), static_cast<std::size_t>(frame.width) * (packed ? frame.height : 1), word);
}

// GStreamer's formats with alpha keep it straight, Cairo premultiplied.
void Unpremultiply(const Frame& frame) {
  for (int y = 0; y < frame.height; ++y) {
    std::uint32_t* row = Row(frame, y);
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t p = row[x], a = p >> 24;
      if (a == 0 || a == 255) continue;
      auto straight = [a](std::uint32_t c) { return std::min<std::uint32_t>((c * 255 + a / 2) / a, 255); };
      row[x] = a << 24 | straight((p >> 16) & 0xff) << 16 | straight((p >> 8) & 0xff) << 8 | straight(p & 0xff);
    }
  }
}

}  // namespace

// The control as the element shows it: painted on request, its peaks lowered by the
// element's own tick.
class Renderer::View final : public Visualization {
 public:
  // What the control's 100 ms tick does to the peak markers of the bands shown.
  void Tick(int bands) {
    for (int b = 0; b < bands; ++b) spectrum_data[2][b] = spectrum::SinkPeak(spectrum_data[2][b], spectrum_data[1][b]);
  }

  // Raises Paint with graphics, as a backend does, with this element's band count.
  void PaintOn(host::Graphics& graphics, int bands) {
    host::PaintEventArgs e(graphics, host::Rectangle{0, 0, Width(), Height()});
    const std::lock_guard lock(BandCountLock());
    SpectrumBands(bands);
    host::Backend::Paint(*this, e);
  }
};

void Renderer::SurfaceDeleter::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
void Renderer::ContextDeleter::operator()(cairo_t* cr) const { cairo_destroy(cr); }

Renderer::Renderer(int rate, int channels, SampleFormat format, int width, int height, PixelFormat pixels)
    : rate_(rate),
      channels_(channels),
      format_(format),
      width_(width),
      height_(height),
      pixels_(pixels),
      view_(std::make_unique<View>()),
      analyser_(std::make_unique<analysis::Analyser>(rate, channels, applied_.scale, [this] { return position_; })),
      connection_(analyser_->Connect(*view_)) {}

Renderer::~Renderer() = default;

void Renderer::Reformat(int rate, int channels, SampleFormat format) {
  analyser_->Reformat(rate, channels);
  rate_ = rate;
  channels_ = channels;
  format_ = format;
  position_ = ticks_ = 0;
}

void Renderer::Resize(int width, int height, PixelFormat pixels) {
  if (width == width_ && height == height_ && pixels == pixels_) return;
  width_ = width;
  height_ = height;
  pixels_ = pixels;
  fresh_ = true;
  targets_ = {};
}

void Renderer::Reset() {
  analyser_->Reformat(rate_, channels_);
  position_ = ticks_ = 0;
}

int Renderer::LookAhead() const { return analyser_->LookAhead(); }

void Renderer::Feed(std::int64_t first, const void* samples, std::size_t frames) noexcept {
  std::int64_t pushed = analyser_->Pushed();
  if (first > pushed) {
    analyser_->PushSilence(first - pushed);
    pushed = first;
  }
  const std::int64_t skip = pushed - first;
  if (skip >= static_cast<std::int64_t>(frames)) return;
  const std::size_t offset = static_cast<std::size_t>(skip) * static_cast<std::size_t>(channels_);
  const std::size_t count = frames - static_cast<std::size_t>(skip);
  switch (format_) {
    case SampleFormat::F32:
      analyser_->Push(static_cast<const float*>(samples) + offset, count);
      break;
    case SampleFormat::S16:
      analyser_->Push(static_cast<const std::int16_t*>(samples) + offset, count);
      break;
    case SampleFormat::S32:
      analyser_->Push(static_cast<const std::int32_t*>(samples) + offset, count);
      break;
  }
}

void Renderer::Apply(const Settings& settings) {
  if (!fresh_ && settings == applied_) return;
  if (settings.scale != analyser_->Scale()) analyser_->Scale(settings.scale);
  const bool restyle = fresh_ || settings.view != applied_.view || settings.foreground != applied_.foreground ||
                       settings.background != applied_.background;
  if (restyle) {
    // The gradient is made from the size and colour the control has when its mode is set up.
    view_->Width(width_);
    view_->Height(height_);
    view_->ForeColor(ColorOf(settings.foreground, pixels_, false));
    view_->BackColor(ColorOf(settings.background, pixels_, !pixels_.alpha));
    view_->VisualizationType(settings.view);
  }
  applied_ = settings;
  fresh_ = false;
}

cairo_t* Renderer::ContextFor(const Frame& frame) {
  for (auto& target : targets_)
    if (target.cr && target.pixels == frame.pixels && target.stride == frame.stride && target.width == frame.width &&
        target.height == frame.height)
      return target.cr.get();
  Target& target = targets_[next_target_];
  next_target_ = (next_target_ + 1) % targets_.size();
  target = {};
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create_for_data(frame.pixels, CAIRO_FORMAT_ARGB32, frame.width, frame.height, frame.stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw on the video frame: ") +
                             cairo_status_to_string(cairo_surface_status(surface.get())));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot draw on the video frame: ") + cairo_status_to_string(cairo_status(cr.get())));
  target = {frame.pixels, frame.stride, frame.width, frame.height, std::move(surface), std::move(cr)};
  return target.cr.get();
}

void Renderer::Draw(const Settings& settings, std::int64_t position, const Frame& frame, bool shaded) {
  Resize(frame.width, frame.height, pixels_);
  Apply(settings);
  position_ = position;
  // The control's tick comes every 100 ms: tick k at stream index k * rate / 10.
  while ((ticks_ + 1) * rate_ <= position * 10) {
    view_->Tick(applied_.bands);
    ++ticks_;
  }
  // The base class hands over a frame of zeros: a background that clears to zeros (black
  // without alpha, or transparent) needs no pass of its own.
  const std::uint32_t background = ClearWord(view_->BackColor());
  const bool zeros = pixels_.alpha ? background == 0 : (background & 0xffffff) == 0;
  if (!shaded && !zeros) Clear(frame, background);
  cairo_t* cr = ContextFor(frame);
  cairo_surface_mark_dirty(cairo_get_target(cr));
  {
    host::CairoGraphics graphics(cr, frame.width, frame.height);
    if (!shaded) graphics.Cleared();
    view_->PaintOn(graphics, applied_.bands);
  }
  cairo_surface_flush(cairo_get_target(cr));
  if (pixels_.alpha && view_->BackColor().A != 255) Unpremultiply(frame);
}

}  // namespace ZembraFunctions::gstreamer
