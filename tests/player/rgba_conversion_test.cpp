// The raw frames' pixel conversion: byte order, unpremultiplying, and every vector path
// giving the plain path's bytes, whatever mix of opaque and other pixels, length and offset.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <ZembraFunctions/host/image.h>
#include "output/rgba_conversion.h"

namespace ZembraFunctions::player {
namespace {

// Gives the word's bytes in memory order, so the expectations check what a reader taking the
// output byte by byte would see, not the integer's value. On a little-endian machine 0xff332211
// gives 11 22 33 ff.
std::array<std::uint8_t, 4> Bytes(std::uint32_t word) {
  std::array<std::uint8_t, 4> bytes;
  std::memcpy(bytes.data(), &word, 4);
  return bytes;
}

// The output is filled with a marker before the call, so a pixel the conversion fails to write
// shows up as a mismatch instead of passing as zero.
std::vector<std::uint32_t> Convert(RgbaConversion convert, const std::vector<std::uint32_t>& in) {
  std::vector<std::uint32_t> out(in.size(), 0xdeadbeefu);
  convert(in.data(), out.data(), in.size());
  return out;
}

// Every alpha with every channel value in each channel (values above alpha included,
// though premultiplied pixels never hold them).
std::vector<std::uint32_t> EveryAlphaAndChannel() {
  std::vector<std::uint32_t> pixels;
  // Alpha is the outer loop, so alpha a with red c sits at index a * 256 + c, which lets a test
  // start at a chosen alpha. Since 7 is odd, c * 7 + 3 modulo 256 takes every value once, and blue
  // runs downwards: c = 10 gives red 10, green 73 and blue 245.
  for (std::uint32_t a = 0; a < 256; ++a)
    for (std::uint32_t c = 0; c < 256; ++c) pixels.push_back(a << 24 | c << 16 | ((c * 7 + 3) & 0xff) << 8 | (255 - c));
  return pixels;
}

TEST(RgbaConversionTest, OpaquePixelsComeOutAsRedGreenBlueAlphaBytes) {
  const auto out = Convert(RgbaConversionFor(RgbaIsa::Plain), {0xff112233u, 0xff000000u, 0xffffffffu});
  EXPECT_EQ(Bytes(out[0]), (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0xff}));
  EXPECT_EQ(Bytes(out[1]), (std::array<std::uint8_t, 4>{0, 0, 0, 0xff}));
  EXPECT_EQ(Bytes(out[2]), (std::array<std::uint8_t, 4>{0xff, 0xff, 0xff, 0xff}));
}

// This test measures the plain path against exact arithmetic, which is what entitles the
// parameterized tests below to use it as their reference.
TEST(RgbaConversionTest, UnpremultipliesToTheNearestValueAndZeroesTransparentPixels) {
  const RgbaConversion plain = RgbaConversionFor(RgbaIsa::Plain);
  const std::vector<std::uint32_t> in = EveryAlphaAndChannel();
  const auto out = Convert(plain, in);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::uint32_t a = in[i] >> 24;
    const auto got = Bytes(out[i]);
    // At alpha 0 there is nothing to divide by, so the whole word must be zero even where the
    // colour channels were not.
    if (a == 0) {
      EXPECT_EQ(out[i], 0u) << std::hex << in[i];
      continue;
    }
    ASSERT_EQ(got[3], a);
    const std::uint32_t channels[3] = {(in[i] >> 16) & 0xff, (in[i] >> 8) & 0xff, in[i] & 0xff};
    for (int k = 0; k < 3; ++k) {
      // With alpha 200 and channel 100 the exact value is 127.5, and the tolerance of 0.5 accepts
      // either neighbour, so ties may round both ways.
      const double exact = 255.0 * channels[k] / a;
      // A channel above its alpha must saturate, not wrap: alpha 100 with channel 200 works out at
      // 510 and has to come out as 255.
      if (exact > 255.0) {
        EXPECT_EQ(got[k], 255) << "channel " << k << " of " << std::hex << in[i];
      } else {
        EXPECT_LE(std::abs(got[k] - exact), 0.5) << "channel " << k << " of " << std::hex << in[i];
      }
    }
  }
}

TEST(RgbaConversionTest, AgreesWithTheImagesOwnReadingOfItsPixels) {
  ZembraFunctions::host::Image image(64, 4);
  image.Clear(ZembraFunctions::host::Color::FromArgb(0, 0, 0, 0));
  std::uint32_t* row = image.Row(1);
  for (int x = 0; x < 64; ++x) {
    // Alpha climbs from 3 to 255 in steps of 4, so only the last pixel is opaque. No channel
    // exceeds its alpha, which keeps the pixels validly premultiplied, and blue equals alpha, so
    // it should come back as full intensity.
    const std::uint32_t a = 4 * x + 3;
    const std::uint32_t r = a * 3 / 4, g = a / 3, b = a;
    row[x] = a << 24 | r << 16 | g << 8 | b;
  }
  // One opaque pixel in an otherwise cleared row; rows 0 and 3 stay as Clear left them.
  image.Row(2)[5] = 0xff804020u;
  std::vector<std::uint32_t> out(64);
  for (int y = 0; y < 4; ++y) {
    // Each row is fetched through Row, so the test does not rely on rows lying next to each other
    // in memory.
    ConvertToRgba(image.Row(y), out.data(), out.size());
    for (int x = 0; x < 64; ++x) {
      const ZembraFunctions::host::Color c = image.Pixel(x, y);
      EXPECT_EQ(Bytes(out[x]), (std::array<std::uint8_t, 4>{c.R, c.G, c.B, c.A})) << "at " << x << ", " << y;
    }
  }
}

