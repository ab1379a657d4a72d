// Compositing straight onto premultiplied ARGB32 pixels, for whole-pixel spans and
// rectangles, whose coverage is known without a rasteriser. The arithmetic is pixman's, so
// the pixels come out as Cairo's image backend would paint them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mask.h"

namespace ZembraFunctions::host::pixel {

// Each 8-bit channel of x times a / 255, rounded to nearest.
constexpr std::uint32_t Scale(std::uint32_t x, std::uint32_t a) {
  std::uint32_t rb = (x & 0xff00ffu) * a + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xff00ffu)) >> 8) & 0xff00ffu;
  std::uint32_t ag = ((x >> 8) & 0xff00ffu) * a + 0x800080u;
  ag = (ag + ((ag >> 8) & 0xff00ffu)) & 0xff00ff00u;
  return rb | ag;
}

// Premultiplied src over dst.
constexpr std::uint32_t Over(std::uint32_t src, std::uint32_t dst) { return src + Scale(dst, 255 - (src >> 24)); }

// The premultiplied pixel Cairo paints for a solid colour of these 8-bit channels.
std::uint32_t Premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// The premultiplied pixel an image is cleared to for a colour of these 8-bit channels.
constexpr std::uint32_t ClearWord(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  auto premultiply = [a](std::uint32_t v) { return (v * a + 127) / 255; };
  return std::uint32_t{a} << 24 | premultiply(r) << 16 | premultiply(g) << 8 | premultiply(b);
}

// src over count pixels from dst on.
void OverSpan(std::uint32_t* dst, int count, std::uint32_t src);
// count pixels from dst on set to word.
void FillSpan(std::uint32_t* dst, int count, std::uint32_t word);

// What a brush paints on each pixel row: one colour, or one period of a vertical pattern
// whose first row lies on row `origin`.
struct RowColours {
  std::uint32_t solid = 0;
  std::span<const std::uint32_t> rows;
  int origin = 0;

  std::uint32_t At(int y) const { return rows.empty() ? solid : rows[RowOf(y)]; }

  // Which of `rows` lies on row y; rows must not be empty.
  std::size_t RowOf(int y) const {
    const auto period = static_cast<std::int64_t>(rows.size());
    // Mostly the pattern spans the area, so the row lies in its first period.
    if (const std::int64_t d = std::int64_t{y} - origin; d >= 0 && d < period) return static_cast<std::size_t>(d);
    const std::int64_t i = (std::int64_t{y} - origin) % period;
    return static_cast<std::size_t>(i < 0 ? i + period : i);
  }
};

// The pixels drawn on and the rectangle [x0, x1) × [y0, y1) drawing may touch; with a mask,
// only the pixels of the rectangle that the mask holds.
struct Target {
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;  // in pixels
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const Mask* mask = nullptr;

  std::uint32_t* Row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// Composites the whole-pixel rectangle [x0, x1) × [y0, y1), which lies inside the target's clip.
void FillRect(const Target& target, int x0, int y0, int x1, int y1, const RowColours& colours);

// Sets the target's pixels, or with a mask those it holds, to word.
void Clear(const Target& target, std::uint32_t word);

}  // namespace ZembraFunctions::host::pixel
