// Frames cleared to their background: every pixel of a whole clear is the colour,
// premultiplied as Cairo keeps it; a frame kept from paint to paint comes back to its
// background wherever its last painting reached (edges, anti-aliasing and the last partial
// tiles included), and all of it when the colour or the size changed since.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "common/damage.h"
#include "common/frame_clear.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host::pixel {
namespace {

// Not a whole number of 64 x 16 tiles either way.
constexpr int kWidth = 200, kHeight = 40;

struct Frame {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
  explicit Frame(int width = kWidth, int height = kHeight)
      : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy) {}
  cairo_surface_t* get() const { return surface.get(); }
  std::uint32_t At(int x, int y) const {
    cairo_surface_flush(get());
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(get()) +
                                                  y * cairo_image_surface_get_stride(get()))[x];
  }
  // The first pixel that is not the word, as "x,y", or nothing.
  std::string FirstNot(std::uint32_t word) const {
    for (int y = 0; y < cairo_image_surface_get_height(get()); ++y)
      for (int x = 0; x < cairo_image_surface_get_width(get()); ++x)
        if (At(x, y) != word) return std::to_string(x) + "," + std::to_string(y);
    return "";
  }
};

// Premultiplied in double precision and rounded to nearest.
std::uint32_t Reference(Color c) {
  const auto channel = [&](int v) { return static_cast<std::uint32_t>(std::lround(v * c.A / 255.0)); };
  return std::uint32_t{c.A} << 24 | channel(c.R) << 16 | channel(c.G) << 8 | channel(c.B);
}

TEST(FrameClearTest, TheWordIsTheColourPremultipliedAndRounded) {
  for (const Color c : {Color::FromArgb(255, 10, 20, 30), Color::FromArgb(128, 200, 100, 0), Color::FromArgb(0, 255, 255, 255),
                        Color::FromArgb(1, 255, 128, 127), Color::FromArgb(254, 1, 2, 255)})
    EXPECT_EQ(PremultipliedWord(c), Reference(c)) << int(c.A) << " " << int(c.R) << " " << int(c.G) << " " << int(c.B);
}

TEST(FrameClearTest, AWholeClearSetsEveryPixel) {
  for (const Color c : {Color::FromArgb(10, 20, 30), Color::FromArgb(128, 200, 100, 0)}) {
    const Frame frame;
    Clear(frame.get(), c);
    EXPECT_EQ(frame.FirstNot(Reference(c)), "") << int(c.A);
  }
}

// What a backend paints into a kept frame: fills and lines through the damage, on every
// edge, anti-aliased where they fall between pixels.
void PaintThrough(const Frame& frame, Damage& damage) {
  const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(frame.get()), cairo_destroy);
  CairoGraphics graphics(cr.get(), kWidth, kHeight);
  DamageGraphics tracked(graphics, damage, 1);
  tracked.SmoothingMode(SmoothingMode::HighQuality);
  const SolidBrush red(Color::FromArgb(200, 0, 0));
  const Pen blue(Color::FromArgb(0, 0, 255));
  tracked.FillRectangle(red, 0, 0, 3, kHeight);                   // the left edge, top to bottom
  tracked.FillRectangle(red, 70.5f, 10.25f, 20, 9.5f);            // across a tile boundary, anti-aliased
  tracked.FillRectangle(red, kWidth - 5, kHeight - 5, 5, 5);      // the last partial tile
  tracked.DrawLine(blue, 100, 0, 199, 39);                        // a diagonal to the far corner
  graphics.Flush();
}

TEST(FrameClearTest, AKeptFrameComesBackToItsBackgroundWhereverItsPaintingReached) {
  const Color back = Color::FromArgb(10, 20, 30);
  const Frame frame;
  Damage damage;
  FrameClearer clearer;
  clearer.Clear(frame.get(), damage, back);
  for (int round = 0; round < 3; ++round) {
    PaintThrough(frame, damage);
    ASSERT_NE(frame.FirstNot(Reference(back)), "") << "nothing was painted";
    clearer.Clear(frame.get(), damage, back);
    EXPECT_EQ(frame.FirstNot(Reference(back)), "") << "round " << round;
  }
}

// Only the tiles the painting touched are cleared: a pixel nothing touched keeps what it has.
TEST(FrameClearTest, AKeptFrameIsClearedOnlyInTheTilesItsPaintingTouched) {
  const Color back = Color::FromArgb(10, 20, 30);
  const Frame frame;
  Damage damage;
  FrameClearer clearer;
  clearer.Clear(frame.get(), damage, back);
  damage.Touch(0, 0, 10, 10);
  cairo_surface_flush(frame.get());
  auto* far = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(frame.get()) +
                                               30 * cairo_image_surface_get_stride(frame.get())) + 150;
  *far = 0xff00ff00u;
  cairo_surface_mark_dirty(frame.get());
  clearer.Clear(frame.get(), damage, back);
  EXPECT_EQ(frame.At(150, 30), 0xff00ff00u) << "a tile nothing touched was cleared";
  EXPECT_EQ(frame.At(5, 5), Reference(back));
}

// The damage says where the frame differs from its background; from another colour, or a
// frame it was not kept for, it says nothing.
TEST(FrameClearTest, AnotherColourOrSizeClearsAllOfTheFrame) {
  const Color back = Color::FromArgb(10, 20, 30), other = Color::FromArgb(250, 240, 0);
  const Frame frame;
  Damage damage;
  FrameClearer clearer;
  clearer.Clear(frame.get(), damage, back);
  clearer.Clear(frame.get(), damage, other);
  EXPECT_EQ(frame.FirstNot(Reference(other)), "") << "a new colour";

  const Frame larger(kWidth + 64, kHeight + 16);
  Clear(larger.get(), back);
  clearer.Clear(larger.get(), damage, other);  // damage of the smaller frame
  EXPECT_EQ(larger.FirstNot(Reference(other)), "") << "a new size";
}

}  // namespace
}  // namespace ZembraFunctions::host::pixel
