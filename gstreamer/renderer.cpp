// The element's drawing: the control, its analyser, and Cairo surfaces over video frames.
#include "gstreamer/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>

#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/message_loop.h>
#include "visualization/painter_math.h"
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

// The control as the element shows it: fed and painted on request, its peaks lowered by
// the element's own tick. Its data comes before the paint (the frame's rows that change
// follow from it), so nothing answers the update events its painters raise.
class Renderer::View final : public Visualization {
 public:
  // What the control's 100 ms tick does to the peak markers of the bands shown.
  void Tick(int bands) {
    for (int b = 0; b < bands; ++b) spectrum_data[2][b] = spectrum::SinkPeak(spectrum_data[2][b], spectrum_data[1][b]);
  }

  // The frame's data, as a feeder hands it over; the spectrum's with the band count set.
  void Spectrum(std::span<const float> left, std::span<const float> right) { UpdateSpectrumData(left, right); }
  void Scope(std::span<const float> left, std::span<const float> right) { UpdateScopeData(left, right); }
  // The element's band count, for every control of the process while the lock is held.
  static void Bands(int bands) { SpectrumBands(bands); }

  // Each drawn band's bar top (its bar covers the rows from there down; the height for none)
  // and peak marker row (drawn if inside the frame), as PaintSpectrum places them.
  void Rows(std::vector<std::int32_t>& tops, std::vector<std::int32_t>& peaks) const {
    const int width = Width(), height = Height(), bands = SpectrumBands();
    const std::int32_t band_width = painting::BandWidth(width, bands);
    tops.clear();
    peaks.clear();
    std::int64_t x = 0;
    for (int b = 0; b < bands && x < width; ++b, x += band_width) {
      const std::int32_t bar = painting::DrawableBar(painting::LevelInPixels(spectrum_data[1][b], height));
      tops.push_back(bar > 0 ? std::max(0, height - bar) : height);
      peaks.push_back(painting::SaturateToInt32(std::int64_t{height} - painting::LevelInPixels(spectrum_data[2][b], height)));
    }
  }
  // The scope's columns as last fed: left and right, or null before any.
  const std::array<std::vector<float>, 2>* Wave() const { return wave_data ? &*wave_data : nullptr; }

