// The GTK 4 backend's frames: a frame shown by a texture is never handed out for painting,
// its pixels outlive the pool while GTK holds the texture, and no pixels are copied.
#include <gtest/gtest.h>

#include "host/gtk4/detail/frame_pool.h"

namespace ZembraFunctions::host::gtk4::detail {
namespace {

TEST(Gtk4FramePoolTest, AFrameOnShowIsNotPaintedAgainUntilGtkDropsIt) {
  FramePool pool;
  std::shared_ptr<Frame> first = pool.Take(30, 20);
  Frame* const shown = first.get();
  GdkTexture* texture = FramePool::Lend(first);
  first.reset();
  std::shared_ptr<Frame> second = pool.Take(30, 20);
  EXPECT_NE(second.get(), shown) << "the frame on show was handed out";
  GdkTexture* second_texture = FramePool::Lend(second);
  second.reset();
  // A third while both show, then the first again once its texture is gone.
  EXPECT_NE(pool.Take(30, 20).get(), shown);
  g_object_unref(texture);
  EXPECT_EQ(pool.Take(30, 20).get(), shown) << "a returned frame was not reused";
  g_object_unref(second_texture);
}

TEST(Gtk4FramePoolTest, TexturesShowTheFramesOwnPixels) {
  FramePool pool;
  std::shared_ptr<Frame> frame = pool.Take(4, 3);
  frame->image.Clear(Color::FromArgb(255, 10, 20, 30));
  GdkTexture* texture = FramePool::Lend(frame);
  ASSERT_EQ(gdk_texture_get_width(texture), 4);
  ASSERT_EQ(gdk_texture_get_height(texture), 3);
  std::vector<guchar> pixels(4 * 3 * 4);
  gdk_texture_download(texture, pixels.data(), 16);
  // Downloads are Cairo's ARGB32 words too.
  EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(pixels.data())[5], 0xff0a141eu);
  g_object_unref(texture);
}

TEST(Gtk4FramePoolTest, PixelsOnShowOutliveThePoolAndAnotherSize) {
  GdkTexture* texture = nullptr;
  std::weak_ptr<Frame> watched;
  {
    FramePool pool;
    std::shared_ptr<Frame> frame = pool.Take(8, 8);
    frame->image.Clear(Color::White);
    texture = FramePool::Lend(frame);
    watched = frame;
    frame.reset();
    // A new size gives up frames of the old one; the one on show stays with GTK.
    EXPECT_EQ(pool.Take(16, 8)->image.Width(), 16);
    EXPECT_FALSE(watched.expired());
  }
  EXPECT_FALSE(watched.expired()) << "the pool took the pixels GTK shows";
  std::vector<guchar> pixels(8 * 8 * 4);
  gdk_texture_download(texture, pixels.data(), 32);
  EXPECT_EQ(pixels[0], 255);
  g_object_unref(texture);
  EXPECT_TRUE(watched.expired()) << "the pixels outlived the texture";
}

}  // namespace
}  // namespace ZembraFunctions::host::gtk4::detail
