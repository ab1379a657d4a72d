// --render DIR in each state a folder may be found in: the exit code, and the folder's
// content afterwards compared entry by entry with what was there before. A full disk and
// stop signals mid-frame leave whole frames only.
#include <cairo.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "backends/support/subprocess.h"
#include "output/output_directory.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using testing::Entry;
using testing::PlayerProcess;
using testing::RunPlayer;
using testing::Snapshot;
using testing::TempDir;
using testing::WriteBytes;
using testing::WriteTone;

namespace fs = std::filesystem;

std::string FrameName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", n);
  return name;
}

// Whether path is a PNG Cairo reads whole, of the size given.
bool IsWholePng(const std::string& path, int width, int height) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  const bool whole = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(png) == width &&
                     cairo_image_surface_get_height(png) == height;
  cairo_surface_destroy(png);
  return whole;
}

// The frames in a folder after a render that stopped: frame 1 to k, each whole, besides
// the entries listed in kept, and nothing else (no hidden, half-written file). Returns k.
int CheckWholeFramesOnly(const std::string& out, const std::map<std::string, Entry>& kept, int width, int height) {
  const auto after = Snapshot(out);
  int frames = 0;
  for (const auto& [name, entry] : after) {
    if (kept.count(name)) {
      EXPECT_EQ(entry, kept.at(name)) << name << " changed";
      continue;
    }
    ++frames;
    EXPECT_EQ(entry.kind, 'f') << name;
    EXPECT_TRUE(IsWholePng(out + "/" + name, width, height)) << name << " is not a whole frame";
  }
  for (int n = 1; n <= frames; ++n) EXPECT_TRUE(after.count(FrameName(n))) << "frames are not 1 to " << frames;
  return frames;
}

class PlayerOutputTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string tone_ = WriteTone(dir_ / "tone.wav", 1.05);  // 11 frames
};

