// What the player plays, in order: the files and folders of its command line, folders
// searched for audio files by name, and stepping through them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_source.h"

namespace ZembraFunctions::player {

// *.wav *.flac *.ogg *.oga *.mp3 *.opus *.aiff *.aif *.au *.snd, and each in capitals.
const std::vector<std::string>& DefaultAudioPatterns();

// One line for the user about a path that is skipped, "PATH: reason".
using Reporter = std::function<void(const std::string&)>;

// The paths in order. A path that is not a folder is kept as it is, whatever its name
// (opening it tells whether it plays). A folder is replaced by the files under it, at any
// depth, whose names match one of the patterns by WildMatch (case-sensitive). Each folder's
// entries go in byte order of their names, a subfolder's files where its name sorts;
// names starting with '.' are left out; a folder reached twice (through a link) is
// searched once. A folder that cannot be read is reported and skipped, and so is a folder
// of the paths that gives no file at all.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, const std::vector<std::string>& patterns,
                                     const Reporter& report);

// Steps through paths, opening each as it comes. Not thread-safe; used on one thread.
class Playlist {
 public:
  using Opener = std::function<std::unique_ptr<AudioSource>(const std::string&)>;

  // open throws AudioError for a path it cannot play; report hears that in one line.
  Playlist(std::vector<std::string> paths, Opener open, Reporter report);

  // Opens the next path that plays, after the current one (the first, on the first call),
  // reporting and skipping those that do not; a path that failed once is skipped quietly
  // after. Returns null, and stays where it was, when none is left.
  std::unique_ptr<AudioSource> Next();
  // The same backwards; from the first, the current path opens again. Null before the
  // first Next.
  std::unique_ptr<AudioSource> Previous();

  // The first path that plays, as Next does from before the start; null when none is left.
  std::unique_ptr<AudioSource> First();
  // The path last opened, opened again; null before the first Next.
  std::unique_ptr<AudioSource> Current();

  std::size_t Size() const { return paths_.size(); }
  // Position of the path last opened, from 0; Size() before the first.
  std::size_t Index() const { return index_; }

 private:
  std::unique_ptr<AudioSource> Step(int direction);
  std::unique_ptr<AudioSource> Open(std::size_t i);  // null, reported, if it does not open

  std::vector<std::string> paths_;
  Opener open_;
  Reporter report_;
  std::size_t index_;
  std::set<std::size_t> failed_;
};

}  // namespace ZembraFunctions::player
