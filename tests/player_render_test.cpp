// Headless renders of generated files: how many frames, in which form, and the player's
// main job without a display.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "gtk_subprocess.h"
#include "player_files.h"
#include "player_run.h"

namespace zembra_player {
namespace {

using ZembraFunctions::testing::Finished;
using testing::FilesIn;
using testing::RunPlayer;
using testing::TempDir;
using testing::WriteTone;

// Numbering starts at 1. Comparing whole sets makes a surplus file fail a test just as a missing
// one does.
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
  // Must stay declared before tone_, whose initialiser writes into this directory; members are
  // initialised in declaration order.
  TempDir dir_;
  // 1.05 s: the last frame at 10 fps (1.1 s) reaches past the end.
  std::string tone_ = WriteTone(dir_ / "tone.wav", 1.05);
};

TEST_F(PlayerRenderTest, RendersAFramePerTickUpToTheEnd) {
  const struct {
    std::vector<std::string> options;
    // A partly covered last tick still gets a frame: 1.05 s is 10.5 ticks at 10 fps, giving 11,
    // and 4.2 ticks at 4 fps, giving 5. At 20 fps it is 21 ticks exactly. The --frames option cuts
    // the run short, and scope mode leaves the count alone.
    int frames;
  } cases[] = {{{}, 11}, {{"--fps", "4"}, 5}, {{"--fps", "20"}, 21}, {{"--frames", "3"}, 3}, {{"--mode", "scope"}, 11}};
  int i = 0;
  for (const auto& c : cases) {
    // Each case renders into its own directory, so frames of an earlier case cannot be counted for
    // a later one.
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
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 96);
  EXPECT_EQ(cairo_image_surface_get_height(png), 40);
  // Pixel 95 is the last of the first row at a width of 96, so the row stride does not matter. The
  // pointer belongs to the surface and must be read before the surface is destroyed.
  const auto* top_right = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(png)) + 95;
  // The mask drops the top byte, leaving only the colour to compare, in cairo's native-endian
  // order of red, green, blue.
  EXPECT_EQ(*top_right & 0xffffff, 0x102030u);
  cairo_surface_destroy(png);
}

TEST_F(PlayerRenderTest, RawFramesAreRgbaOnStdout) {
  const Finished run = RunPlayer({"--render", "-", "--size", "64x32", "--bg", "#102030", "--fg", "#ffffff", tone_});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 11 frames of 64 by 32 pixels at 4 bytes each make 90112 bytes. The exact size also shows that
  // no header, padding or message is mixed into the stream.
  ASSERT_EQ(run.out.size(), 11u * 64 * 32 * 4);
  const auto* first = reinterpret_cast<const unsigned char*>(run.out.data());
  EXPECT_EQ(std::vector<int>(first, first + 4), (std::vector<int>{0x10, 0x20, 0x30, 0xff})) << "top left of frame 1";
  // The tone's bars reach the bottom row in white fading towards the background.
  const unsigned char* bottom = first + (31 * 64) * 4;
  EXPECT_TRUE(std::any_of(bottom, bottom + 64 * 4, [](unsigned char v) { return v > 0x30; }));
}

TEST_F(PlayerRenderTest, WithoutADisplayTheMainJobRendersAFewFramesAndPrintsWhere) {
  // Covers both ways of having no display: none named, and one named that cannot be opened.
  for (const char* display : {"", ":65001"}) {
    // Pointing TMPDIR at the test's directory puts the frames where the fixture removes them and
    // where the path check below expects them.
    const Finished run = RunPlayer({}, {std::string("DISPLAY=") + display, "WAYLAND_DISPLAY=", "TMPDIR=" + (dir_ / "")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    const std::string where = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(run.out, where + "\n") << "stdout is the path alone";
    EXPECT_EQ(where.rfind(dir_ / "zembra-frames-", 0), 0u) << where;
    // With no file named the player stops at 10 frames, unlike the renders of the tone above.
    EXPECT_EQ(FilesIn(where), FrameNames(10));
    // An empty display name begins with the terminating null, so *display is false for it and the
    // other message is expected.
    EXPECT_NE(run.err.find(*display ? "cannot open display ':65001'" : "no display"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace zembra_player