TEST_F(PlayerOutputTest, TouchesNothingItDidNotWrite) {
  const std::string victim = WriteBytes(dir_ / "victim.txt", "someone else's file\n");
  auto old_frames = [](int count) {
    return [count](const std::string& out) {
      fs::create_directory(out);
      for (int n = 1; n <= count; ++n) WriteBytes(out + "/" + FrameName(n), "old frame " + std::to_string(n));
      WriteBytes(out + "/notes.txt", "mine\n");
    };
  };
  auto planted = [&](const std::function<void(const std::string& path)>& plant, const std::string& name) {
    return [=](const std::string& out) {
      fs::create_directory(out);
      WriteBytes(out + "/" + FrameName(1), "old frame 1");
      plant(out + "/" + name);
    };
  };
  auto symlink_to = [](const std::string& target) { return [=](const std::string& path) { fs::create_symlink(target, path); }; };
  auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
  auto directory = [](const std::string& path) { fs::create_directory(path); };
  struct Case {
    const char* name;
    std::function<void(const std::string& out)> setup;  // out does not exist before
    std::vector<std::string> options;
    int exit_code;
    bool renders;                  // frames 1 to 11 are new
    std::set<std::string> removed;  // entries there before that must be gone
    std::string message;           // part of the one line on stderr; {} stands for the folder
  };
  // Names like a frame's that the player never writes (other digit counts, frame 0, hidden
  // names other than its own part names), as files and as what a frame's name may not be.
  const std::vector<std::string> strangers = {"frame-2023.png",         "frame-1.png",
                                              "frame-0000001.png",      "frame-000000.png",
                                              ".frame-000001.png.part-mine", ".frame-000001.png.part-1-",
                                              ".frame-1.png.part-1-0",  ".frame-000001.png.part-01-0"};
  auto strangers_as = [&](const std::function<void(const std::string& path)>& plant, int frames) {
    return [=](const std::string& out) {
      old_frames(frames)(out);
      for (const std::string& name : strangers) plant(out + "/" + name);
    };
  };
  auto file = [](const std::string& path) { WriteBytes(path, "not the player's"); };
  std::set<std::string> twenty;
  for (int n = 1; n <= 20; ++n) twenty.insert(FrameName(n));
  const std::string part = ".frame-000004.png.part-1-0";
  const Case cases[] = {
      {"missing", [](const std::string&) {}, {}, 0, true, {}, ""},
      {"empty", [](const std::string& out) { fs::create_directory(out); }, {}, 0, true, {}, ""},
      {"other files",
       [](const std::string& out) {
         fs::create_directories(out + "/frames");
         for (const char* name : {"notes.txt", "frame-1.jpg", "frame-abc.png", "frame-000001.png~"}) WriteBytes(out + "/" + name, name);
       },
       {}, 0, true, {}, ""},
      {"holds frames", old_frames(20), {}, 1, false, {}, "{}: already holds 20 frames"},
      {"holds frames, --replace", old_frames(20), {"--replace"}, 0, true, twenty, ""},
      {"a half-written frame of a killed render",
       [&](const std::string& out) {
         fs::create_directory(out);
         WriteBytes(out + "/" + part, "half");
       },
       {}, 0, true, {}, ""},
      {"a half-written frame, --replace",
       [&](const std::string& out) {
         old_frames(2)(out);
         WriteBytes(out + "/" + part, "half");
       },
       {"--replace"}, 0, true, {FrameName(1), FrameName(2), part}, ""},
      {"a symbolic link named like a frame", planted(symlink_to(victim), FrameName(3)), {}, 1, false, {},
       "{}/frame-000003.png: is in the way: a symbolic link"},
      {"a symbolic link named like a frame, --replace", planted(symlink_to(victim), FrameName(3)), {"--replace"}, 1, false, {},
       "{}/frame-000003.png: is in the way: a symbolic link"},
      {"a dangling symbolic link named like a frame", planted(symlink_to(dir_ / "not-there.png"), FrameName(2)), {}, 1, false,
       {}, "{}/frame-000002.png: is in the way: a symbolic link"},
      {"a FIFO named like a frame", planted(fifo, FrameName(2)), {}, 1, false, {}, "{}/frame-000002.png: is in the way: a FIFO"},
      {"a FIFO named like a frame, --replace", planted(fifo, FrameName(2)), {"--replace"}, 1, false, {},
       "{}/frame-000002.png: is in the way: a FIFO"},
      {"a directory named like a frame", planted(directory, FrameName(12)), {"--replace"}, 1, false, {},
       "{}/frame-000012.png: is in the way: a directory"},
      {"names it never writes", strangers_as(file, 0), {}, 0, true, {}, ""},
      {"names it never writes, --replace", strangers_as(file, 2), {"--replace"}, 0, true, {FrameName(1), FrameName(2)}, ""},
      {"names it never writes, as directories", strangers_as(directory, 0), {"--replace"}, 0, true, {}, ""},
      {"names it never writes, as FIFOs", strangers_as(fifo, 0), {"--replace"}, 0, true, {}, ""},
      {"names it never writes, as links", strangers_as(symlink_to(victim), 0), {"--replace"}, 0, true, {}, ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_ / ("out" + std::to_string(i++));
    c.setup(out);
    const auto before = Snapshot(out);
    std::vector<std::string> args = {"--render", out, "--size", "32x16"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(tone_);
    const Finished run = RunPlayer(args, testing::kNoDisplay, std::chrono::seconds(20));
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;

    auto kept = before;
    for (const std::string& name : c.removed) ASSERT_EQ(kept.erase(name), 1u) << name;
    std::set<std::string> names;
    for (const auto& [name, entry] : kept) names.insert(name);
    for (int n = 1; c.renders && n <= 11; ++n) names.insert(FrameName(n));
    const auto after = Snapshot(out);
    std::set<std::string> after_names;
    for (const auto& [name, entry] : after) after_names.insert(name);
    EXPECT_EQ(after_names, names);
    for (const auto& [name, entry] : after) {
      if (kept.count(name)) {
        EXPECT_EQ(entry, kept.at(name)) << name << " changed";
      } else if (names.count(name)) {
        EXPECT_TRUE(IsWholePng(out + "/" + name, 32, 16)) << name << " is not a whole frame";
      }
    }
    EXPECT_EQ(testing::ReadFile(victim), "someone else's file\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "not-there.png")));
    if (c.message.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      std::string message = c.message;
      message.replace(message.find("{}"), 2, out);
      EXPECT_EQ(run.err.rfind("zembra-player: " + message, 0), 0u) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

// In a sticky folder only a file's owner, the folder's owner or a process with CAP_FOWNER
// may remove the file: a --replace that cannot remove every old frame removes none of them
// and renders nothing, rather than leave half of the old sequence.
TEST_F(PlayerOutputTest, AReplaceThatCannotRemoveEveryFrameRemovesNone) {
  if (geteuid() != 0) GTEST_SKIP() << "files of two owners need root to make";
  // The player runs as root without CAP_FOWNER (it still reads the build wherever it is),
  // in a folder of nobody's where frame 2 is nobody's too.
  const std::vector<std::string> without_fowner = {"setpriv", "--bounding-set=-fowner"};
  if (RunProgram({without_fowner[0], without_fowner[1], "true"}).exit_code != 0)
    GTEST_SKIP() << "setpriv cannot drop CAP_FOWNER here";
  const std::string out = dir_ / "sticky";
  fs::create_directory(out);
  ASSERT_EQ(chmod(out.c_str(), 01777), 0);
  ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
  for (int n = 1; n <= 3; ++n) {
    const std::string frame = WriteBytes(out + "/" + FrameName(n), "old frame " + std::to_string(n));
    if (n == 2) {
      ASSERT_EQ(chown(frame.c_str(), 65534, 65534), 0);
    }
  }
  const auto before = Snapshot(out);
  std::vector<std::string> args = without_fowner;
  args.insert(args.end(), {ZEMBRA_PLAYER_PATH, "--render", out, "--replace", "--size", "32x16", tone_});
  const Finished run = RunProgram(args, testing::kNoDisplay);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "zembra-player: " + out + "/" + FrameName(2) +
                         ": cannot be removed: Operation not permitted; no frame was removed, nothing was rendered\n");
  EXPECT_EQ(Snapshot(out), before);
}

// A render holds its folder: a second render into it refuses before touching anything,
// so the frames there are all of one render.
TEST_F(PlayerOutputTest, ASecondRenderIntoTheSameFolderRefuses) {
  const std::string out = dir_ / "shared";
  constexpr int kSide = 4096;  // a frame takes a good part of a second, so the first render is still going
  PlayerProcess first({"--render", out, "--size", std::to_string(kSide) + "x" + std::to_string(kSide), tone_}, dir_ / "first");
  bool writing = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !writing && std::chrono::steady_clock::now() < deadline;) {
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(out, none)) writing |= entry.path().filename().string().starts_with(".frame-");
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(writing) << "the first render did not start";
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--replace"}, {}}) {
    std::vector<std::string> args = {"--render", out, "--size", "32x16", tone_};
    args.insert(args.end(), options.begin(), options.end());
    const Finished second = RunPlayer(args);
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_EQ(second.err, "zembra-player: " + out + ": another render is writing frames there; nothing was rendered\n");
  }
  first.Signal(SIGTERM);
  Finished result;
  ASSERT_TRUE(first.Wait(std::chrono::seconds(60), result)) << "the first render did not stop";
  CheckWholeFramesOnly(out, {}, kSide, kSide);
}

// Unmounts on the way out, before the TempDir holding the mount point goes.
struct Mount {
  std::string point;
  bool mounted = false;
  ~Mount() {
    if (mounted) umount2(point.c_str(), MNT_DETACH);
  }
};

TEST_F(PlayerOutputTest, AFullDiskLeavesWholeFramesOnly) {
  if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs to fill needs root to mount";
  Mount small{dir_ / "small"};
  fs::create_directory(small.point);
  if (mount("tmpfs", small.point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=48k,mode=0755") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  small.mounted = true;
  WriteBytes(small.point + "/notes.txt", "mine\n");
  const auto before = Snapshot(small.point);
  // 50 frames of about 2 kB, a 4 kB page each: more than 48 kB.
  const std::string tone = WriteTone(dir_ / "five.wav", 5.0);
  const Finished run = RunPlayer({"--render", small.point, tone});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err.rfind("zembra-player: " + small.point + "/frame-", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
  const int frames = CheckWholeFramesOnly(small.point, before, 640, 200);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 50);
}

TEST_F(PlayerOutputTest, RawFramesIntoAFullDeviceFail) {
  const Finished run =
      RunProgram({"sh", "-c", "exec \"$0\" --render - \"$1\" > /dev/full", ZEMBRA_PLAYER_PATH, tone_}, testing::kNoDisplay);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "zembra-player: stdout: No space left on device\n");
}

TEST_F(PlayerOutputTest, AStopSignalMidFrameLeavesWholeFramesOnly) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = dir_ / ("big" + std::to_string(signal));
    constexpr int kSide = 4096;  // a frame takes a good part of a second to encode
    PlayerProcess player({"--render", out, "--size", std::to_string(kSide) + "x" + std::to_string(kSide), tone_},
                         dir_ / ("big-log" + std::to_string(signal)));
    // Wait for a frame to be under way: its hidden file exists.
    bool writing = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !writing && std::chrono::steady_clock::now() < deadline;) {
      std::error_code none;
      for (const auto& entry : fs::directory_iterator(out, none)) writing |= entry.path().filename().string().starts_with(".frame-");
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writing) << "no frame was seen being written";
    player.Signal(signal);
    Finished result;
    ASSERT_TRUE(player.Wait(std::chrono::seconds(60), result)) << "the player did not stop";
    EXPECT_EQ(result.signal, signal) << "exit code " << result.exit_code;
    CheckWholeFramesOnly(out, {}, kSide, kSide);
  }
}

// Raw frames into a pipe whose reader has stopped reading: the write blocks, and a stop
// signal must still end the player.
TEST_F(PlayerOutputTest, AStopSignalEndsRawFramesBlockedOnAPipe) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  Finished result;
  {
    PlayerProcess player({"--render", "-", tone_}, dir_ / "raw-log", pipe_fds[1]);
    close(pipe_fds[1]);
    // A 640x200 frame is 512 kB, the pipe holds 64 kB: the first frame blocks once it is full.
    int queued = 0;
    for (int i = 0; i < 2000 && queued < 65536; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ioctl(pipe_fds[0], FIONREAD, &queued);
    }
    ASSERT_EQ(queued, 65536) << "the pipe did not fill";
    player.Signal(SIGTERM);
    EXPECT_TRUE(player.Wait(std::chrono::seconds(10), result)) << "the player stayed blocked";
  }
  close(pipe_fds[0]);
  EXPECT_EQ(result.signal, SIGTERM);
}

