// The playlist: folders searched for audio files by name in order, and stepping through
// the list past files that do not open.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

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

// A folder named again, or a folder then one under it: its files are in the list already,
// once, and that is no error.
TEST_F(PlaylistTreeTest, AFolderTheListAlreadyHoldsIsNoError) {
  ASSERT_EQ(symlink(Path("album/b disc").c_str(), Path("b link").c_str()), 0);
  const struct {
    std::vector<std::string> paths, expected;
  } cases[] = {
      {{"album", "album"}, {"album/b disc/1.ogg"}},
      {{"album", "album/b disc"}, {"album/b disc/1.ogg"}},
      {{"album/b disc", "album"}, {"album/b disc/1.ogg"}},
      {{"album", "b link"}, {"album/b disc/1.ogg"}},
      {{"album/b disc", "album/b disc/"}, {"album/b disc/1.ogg"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> paths, expected;
    for (const auto& p : c.paths) paths.push_back(Path(p));
    for (const auto& e : c.expected) expected.push_back(Path(e));
    reported_.clear();
    EXPECT_EQ(Expand(paths, {"*.ogg"}), expected) << c.paths[0] << ", " << c.paths[1];
    EXPECT_TRUE(reported_.empty()) << c.paths[0] << ", " << c.paths[1] << ": " << reported_[0];
  }
}

// Links are followed, but not off the file systems of the folders named (as find -xdev):
// a link to /proc, /sys or /dev is left alone, while a folder named on one is searched.
TEST_F(PlaylistTreeTest, TheSearchStaysOnTheFileSystemsOfTheFoldersNamed) {
  struct stat here {};
  ASSERT_EQ(stat(Path("album").c_str(), &here), 0);
  int links = 0;
  bool dev = false;
  for (const char* root : {"/proc", "/sys", "/dev"}) {
    struct stat st {};
    if (stat(root, &st) != 0 || st.st_dev == here.st_dev) continue;
    ASSERT_EQ(symlink(root, (Path("album/b disc/") + (root + 1)).c_str()), 0);
    ++links;
    dev = std::string(root) == "/dev";
  }
  if (links == 0) GTEST_SKIP() << "/proc, /sys and /dev are all on the test's file system";
  // Every name matches, so any file there would show.
  EXPECT_EQ(Expand({Path("album/b disc")}, {"*"}), std::vector<std::string>{Path("album/b disc/1.ogg")});
  EXPECT_TRUE(reported_.empty()) << reported_.size() << " lines, the first: " << reported_[0];
  // Named, a folder on another file system is searched; what is mounted under it is not.
  if (dev) {
    EXPECT_EQ(Expand({Path("album/b disc/dev")}, {"null", "*.wav"}), std::vector<std::string>{Path("album/b disc/dev/null")});
  }
}

// A file system mounted inside a folder named is not searched either.
TEST_F(PlaylistTreeTest, AFileSystemMountedInsideIsNotSearched) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string point = Path("album/b disc/mounted");
  std::filesystem::create_directory(point);
  if (mount("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  WriteBytes(point + "/inside.ogg", "not really audio");
  const std::vector<std::string> files = Expand({Path("album")}, {"*.ogg"});
  const std::vector<std::string> named = Expand({point}, {"*.ogg"});
  umount2(point.c_str(), MNT_DETACH);
  EXPECT_EQ(files, std::vector<std::string>{Path("album/b disc/1.ogg")});
  EXPECT_EQ(named, std::vector<std::string>{point + "/inside.ogg"});
  EXPECT_TRUE(reported_.empty());
}

// Folders that cannot be read are skipped, and a search tells of them in one line: the
// folder and why when there is one, how many and the first when there are more.
TEST_F(PlaylistTreeTest, FoldersThatCannotBeReadAreSkippedAndToldInOneLine) {
  // Root reads any folder, so the search runs in a child, which under root becomes nobody
  // and meets folders only their owner may open.
  const bool root = geteuid() == 0;
  std::filesystem::permissions(Path(""), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
  std::filesystem::create_directories(Path("album/b disc/deeper"));
  const struct {
    std::vector<std::string> locked;
    std::string expected;  // the number of files found, then the lines told
  } cases[] = {
      // The five files outside "a disc", and one line about it.
      {{"album/a disc"}, "5\n" + Path("album/a disc") + ": cannot be searched: Permission denied\n"},
      {{"album/a disc", "album/b disc/deeper", "album/.hidden"},
       "5\n" + Path("album") + ": 2 folders in it cannot be searched, the first " + Path("album/a disc") +
           ": Permission denied\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& folder : c.locked) ASSERT_EQ(chmod(Path(folder).c_str(), root ? 0700 : 0), 0);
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
    for (const std::string& folder : c.locked) chmod(Path(folder).c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the searching child failed: " << status;
    EXPECT_EQ(result, c.expected);
  }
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

// What the setting up throws is a reason the path does not play, told with its name.
TEST(PlaylistTest, APathThatCannotBeSetUpIsSkippedLikeOneThatDoesNotOpen) {
  Walk w({"a", "slow", "bad", "b"});
  const Playlist::Ready ready = [](AudioSource& source) {
    if (source.Name() == "slow") throw std::invalid_argument("the view cannot show it");
  };
  EXPECT_EQ(w.Name(w.list.Next(ready)), "a");
  EXPECT_EQ(w.Name(w.list.Next(ready)), "b");
  EXPECT_EQ(w.list.Index(), 3u);
  EXPECT_EQ(w.Name(w.list.Previous(ready)), "a") << "back past both, quietly";
  EXPECT_EQ(w.reported, (std::vector<std::string>{"slow: the view cannot show it", "bad: cannot be read"}));
  EXPECT_EQ(std::count(w.opened.begin(), w.opened.end(), "slow"), 1) << "and not opened again";
  Walk first({"slow", "a"});
  EXPECT_EQ(first.Name(first.list.First(ready)), "a") << "First skips it too";
  EXPECT_EQ(first.Name(first.list.Current(ready)), "a");
  EXPECT_EQ(first.reported, std::vector<std::string>{"slow: the view cannot show it"});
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