class RgbaIsaTest : public testing::TestWithParam<RgbaIsa> {
 protected:
  void SetUp() override {
    // The lookup gives null for an instruction set that cannot run here. Skipping in SetUp keeps
    // the test body from running, so convert_ is not called through a null pointer.
    convert_ = RgbaConversionFor(GetParam());
    if (!convert_) GTEST_SKIP() << "this processor cannot run it";
  }
  RgbaConversion convert_ = nullptr;
  const RgbaConversion plain_ = RgbaConversionFor(RgbaIsa::Plain);
};

TEST_P(RgbaIsaTest, GivesThePlainBytesForEveryAlphaAndChannel) {
  const std::vector<std::uint32_t> in = EveryAlphaAndChannel();
  EXPECT_EQ(Convert(convert_, in), Convert(plain_, in));
}

TEST_P(RgbaIsaTest, GivesThePlainBytesWhenOnePixelInARunIsNotOpaque) {
  // The vector paths test a whole block for opacity at once; one odd pixel anywhere in it,
  // or in the tail after the last block, must still be unpremultiplied.
  for (std::uint32_t odd : {0x80402010u, 0x00000000u, 0x00ffffffu, 0xfe123456u, 0x01010101u})
    for (std::size_t length : {1u, 3u, 4u, 7u, 8u, 15u, 16u, 31u, 32u, 33u, 63u, 64u, 100u})
      for (std::size_t at = 0; at < length; ++at) {
        // The lengths sit on and around multiples of 4, 8, 16 and 32, to reach whole blocks as
        // well as tails. The largest filler is 99 * 0x010307 = 0x642ba5, which stays below the
        // alpha byte, so every pixel but the odd one is opaque.
        std::vector<std::uint32_t> in(length);
        for (std::size_t i = 0; i < length; ++i) in[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010307u);
        in[at] = odd;
        ASSERT_EQ(Convert(convert_, in), Convert(plain_, in)) << std::hex << odd << std::dec << " at " << at << " of " << length;
      }
}

TEST_P(RgbaIsaTest, WritesExactlyCountPixelsFromAnyStart) {
  const std::vector<std::uint32_t> in = EveryAlphaAndChannel();
  for (std::size_t start = 0; start < 9; ++start)
    for (std::size_t count : {0u, 1u, 5u, 9u, 17u, 40u, 1001u}) {
      // One marker word lies on each side of the output, so a write before or past the count
      // differs from the plain result. With a count of 0 both buffers must agree untouched.
      std::vector<std::uint32_t> out(count + 2, 0xdeadbeefu), expected(count + 2, 0xdeadbeefu);
      // Index 200 * 256 is where alpha 200 begins, so no pixel here is opaque. The furthest read,
      // 8 + 1001 pixels on, is still within alpha 203 and far from the end of the input.
      convert_(in.data() + 200 * 256 + start, out.data() + 1, count);
      plain_(in.data() + 200 * 256 + start, expected.data() + 1, count);
      ASSERT_EQ(out, expected) << "from " << start << ", " << count << " pixels";
    }
}

TEST_P(RgbaIsaTest, ConvertsInPlace) {
  std::vector<std::uint32_t> pixels = EveryAlphaAndChannel();
  const auto expected = Convert(plain_, pixels);
  // Source and destination are the same buffer, so a path must load a block before storing over
  // it. The expected result is computed first because this call destroys the input.
  convert_(pixels.data(), pixels.data(), pixels.size());
  EXPECT_EQ(pixels, expected);
}

// The suite prefix is empty and the lambda supplies the suffix, so a failing case is reported by
// its instruction set instead of by an index.
INSTANTIATE_TEST_SUITE_P(, RgbaIsaTest, testing::Values(RgbaIsa::Plain, RgbaIsa::Ssse3, RgbaIsa::Avx2),
                         [](const testing::TestParamInfo<RgbaIsa>& info) -> std::string {
                           switch (info.param) {
                             case RgbaIsa::Plain:
                               return "Plain";
                             case RgbaIsa::Ssse3:
                               return "Ssse3";
                             case RgbaIsa::Avx2:
                               return "Avx2";
                           }
                           // Reached only by a value outside the three cases, and keeps the lambda
                           // returning a string on every path.
                           return "Unknown";
                         });

TEST(RgbaConversionTest, TheChosenPathRunsHere) {
  EXPECT_NE(RgbaConversionFor(BestRgbaIsa()), nullptr);
#if defined(__x86_64__)
  // The exact choice is checked only on x86-64 with AVX2 present. Elsewhere the test asks just
  // that the chosen path exists.
  if (__builtin_cpu_supports("avx2")) {
    EXPECT_EQ(BestRgbaIsa(), RgbaIsa::Avx2);
  }
#endif
}

}  // namespace
}  // namespace ZembraFunctions::player