// A reader that goes away (head -c, a player closed) ends raw output with one line.
TEST_F(PlayerOutputTest, RawFramesIntoAClosedPipeEndWithOneLine) {
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  Finished result;
  {
    PlayerProcess player({"--render", "-", tone_}, dir_ / "epipe-log", pipe_fds[1]);
    close(pipe_fds[1]);
    char some[1000];
    ASSERT_GT(read(pipe_fds[0], some, sizeof some), 0);
    close(pipe_fds[0]);
    ASSERT_TRUE(player.Wait(std::chrono::seconds(30), result));
  }
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(testing::ReadFile(dir_ / "epipe-log.err"), "zembra-player: stdout: Broken pipe\n");
}

// Files appearing and vanishing beside the scan (another program's, here part names) are
// no reason to refuse the folder.
TEST(FrameDirectoryTest, FilesVanishingWhileTheFolderIsListedAreNoError) {
  TempDir dir;
  const std::string out = dir / "frames";
  fs::create_directory(out);
  std::atomic<bool> done{false};
  std::thread churn([&] {
    while (!done) {
      for (int i = 0; i < 64; ++i) WriteBytes(out + "/.frame-000001.png.part-1-" + std::to_string(i), "");
      for (int i = 0; i < 64; ++i) unlink((out + "/.frame-000001.png.part-1-" + std::to_string(i)).c_str());
    }
  });
  std::string refused;
  for (int i = 0; i < 500 && refused.empty(); ++i) {
    try {
      FrameDirectory directory(out, false);
    } catch (const OutputError& e) {
      refused = e.what();
    }
  }
  done = true;
  churn.join();
  EXPECT_EQ(refused, "");
}

}  // namespace
}  // namespace ZembraFunctions::player