  // Raises Paint with graphics, as a backend does.
  void PaintOn(host::Graphics& graphics) {
    host::PaintEventArgs e(graphics, host::Rectangle{0, 0, Width(), Height()});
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
      analyser_(std::make_unique<analysis::Analyser>(rate, channels, applied_.scale, [this] { return position_; })) {}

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
  // Canvases drawn with another look or band count are drawn whole.
  if (restyle || settings.bands != applied_.bands) ++style_;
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

void Renderer::Update() {
  switch (applied_.view) {
    case Visualization::VisualizationTypes::SPECTRUM:
      analyser_->Spectrum(width_, applied_.bands, left_bins_, right_bins_);
      view_->Spectrum(left_bins_, right_bins_);
      break;
    case Visualization::VisualizationTypes::SCOPE: {
      const auto columns = static_cast<std::size_t>(width_);
      if (left_wave_.size() < columns) {
        left_wave_.resize(columns);
        right_wave_.resize(columns);
      }
      const std::span<float> left(left_wave_.data(), columns), right(right_wave_.data(), columns);
      analyser_->Scope(width_, left, right);
      view_->Scope(left, right);
      break;
    }
    case Visualization::VisualizationTypes::NOTHING:
      break;
  }
}

bool Renderer::Reuse(const Frame& frame, Canvas& canvas, std::uint32_t background, int& first, int& last) {
  const bool known = canvas.style == style_;
  switch (applied_.view) {
    case Visualization::VisualizationTypes::SPECTRUM: {
      // Each row's colours stay from frame to frame: a row changes only where a band's bar
      // top or peak marker moved across it.
      view_->Rows(tops_, peaks_);
      const bool same = known && tops_.size() == canvas.tops.size();
      first = frame.height;
      last = 0;
      auto changed = [&](std::int32_t from, std::int32_t to) {
        from = std::max(from, 0);
        to = std::min(to, frame.height);
        if (from >= to) return;
        first = std::min<int>(first, from);
        last = std::max<int>(last, to);
      };
      for (std::size_t b = 0; same && b < tops_.size(); ++b) {
        const std::int32_t was = canvas.tops[b], is = tops_[b];
        if (was != is) changed(std::min(was, is), std::max(was, is));
        if (canvas.peaks[b] != peaks_[b]) {
          changed(canvas.peaks[b], canvas.peaks[b] + 1);
          changed(peaks_[b], peaks_[b] + 1);
        }
      }
      canvas.tops.assign(tops_.begin(), tops_.end());
      canvas.peaks.assign(peaks_.begin(), peaks_.end());
      if (!same) return false;
      for (int y = first; y < last; ++y) Fill(Row(frame, y), static_cast<std::size_t>(frame.width), background);
      return true;
    }
    case Visualization::VisualizationTypes::SCOPE: {
      // The old dots go back to the background; the new ones are drawn over it.
      if (known) {
        // The frame's fields in locals: the pixels' stores could alias them, and each would
        // be read again after every store.
        const int height = frame.height;
        const std::ptrdiff_t stride = frame.stride;
        unsigned char* const pixels = frame.pixels;
        for (const std::vector<float>* column : {&canvas.left, &canvas.right}) {
          const std::size_t columns = std::min(column->size(), static_cast<std::size_t>(frame.width));
          const float* samples = column->data();
          for (std::size_t x = 0; x < columns; ++x) {
            const float row = painting::ScopeRow(samples[x], height);
            if (!(row > -2.0f && row < static_cast<float>(height))) continue;
            // A dot one pixel tall covers the rows its top and bottom fall in.
            const int top = static_cast<int>(std::floor(row));
            for (int y = std::max(top, 0); y < std::min(top + 2, height); ++y)
              reinterpret_cast<std::uint32_t*>(pixels + y * stride)[x] = background;
          }
        }
      }
      if (const std::array<std::vector<float>, 2>* wave = view_->Wave()) {
        canvas.left.assign((*wave)[0].begin(), (*wave)[0].end());
        canvas.right.assign((*wave)[1].begin(), (*wave)[1].end());
      } else {
        canvas.left.clear();
        canvas.right.clear();
      }
      first = 0;
      last = frame.height;
      return known;
    }
    case Visualization::VisualizationTypes::NOTHING:
      first = last = 0;
      return known;
  }
  return false;
}

void Renderer::Paint(const Frame& frame, cairo_t* cr, int first, int last, bool cleared) {
  cairo_surface_mark_dirty(cairo_get_target(cr));
  const bool clipped = first > 0 || last < frame.height;
  if (clipped) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, first, frame.width, last - first);
    cairo_clip(cr);
  }
  {
    host::CairoGraphics graphics(cr, frame.width, frame.height);
    if (cleared) graphics.Cleared();
    view_->PaintOn(graphics);
  }
  if (clipped) cairo_restore(cr);
  cairo_surface_flush(cairo_get_target(cr));
}

void Renderer::Draw(const Settings& settings, std::int64_t position, const Frame& frame, Backdrop backdrop,
                    Canvas* canvas) {
  Resize(frame.width, frame.height, pixels_);
  Apply(settings);
  position_ = position;
  // The control's tick comes every 100 ms: tick k at stream index k * rate / 10.
  while ((ticks_ + 1) * rate_ <= position * 10) {
    view_->Tick(applied_.bands);
    ++ticks_;
  }
  const std::lock_guard lock(BandCountLock());
  View::Bands(applied_.bands);
  Update();
  cairo_t* cr = ContextFor(frame);
  if (backdrop == Backdrop::Shaded) {
    Paint(frame, cr, 0, frame.height, false);
    return;
  }
  // A background that clears to zeros (black without alpha, or transparent) is drawn as the
  // zeros the base class clears a frame to: without alpha, the padding byte stays 0.
  const std::uint32_t word = ClearWord(view_->BackColor());
  const bool zeros = pixels_.alpha ? word == 0 : (word & 0xffffff) == 0;
  const std::uint32_t background = zeros ? 0 : word;
  // Formats with alpha keep it straight: a frame unpremultiplied holds nothing that a later
  // picture could be drawn over.
  const bool straightened = pixels_.alpha && view_->BackColor().A != 255;
  int first = 0, last = frame.height;
  bool reused = false;
  if (backdrop == Backdrop::Kept && canvas) {
    reused = Reuse(frame, *canvas, background, first, last) && !straightened;
    canvas->style = straightened ? 0 : style_;
  }
  if (!reused) {
    first = 0;
    last = frame.height;
    // The base class hands over a frame of zeros, which such a background needs no pass over.
    if (backdrop != Backdrop::Zeros || !zeros) Clear(frame, background);
  }
  if (first < last) Paint(frame, cr, first, last, true);
  if (straightened) Unpremultiply(frame);
}

}  // namespace ZembraFunctions::gstreamer
