// The playlist: folders searched for audio files by name in order, and stepping through
// the list past files that do not open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "player_files.h"
#include "audio/playlist.h"
#include "analysis/sample_history.h"

namespace ZembraFunctions::player {
namespace {

using testing::TempDir;
using testing::WriteBytes;

class PlaylistTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"album", "album/b disc", "album/a disc", "album/.hidden", "empty"})
      std::filesystem::create_directories(dir_ / folder);
    for (const char* file : {"album/02 two.flac", "album/01 one.wav", "album/10 ten.mp3", "album/cover.jpg",
                             "album/notes.txt", "album/b disc/1.ogg", "album/a disc/1.opus", "album/a disc/2.WAV",
                             "album/a disc/.3.wav", "album/.hidden/x.wav", "album/a disc/2.wav.part", "album/Z.aiff"})
      WriteBytes(dir_ / file, "not really audio");
  }

  std::vector<std::string> Expand(const std::vector<std::string>& paths,
                                  const std::vector<std::string>& patterns = DefaultAudioPatterns()) {
    return ExpandPaths(paths, patterns, [&](const std::string& line) { reported_.push_back(line); });
  }

  std::string Path(const std::string& name) { return dir_ / name; }

  TempDir dir_;
  std::vector<std::string> reported_;
};

TEST_F(PlaylistTreeTest, AFolderGivesItsAudioFilesInNameOrderAtAnyDepth) {
  // Byte order: digits, then capitals, then small letters; "a disc" before "b disc".
  EXPECT_EQ(Expand({Path("album")}),
            (std::vector<std::string>{Path("album/01 one.wav"), Path("album/02 two.flac"), Path("album/10 ten.mp3"),
                                      Path("album/Z.aiff"), Path("album/a disc/1.opus"), Path("album/a disc/2.WAV"),
                                      Path("album/b disc/1.ogg")}));
  EXPECT_TRUE(reported_.empty());
}

TEST_F(PlaylistTreeTest, PatternsReplaceTheDefaultsAndFilesNamedAreKeptAsGiven) {
  const struct {
    std::vector<std::string> paths, patterns, expected;
  } cases[] = {
      {{"album"}, {"*.wav"}, {"album/01 one.wav"}},
      {{"album"}, {"?? *", "*.ogg"}, {"album/01 one.wav", "album/02 two.flac", "album/10 ten.mp3", "album/b disc/1.ogg"}},
      {{"album"}, {"*.part"}, {"album/a disc/2.wav.part"}},
      {{"album"}, {"*.xyz"}, {}},
      // Files named on the command line play whatever their names, in the order given.
      {{"album/notes.txt", "album/b disc", "album/01 one.wav"}, {"*.ogg"},
       {"album/notes.txt", "album/b disc/1.ogg", "album/01 one.wav"}},
      {{"empty", "missing.wav"}, {"*"}, {"missing.wav"}},
  };
  // (An empty folder named is told; see below.)
  for (const auto& c : cases) {
    std::vector<std::string> paths, expected;
    for (const auto& p : c.paths) paths.push_back(Path(p));
    for (const auto& e : c.expected) expected.push_back(Path(e));
    EXPECT_EQ(Expand(paths, c.patterns), expected) << "first pattern " << c.patterns[0];
  }
}

TEST_F(PlaylistTreeTest, AFolderNamedThatGivesNothingIsTold) {
  EXPECT_TRUE(Expand({Path("empty"), Path("album")}, {"*.xyz"}).empty());
  EXPECT_EQ(reported_, (std::vector<std::string>{Path("empty") + ": a directory with no audio files to play in it",
                                                 Path("album") + ": a directory with no audio files to play in it"}));
  reported_.clear();
  EXPECT_EQ(Expand({Path("album")}, {"*.ogg"}).size(), 1u);
  EXPECT_TRUE(reported_.empty()) << "its empty subfolders are not told";
}

TEST_F(PlaylistTreeTest, AFolderReachedTwiceIsSearchedOnce) {
  ASSERT_EQ(symlink(Path("album/b disc").c_str(), Path("album/c link").c_str()), 0);
  ASSERT_EQ(symlink(Path("album").c_str(), Path("album/b disc/loop").c_str()), 0);
  const std::vector<std::string> files = Expand({Path("album")}, {"*.ogg"});
  EXPECT_EQ(files, std::vector<std::string>{Path("album/b disc/1.ogg")}) << "each folder once, and no endless loop";
  EXPECT_TRUE(reported_.empty());
}

