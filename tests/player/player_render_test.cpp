// Headless renders of generated files: how many frames, in which form, and the player's
// main job without a display.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "backends/support/subprocess.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using testing::FilesIn;
using testing::RunPlayer;
using testing::TempDir;
using testing::WriteTone;

// Builds the full set of file names a run of count frames must leave, numbered from 1 and padded
// to six digits: count 3 gives frame-000001.png to frame-000003.png. Compared as a whole with
// FilesIn, so a missing frame and a stray extra file both fail; a count of 0 gives the empty set.
std::set<std::string> FrameNames(int count) {
  std::set<std::string> names;
  for (int n = 1; n <= count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", n);
    names.insert(name);
  }
  return names;
}

class PlayerRenderTest : public ::testing::Test {
 protected:
  // Must stay declared before tone_, whose initializer writes into this directory: members are set
  // up in declaration order.
  TempDir dir_;
  // 1.05 s: the last frame at 10 fps (1.1 s) reaches past the end.
  std::string tone_ = WriteTone(dir_ / "tone.wav", 1.05);
};

TEST_F(PlayerRenderTest, RendersAFramePerTickUpToTheEnd) {
  const struct {
    std::vector<std::string> options;
    // Duration times rate, rounded up: 1.05 s is 10.5 ticks at 10 fps, so 11 frames; 4.2 at 4 fps,
    // so 5; exactly 21 at 20 fps. --frames ends the run earlier.
    int frames;
  } cases[] = {{{}, 11}, {{"--fps", "4"}, 5}, {{"--fps", "20"}, 21}, {{"--frames", "3"}, 3}, {{"--mode", "scope"}, 11}};
  int i = 0;
  for (const auto& c : cases) {
    // A new directory for each case, since frames left by a longer run would show up in the next
    // comparison.
    const std::string out = dir_ / ("frames" + std::to_string(i++));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--render", out, tone_});
    const Finished run = RunPlayer(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FilesIn(out), FrameNames(c.frames)) << out;
  }
}

TEST_F(PlayerRenderTest, FramesHaveTheSizeAndColoursAskedFor) {
  const std::string out = dir_ / "frames";
  ASSERT_EQ(RunPlayer({"--render", out, "--frames", "2", "--size", "96x40", "--bg", "#102030", tone_}).exit_code, 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png((out + "/frame-000002.png").c_str());
  // Cairo reports a failed load through the surface's status, not a null pointer, so this has to
  // pass before the pixels are touched.
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 96);
  EXPECT_EQ(cairo_image_surface_get_height(png), 40);
  // Pixel 95 is the last of the 96 in row 0, so the stride plays no part. The mask below drops the
  // top byte and leaves red, green and blue.
  const auto* top_right = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png)) + 95;
  EXPECT_EQ(*top_right & 0xffffff, 0x102030u);
  cairo_surface_destroy(png);
}

TEST_F(PlayerRenderTest, RawFramesAreRgbaOnStdout) {
  const Finished run = RunPlayer({"--render", "-", "--size", "64x32", "--bg", "#102030", "--fg", "#ffffff", tone_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 11 frames of 64 by 32 pixels at 4 bytes each are 90112 bytes; the exact size also shows that
  // nothing else went to stdout.
  ASSERT_EQ(run.out.size(), 11u * 64 * 32 * 4);
  const auto* first = reinterpret_cast<const unsigned char*>(run.out.data());
  EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{0x10, 0x20, 0x30, 0xff})) << "top left of frame 1";
  // The tone's bars reach the bottom row in white fading towards the background.
  const unsigned char* bottom = first + (31 * 64) * 4;
  EXPECT_TRUE(std::any_of(bottom, bottom + 64 * 4, [](unsigned char v) { return v > 0x30; }));
}

