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
// names starting with '.' are left out. Links are followed, but a search does not leave
// the file system of the folder named (as find -xdev). A folder reached twice (through a
// link, named twice, or named after a folder above it) is searched once, and gives its
// files once. Folders that cannot be read are skipped, told in one line for each folder
// named; a folder named that gives no file at all, not even one listed already, is told.
std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, const std::vector<std::string>& patterns,
                                     const Reporter& report);

// Steps through paths, opening each as it comes. Not thread-safe; used on one thread.
class Playlist {
 public:
  using Opener = std::function<std::unique_ptr<AudioSource>(const std::string&)>;
  // What makes a source that opened ready to be shown: the view set up for it. Whatever
  // it throws is a reason the path does not play, told and skipped as a failure to open.
  using Ready = std::function<void(AudioSource&)>;

  // open throws AudioError for a path it cannot play; report hears that in one line.
  Playlist(std::vector<std::string> paths, Opener open, Reporter report);

  // Opens the next path that plays, after the current one (the first, on the first call),
  // and has ready set it up; reports and skips those that do not open or set up: a line
  // "PATH: reason" (the reason is AudioError's, or what() of what ready threw), and a path
  // that failed once is skipped quietly after. Returns null, and stays where it was, when
  // none is left.
  std::unique_ptr<AudioSource> Next(const Ready& ready = nullptr);
  // The same backwards; from the first, the current path opens again. Null before the
  // first Next.
  std::unique_ptr<AudioSource> Previous(const Ready& ready = nullptr);

  // The first path that plays, as Next does from before the start; null when none is left.
  std::unique_ptr<AudioSource> First(const Ready& ready = nullptr);
  // The path last opened, opened again (and set up by ready, as Next does); null before
  // the first Next.
  std::unique_ptr<AudioSource> Current(const Ready& ready = nullptr);

  std::size_t Size() const { return paths_.size(); }
  // Position of the path last opened, from 0; Size() before the first.
  std::size_t Index() const { return index_; }

 private:
  std::unique_ptr<AudioSource> Step(int direction, const Ready& ready);
  std::unique_ptr<AudioSource> Open(std::size_t i, const Ready& ready);  // null, reported, if it does not

  std::vector<std::string> paths_;
  Opener open_;
  Reporter report_;
  std::size_t index_;
  std::set<std::size_t> failed_;
};

}  // namespace ZembraFunctions::player
