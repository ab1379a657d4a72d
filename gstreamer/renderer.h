// What the visualiser element draws, apart from GStreamer: a Visualization control fed by an
// analyser, painted onto the video frames the element is given.
//
// The element owns no message loop (a process has one, and the player loading the plugin
// may have its own, or none), so it never starts the control's timer: it raises the
// control's Paint itself, as a backend does, and lets the peak markers sink once per
// 100 ms of the stream, as the control's tick would. Everything here runs on one thread at
// a time, the element's streaming thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/visualization/visualization.h>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ZembraFunctions::gstreamer {

/// The sample formats the element takes, interleaved, in the machine's byte order.
enum class SampleFormat { F32, S16, S32 };

/// What a player sets on the element. Colours are ARGB words (0xAARRGGBB), as GStreamer
/// elements take colours.
struct Settings {
  Visualization::VisualizationTypes view = Visualization::VisualizationTypes::SPECTRUM;
  int bands = 128;  ///< 8, 16, ..., 512.
  analysis::FrequencyScale scale = analysis::FrequencyScale::Log;
  std::uint32_t foreground = 0xffffffff;
  std::uint32_t background = 0xff000000;
  bool operator==(const Settings&) const = default;
};

/// How a 32-bit video format keeps a pixel, next to Cairo's native-endian ARGB32 word.
struct PixelFormat {
  bool red_blue_swapped = false;  ///< Red where Cairo keeps blue (RGBx and RGBA on little-endian machines).
  bool alpha = false;             ///< The fourth byte is alpha, not padding.
  bool operator==(const PixelFormat&) const = default;
};

/// A video frame to draw on: width × height 32-bit pixels, rows stride bytes apart.
struct Frame {
  unsigned char* pixels = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

/// What a frame holds when it is handed to Draw.
enum class Backdrop {
  Zeros,   ///< Every byte 0, as the base class clears a frame.
  Shaded,  ///< The base class's shaded previous picture, which stays under the drawing.
  Kept,    ///< What the Canvas handed over with it says was drawn on it last.
};

/// A frame buffer the element keeps and draws on again and again, and what was last drawn
/// on it, so that the next picture repaints only what changed: the rows where a spectrum
/// bar or peak marker moved, the scope's old dots. A new one knows nothing, and the first
/// picture on it is drawn whole. One per buffer, with it for its life; only Renderer reads
/// and writes it.
class Canvas {
 private:
  friend class Renderer;
  std::uint64_t style = 0;  // the renderer's look when it was drawn on; 0: nothing known
  // Spectrum: each drawn band's bar top and peak marker row. Scope: each column's samples.
  std::vector<std::int32_t> tops, peaks;
  std::vector<float> left, right;
};

/// One element's control, analyser and drawing targets. Neither copyable nor movable (the
/// analyser's position source keeps its address).
class Renderer {
 public:
  /// Audio at rate Hz with that many interleaved channels, frames of width × height pixels.
  /// Throws std::invalid_argument as analysis::Analyser does.
  Renderer(int rate, int channels, SampleFormat format, int width, int height, PixelFormat pixels);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Audio of another rate, channel count or format: the audio fed so far is forgotten.
  /// Throws as the constructor does, leaving the renderer as it was.
  void Reformat(int rate, int channels, SampleFormat format);
  /// Frames of another size or pixel format.
  void Resize(int width, int height, PixelFormat pixels);
  /// Forgets the audio (after a flush or a discontinuity): stream index 0 is the next sample
  /// fed, and the peaks' tick counts from there.
  void Reset();

  /// Samples the spectrum reads beyond the position it is drawn at.
  int LookAhead() const;

  /// Feeds `frames` frames of interleaved samples, the first of them at stream index `first`
  /// (counted from the last Reset or Reformat). Samples already fed are skipped; a gap
  /// before `first` counts as silence. Allocates nothing.
  void Feed(std::int64_t first, const void* samples, std::size_t frames) noexcept;

  /// Draws the control as it is at stream index `position` on frame (at the frame's size),
  /// over what `backdrop` says the frame holds: zeros or a shaded picture, which the drawing
  /// goes over (zeros are first cleared to the background), or the picture `canvas` says
  /// it was last drawn with, of which only what changed is drawn again; `canvas` is then
  /// told what the frame now holds (it is needed with Kept only). Allocates nothing once
  /// a frame's pixels have been drawn on before and the settings stay as they were. Throws
  /// std::runtime_error when Cairo fails.
  void Draw(const Settings& settings, std::int64_t position, const Frame& frame, Backdrop backdrop,
            Canvas* canvas = nullptr);

 private:
  class View;
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
  };
  struct ContextDeleter {
    void operator()(cairo_t* cr) const;
  };
  // A Cairo surface over the pixels of a frame, and a context on it.
  struct Target {
    unsigned char* pixels = nullptr;
    int stride = 0, width = 0, height = 0;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
    std::unique_ptr<cairo_t, ContextDeleter> cr;
  };

  void Apply(const Settings& settings);
  cairo_t* ContextFor(const Frame& frame);
  // The control's data for this frame, from the analyser.
  void Update();
  // On a canvas holding a picture of the control's present look: clears to the background
  // what the new picture does not keep of it, and gives the rows to draw again, [first,
  // last); false when the canvas holds nothing known, to be drawn whole. Either way the
  // canvas is told what the frame will hold.
  bool Reuse(const Frame& frame, Canvas& canvas, std::uint32_t background, int& first, int& last);
  // Paints the control on rows [first, last) of the frame, over a background it was
  // cleared to if `cleared`.
  void Paint(const Frame& frame, cairo_t* cr, int first, int last, bool cleared);

  int rate_, channels_;
  SampleFormat format_;
  int width_, height_;
  PixelFormat pixels_;
  std::int64_t position_ = 0;  // what the analyser's position source says
  std::int64_t ticks_ = 0;     // the control's 100 ms ticks run since the last Reset
  Settings applied_;
  bool fresh_ = true;       // nothing applied yet, or the size changed since
  std::uint64_t style_ = 1;  // counts the looks the control has had: a canvas drawn with another is drawn whole
  std::unique_ptr<View> view_;
  std::unique_ptr<analysis::Analyser> analyser_;
  // The frame's spectra and scope columns, from the analyser for the control.
  std::array<float, analysis::kBins> left_bins_{}, right_bins_{};
  std::vector<float> left_wave_, right_wave_;
  std::vector<std::int32_t> tops_, peaks_;  // the bands' rows in the frame being drawn
  // Cairo surfaces over the pixels of frames drawn on lately: a buffer pool hands the same
  // few buffers round, so a frame's surface is made once, not every frame.
  std::array<Target, 8> targets_;
  std::size_t next_target_ = 0;
};

}  // namespace ZembraFunctions::gstreamer