// Raw frames over an opaque background are drawn straight into RGBA order; PNG frames are
// drawn in Cairo's own. Both must show the same pixels, whatever the view and colours.
TEST_F(PlayerRenderTest, RawFramesShowThePixelsOfThePngFrames) {
  const std::vector<std::string> cases[] = {
      {"--mode", "spectrum", "--scale", "log"},
      {"--mode", "spectrum", "--scale", "linear", "--bands", "512", "--theme", "plain"},
      {"--mode", "spectrum", "--fg", "#ff800080", "--bg", "#2040c0"},
      {"--mode", "scope", "--fg", "#30ff9060", "--bg", "#c02010"},
      {"--mode", "scope", "--theme", "plain"},
      // A translucent background takes the other way: the conversion of Cairo's pixels.
      {"--mode", "spectrum", "--fg", "#ff800080", "--bg", "#2040c080"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    std::vector<std::string> common = c;
    common.insert(common.end(), {"--size", "80x30", "--frames", "4", tone_});
    // The output directory sits at index 1 of png_args, where it is read back below to find the
    // frame.
    std::vector<std::string> raw_args{"--render", "-"}, png_args{"--render", dir_ / ("png" + std::to_string(i++))};
    raw_args.insert(raw_args.end(), common.begin(), common.end());
    png_args.insert(png_args.end(), common.begin(), common.end());
    const Finished raw = RunPlayer(raw_args), png = RunPlayer(png_args);
    ASSERT_EQ(raw.exit_code, 0) << raw.err;
    ASSERT_EQ(png.exit_code, 0) << png.err;
    ASSERT_EQ(raw.out.size(), 4u * 80 * 30 * 4);
    // Raw frames follow each other without headers, so the fourth starts after three of 9600
    // bytes, at 28800.
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.out.data()) + 3 * 80 * 30 * 4;
    cairo_surface_t* image = cairo_image_surface_create_from_png((png_args[1] + "/frame-000004.png").c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Cairo may pad its rows, so its image is stepped by stride, while raw rows are packed at 320
    // bytes.
    const int stride = cairo_image_surface_get_stride(image);
    int differ = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 80; ++x) {
        const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
        // Alpha undoes the premultiplying below, with half of it added to round to nearest: at
        // alpha 128 a stored 64 becomes (16320 + 64) / 128 = 128. Alpha 0 gives 0 instead of
        // dividing by zero.
        const unsigned a = p >> 24;
        // Cairo hands PNG pixels back premultiplied; raw frames are not.
        auto straight = [a](unsigned v) { return a ? (v * 255 + a / 2) / a : 0u; };
        const unsigned char* q = bytes + 4 * (y * 80 + x);
        // Opaque pixels must match exactly; the PNG's round trip may move others by one.
        const int slack = a == 255 ? 0 : 1;
        // The cast keeps the subtraction signed; in unsigned arithmetic a got below want would
        // wrap round.
        auto near = [slack](unsigned char got, unsigned want) { return std::abs(got - static_cast<int>(want)) <= slack; };
        // Alpha must match exactly even where colours have slack. At alpha 0 the colours are not
        // compared, as nothing of them shows.
        const bool same = q[3] == a && (a == 0 || (near(q[0], straight(p >> 16 & 0xff)) &&
                                                    near(q[1], straight(p >> 8 & 0xff)) && near(q[2], straight(p & 0xff))));
        // Details are printed for the first three differing pixels only; differ still counts the
        // rest for the check after the loops.
        if (!same && differ++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " alpha " << a;
      }
    EXPECT_EQ(differ, 0);
    cairo_surface_destroy(image);
  }
}

TEST_F(PlayerRenderTest, WithoutADisplayTheMainJobRendersAFewFramesAndPrintsWhere) {
  for (const char* display : {"", ":65001"}) {
    // No arguments are passed, so the fixture's tone is not used. TMPDIR brings the frames into
    // the test's own directory.
    const Finished run = RunPlayer({}, {std::string("DISPLAY=") + display, "WAYLAND_DISPLAY=", "TMPDIR=" + (dir_ / "")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    // With no newline in the output this takes all of it, and the comparison below then fails for
    // the missing line end.
    const std::string where = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(run.out, where + "\n") << "stdout is the path alone";
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    EXPECT_EQ(where.rfind(dir_ / "zembra-frames-", 0), 0u) << where;
    EXPECT_EQ(FilesIn(where), FrameNames(10));
    // The run succeeds, yet stderr must still say why no window opened, in different words for an
    // unset display and an unreachable one.
    EXPECT_NE(run.err.find(*display ? "cannot open display ':65001'" : "no display"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
