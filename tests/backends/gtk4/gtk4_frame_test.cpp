// The GTK 4 backend's frames: a frame that anything still holds (the view, a texture, a
// recorded drawing) is never handed out for painting, held pixels outlive the pool, and
// textures and recordings show the frame's own pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gtk4/detail/frame.h"

namespace ZembraFunctions::host::gtk4::detail {
namespace {

void Fill(Frame& frame, std::uint32_t word) {
  cairo_surface_flush(frame.Surface());
  for (int y = 0; y < frame.Height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(frame.Data() + static_cast<std::ptrdiff_t>(y) * frame.Stride());
    std::fill_n(row, frame.Width(), word);
  }
  cairo_surface_mark_dirty(frame.Surface());
}

TEST(Gtk4FramePoolTest, AFrameAnythingHoldsIsNotHandedOutAgain) {
  FramePool pool;
  std::shared_ptr<Frame> shown = pool.Take(30, 20);
  Frame* const first = shown.get();
  EXPECT_NE(pool.Take(30, 20).get(), first) << "a frame the caller holds was handed out";
  GdkTexture* texture = FramePool::Lend(shown);
  shown.reset();
  EXPECT_NE(pool.Take(30, 20).get(), first) << "a frame a texture shows was handed out";
  g_object_unref(texture);
  EXPECT_EQ(pool.Take(30, 20).get(), first) << "a returned frame was not reused";

  // The same for a recording surface that has drawn from it.
  shown = pool.Take(30, 20);
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_surface_t* pixels = cairo_image_surface_create_for_data(shown->Data(), CAIRO_FORMAT_ARGB32, 30, 20, shown->Stride());
  FramePool::Lend(shown, recording, pixels);
  cairo_surface_destroy(pixels);
  Frame* const recorded = shown.get();
  shown.reset();
  EXPECT_NE(pool.Take(30, 20).get(), recorded) << "a frame a recording uses was handed out";
  cairo_surface_destroy(recording);
  EXPECT_EQ(pool.Take(30, 20).get(), recorded);
}

TEST(Gtk4FramePoolTest, TexturesAndRecordingsShowTheFramesOwnPixels) {
  FramePool pool;
  std::shared_ptr<Frame> frame = pool.Take(4, 3);
  Fill(*frame, 0xff0a141e);
  GdkTexture* texture = FramePool::Lend(frame);
  ASSERT_EQ(gdk_texture_get_width(texture), 4);
  ASSERT_EQ(gdk_texture_get_height(texture), 3);
  std::vector<std::uint32_t> pixels(4 * 3);
  gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), 16);
  EXPECT_EQ(pixels[5], 0xff0a141eu);
  g_object_unref(texture);

  // Replayed after the frame is lent, a recording shows the pixels as they were then.
  cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = cairo_create(recording);
  cairo_surface_t* over = cairo_image_surface_create_for_data(frame->Data(), CAIRO_FORMAT_ARGB32, 4, 3, frame->Stride());
  cairo_set_source_surface(cr, over, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  FramePool::Lend(frame, recording, over);
  cairo_surface_destroy(over);
  frame.reset();
  pool.Clear();
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 3);
  cr = cairo_create(target);
  cairo_set_source_surface(cr, recording, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(target))[5], 0xff0a141eu);
  cairo_surface_destroy(target);
  cairo_surface_destroy(recording);
}

TEST(Gtk4FramePoolTest, HeldPixelsOutliveThePoolAndAnotherSize) {
  GdkTexture* texture = nullptr;
  std::weak_ptr<Frame> watched;
  {
    FramePool pool;
    std::shared_ptr<Frame> frame = pool.Take(8, 8);
    Fill(*frame, 0xffffffff);
    texture = FramePool::Lend(frame);
    watched = frame;
    frame.reset();
    // A new size gives up frames of the old one; the one on show stays with GTK.
    EXPECT_EQ(pool.Take(16, 8)->Width(), 16);
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_FALSE(watched.expired()) << "the pool took the pixels GTK shows";
  std::vector<guchar> pixels(8 * 8 * 4);
  gdk_texture_download(texture, pixels.data(), 32);
  EXPECT_EQ(pixels[0], 255);
  g_object_unref(texture);
  EXPECT_TRUE(watched.expired()) << "the pixels outlived the texture";
}

// What a pool asks of a sharer, and frames that fit what it asks for.
struct CountingSharer : PixelSharer {
  int asked = 0;
  SharedMemory Share(int, int) override {
    ++asked;
    return {};
  }
};

TEST(Gtk4FramePoolTest, FramesForASharerAreAskedOfIt) {
  FramePool pool;
  CountingSharer sharer;
  std::shared_ptr<Frame> frame = pool.Take(8, 8, &sharer);
  EXPECT_EQ(sharer.asked, 1);
  EXPECT_EQ(frame->Shared(), nullptr) << "refused, the frame is on the heap";
  EXPECT_EQ(frame->Width(), 8);
}

}  // namespace
}  // namespace ZembraFunctions::host::gtk4::detail