TEST_F(PlaylistTreeTest, AFolderThatCannotBeReadIsReportedInOneLineAndSkipped) {
  // Root reads any folder, so the search runs in a child, which under root becomes nobody
  // and meets a folder only its owner may open.
  const bool root = geteuid() == 0;
  std::filesystem::permissions(Path(""), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  ASSERT_EQ(chmod(Path("album/a disc").c_str(), root ? 0700 : 0), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string text = std::to_string(Expand({Path("album")}).size()) + "\n";
    for (const std::string& line : reported_) text += line + "\n";
    _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  close(out[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  chmod(Path("album/a disc").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the searching child failed: " << status;
  // The five files outside "a disc", and one line about it.
  EXPECT_EQ(result, "5\n" + Path("album/a disc") + ": cannot be searched: Permission denied\n");
}

// A source that only has a name.
class Named final : public AudioSource {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  int SampleRate() const override { return 44100; }
  std::optional<std::int64_t> Frames() const override { return 1; }
  const std::string& Name() const override { return name_; }
  std::size_t Read(std::span<float>) override { return 0; }
  std::int64_t Skip(std::int64_t) override { return 0; }

 private:
  std::string name_;
};

struct Walk {
  std::vector<std::string> opened, reported;
  Playlist list;
  explicit Walk(std::vector<std::string> paths)
      : list(std::move(paths),
             [this](const std::string& path) -> std::unique_ptr<AudioSource> {
               opened.push_back(path);
               if (path.starts_with("bad")) throw AudioError(path, "cannot be read");
               return std::make_unique<Named>(path);
             },
             [this](const std::string& line) { reported.push_back(line); }) {}

  std::string Name(const std::unique_ptr<AudioSource>& source) { return source ? source->Name() : "(none)"; }
};

TEST(PlaylistTest, StepsForwardAndBackPastFilesThatDoNotOpen) {
  Walk w({"bad0", "a", "bad1", "b", "bad2"});
  EXPECT_EQ(w.list.Index(), 5u) << "nothing opened yet";
  EXPECT_EQ(w.Name(w.list.Previous()), "(none)");
  EXPECT_EQ(w.Name(w.list.Next()), "a");
  EXPECT_EQ(w.list.Index(), 1u);
  EXPECT_EQ(w.Name(w.list.Next()), "b");
  EXPECT_EQ(w.Name(w.list.Next()), "(none)") << "past the end";
  EXPECT_EQ(w.list.Index(), 3u) << "stays on the last that played";
  EXPECT_EQ(w.Name(w.list.Previous()), "a");
  EXPECT_EQ(w.Name(w.list.Previous()), "a") << "from the first, the first again";
  EXPECT_EQ(w.reported, (std::vector<std::string>{"bad0: cannot be read", "bad1: cannot be read", "bad2: cannot be read"}))
      << "each bad file told once";
  EXPECT_EQ(std::count(w.opened.begin(), w.opened.end(), "bad1"), 1) << "and not tried again";
}

TEST(PlaylistTest, FirstAndCurrentOpenTheStartAndTheLastOpenedAgain) {
  Walk w({"bad0", "a", "b"});
  EXPECT_EQ(w.Name(w.list.Current()), "(none)") << "before the first";
  EXPECT_EQ(w.Name(w.list.Next()), "a");
  EXPECT_EQ(w.Name(w.list.Next()), "b");
  EXPECT_EQ(w.Name(w.list.Current()), "b");
  EXPECT_EQ(w.Name(w.list.First()), "a");
  EXPECT_EQ(w.list.Index(), 1u);
  EXPECT_EQ(w.Name(w.list.Next()), "b") << "First starts the walk again";
  Walk none({"bad0"});
  EXPECT_EQ(none.Name(none.list.First()), "(none)");
  EXPECT_EQ(none.list.Index(), 1u) << "stays where it was";
}

TEST(PlaylistTest, NothingThatOpensGivesNothing) {
  Walk w({"bad0", "bad1"});
  EXPECT_EQ(w.Name(w.list.Next()), "(none)");
  EXPECT_EQ(w.reported.size(), 2u);
  Walk empty({});
  EXPECT_EQ(empty.Name(empty.list.Next()), "(none)");
}

TEST(PlaylistTest, TheHistoryStartsOverForTheNextFile) {
  SampleHistory history(4);
  const std::vector<float> stereo{1, 1, 2, 2, 3, 3};
  history.Append(stereo);
  history.Reset();
  EXPECT_EQ(history.Written(), 0);
  std::vector<float> left(4), right(4);
  history.Read(-1, left, right);
  EXPECT_EQ(left, (std::vector<float>{0, 0, 0, 0})) << "nothing of the last file shows";
  history.Append(std::span(stereo).first(2));
  history.Read(0, left, right);
  EXPECT_EQ(left, (std::vector<float>{1, 0, 0, 0}));
}

}  // namespace
}  // namespace ZembraFunctions::player
