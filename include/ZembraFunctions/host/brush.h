// Brushes: the fills a Graphics paints rectangles with.
#pragma once

#include "cxx_standard.h"
#include <ZembraFunctions/push_macros.h>

#include <cstdint>
#include <memory>

#include "color.h"
#include "geometry.h"
#include <ZembraFunctions/export.h>

typedef struct _cairo_pattern cairo_pattern_t;

namespace ZembraFunctions::host {

namespace detail {
struct PatternDeleter {
  ZF_EXPORT void operator()(cairo_pattern_t* pattern) const;
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;
}  // namespace detail

/// The direction a LinearGradientBrush blends in.
enum class LinearGradientMode {
  Horizontal,  ///< From the left edge to the right edge.
  Vertical,    ///< From the top edge to the bottom edge.
};

/// What a Graphics fills rectangles with. Not copyable; a brush belongs to whoever made it.
class ZF_EXPORT Brush {
 public:
  virtual ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;

  /// Unique within the process for the brush's whole life, so a replaced brush
  /// is told apart from its successor even if it reused the same address.
  std::uint64_t Id() const { return id_; }

  /// True when filling with this brush can paint nothing (a gradient over an empty rectangle).
  virtual bool IsEmpty() const { return false; }

  /// The Cairo source this brush paints with, owned by the brush.
  cairo_pattern_t* NativePattern() const { return pattern_.get(); }

 protected:
  /// Takes the pattern the brush paints with.
  explicit Brush(detail::Pattern pattern);

 private:
  detail::Pattern pattern_;
  std::uint64_t id_;
};

/// Fills with one colour.
class ZF_EXPORT SolidBrush final : public Brush {
 public:
  /// A brush of that colour.
  explicit SolidBrush(host::Color color);
  /// The colour it fills with.
  host::Color Color() const { return color_; }

 private:
  host::Color color_;
};

/// The first colour along the rectangle's top (or left) edge, the second along its bottom
/// (or right) edge, all four channels blended linearly, repeating beyond the rectangle.
class ZF_EXPORT LinearGradientBrush final : public Brush {
 public:
  /// A gradient over rect from color1 to color2 in the direction of mode.
  LinearGradientBrush(RectangleF rect, host::Color color1, host::Color color2, LinearGradientMode mode);

  RectangleF Rectangle() const { return rect_; }     ///< The rectangle the gradient spans.
  host::Color Color1() const { return color1_; }   ///< The colour at the top (or left) edge.
  host::Color Color2() const { return color2_; }   ///< The colour at the bottom (or right) edge.
  LinearGradientMode Mode() const { return mode_; }  ///< The direction of the blend.
  /// True for a rectangle without height (vertical) or width (horizontal).
  bool IsEmpty() const override;

 private:
  RectangleF rect_;
  host::Color color1_, color2_;
  LinearGradientMode mode_;
};

}  // namespace ZembraFunctions::host

#include <ZembraFunctions/pop_macros.h>
