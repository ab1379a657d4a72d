// A ControlWidget's own frame, for a backing store whose pixels Cairo cannot paint in place
// (a 16-bit screen): one block of memory that Cairo paints as an ARGB32 image surface and
// QPainter reads as a QImage, at the screen's device pixel ratio.
#pragma once

#include <QImage>

#include <memory>

#include <ZembraFunctions/host/color.h>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ZembraFunctions::host::qt::detail {

class Frame {
 public:
  Frame();
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Makes the frame width × height logical pixels at the given ratio, keeping its memory
  // when that is its size already. Throws std::runtime_error when Cairo cannot make it.
  void Fit(int width, int height, qreal ratio);
  bool Fits(int width, int height, qreal ratio) const;
  // Frees the memory; Fit makes it again.
  void Release();

  // Fills every pixel, premultiplied, and so starts a frame.
  void Clear(Color color);
  // A context on the surface, in logical pixels; CairoGraphics takes its own reference, so
  // a paint may outlive the frame.
  cairo_t* Context() const { return cr_.get(); }
  // Done painting: hands Cairo's pending work to memory.
  void Finish();

  // The painted pixels for QPainter, with the ratio set. An opaque frame is read as RGB32,
  // the same words, which QPainter copies instead of blending.
  const QImage& Image() const { return opaque_ ? rgb_ : argb_; }
  // The logical size it was made for.
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
  };
  struct ContextDeleter {
    void operator()(cairo_t* cr) const;
  };

  int width_ = 0, height_ = 0;
  qreal ratio_ = 1;
  bool opaque_ = false;
  // The images only borrow the surface's memory, so they go first.
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface_;
  std::unique_ptr<cairo_t, ContextDeleter> cr_;
  QImage argb_, rgb_;
};

}  // namespace ZembraFunctions::host::qt::detail
