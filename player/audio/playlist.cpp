// Expanding folders into audio files, and walking the list.
#include "audio/playlist.h"

#include <ZembraFunctions/wildcard/wildmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <utility>

namespace ZembraFunctions::player {
namespace {

namespace fs = std::filesystem;

// One search of the folders named, which share what they found: a folder's files are
// listed once, however often and by whatever way it is reached.
struct Search {
  explicit Search(const std::vector<std::string>& patterns) : patterns(patterns) {}

  const std::vector<std::string>& patterns;
  // The audio files each folder searched gave, with those of the folders under it.
  std::map<std::pair<dev_t, ino_t>, std::size_t> searched;
  std::vector<std::string> files;

  // Of the walk from one named folder: its file system, and the folders it could not read.
  dev_t device = 0;
  std::size_t unreadable = 0;
  std::string first_unreadable, why;  // the first, and why

  bool Matches(const std::string& name) const {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return WildMatch(p.c_str(), name.c_str()); });
  }

  void Unreadable(const fs::path& folder, const std::string& reason) {
    if (unreadable++ > 0) return;
    first_unreadable = folder.string();
    why = reason;
  }

  // The number of audio files under folder, those listed before included. A folder on
  // another file system than the named one is not searched (nor told), nor one that
  // vanished since its parent was listed.
  std::size_t Folder(const fs::path& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
      if (errno != ENOENT) Unreadable(folder, std::strerror(errno));
      return 0;
    }
    if (st.st_dev != device) return 0;
    const auto [at, first] = searched.try_emplace({st.st_dev, st.st_ino}, 0);
    // A folder reached again gives what it gave; one reached inside itself (a link
    // back up) gives nothing more.
    if (!first) return at->second;
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code ignored;
      entries.emplace_back(name, it->is_directory(ignored));
    }
    if (error) {
      Unreadable(folder, error.message());
      return 0;
    }
    std::sort(entries.begin(), entries.end());
    std::size_t found = 0;
    for (const auto& [name, is_folder] : entries) {
      if (is_folder) {
        found += Folder(folder / name);
      } else if (Matches(name)) {
        files.push_back((folder / name).string());
        ++found;
      }
    }
    return searched[{st.st_dev, st.st_ino}] = found;
  }
};

}  // namespace

const std::vector<std::string>& DefaultAudioPatterns() {
  static const std::vector<std::string> patterns = [] {
    std::vector<std::string> lower{"*.wav", "*.flac", "*.ogg", "*.oga", "*.mp3", "*.opus", "*.aiff", "*.aif", "*.au", "*.snd"};
    std::vector<std::string> all = lower;
    for (std::string p : lower) {
      std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      all.push_back(p);
    }
    return all;
  }();
  return patterns;
}

std::vector<std::string> ExpandPaths(const std::vector<std::string>& paths, const std::vector<std::string>& patterns,
                                     const Reporter& report) {
  Search search(patterns);
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      search.files.push_back(path);
      continue;
    }
    search.device = st.st_dev;
    search.unreadable = 0;
    const std::size_t found = search.Folder(path);
    // One line however much of a walk could not be read (a link into /proc meets many).
    if (search.unreadable == 1)
      report(search.first_unreadable + ": cannot be searched: " + search.why);
    else if (search.unreadable > 1)
      report(path + ": " + std::to_string(search.unreadable) + " folders in it cannot be searched, the first " +
             search.first_unreadable + ": " + search.why);
    else if (found == 0)
      report(path + ": a directory with no audio files to play in it");
  }
  return std::move(search.files);
}

Playlist::Playlist(std::vector<std::string> paths, Opener open, Reporter report)
    : paths_(std::move(paths)), open_(std::move(open)), report_(std::move(report)), index_(paths_.size()) {}

std::unique_ptr<AudioSource> Playlist::Next(const Ready& ready) { return Step(+1, ready); }

std::unique_ptr<AudioSource> Playlist::Previous(const Ready& ready) {
  if (index_ >= paths_.size()) return nullptr;
  if (auto source = Step(-1, ready)) return source;
  // Stepping back past the first plays the current one again.
  return Open(index_, ready);
}

std::unique_ptr<AudioSource> Playlist::First(const Ready& ready) {
  const std::size_t was = index_;
  index_ = paths_.size();
  if (auto source = Step(+1, ready)) return source;
  index_ = was;
  return nullptr;
}

std::unique_ptr<AudioSource> Playlist::Current(const Ready& ready) {
  return index_ < paths_.size() ? Open(index_, ready) : nullptr;
}

std::unique_ptr<AudioSource> Playlist::Step(int direction, const Ready& ready) {
  const auto count = static_cast<std::ptrdiff_t>(paths_.size());
  std::ptrdiff_t at = index_ < paths_.size() ? static_cast<std::ptrdiff_t>(index_) : -1;
  for (at += direction; at >= 0 && at < count; at += direction)
    if (auto source = Open(static_cast<std::size_t>(at), ready)) return source;
  return nullptr;
}

std::unique_ptr<AudioSource> Playlist::Open(std::size_t i, const Ready& ready) {
  if (failed_.contains(i)) return nullptr;
  std::unique_ptr<AudioSource> source;
  try {
    source = open_(paths_[i]);
  } catch (const AudioError& e) {
    failed_.insert(i);
    report_(e.what());
    return nullptr;
  }
  try {
    if (ready) ready(*source);
  } catch (const std::exception& e) {
    failed_.insert(i);
    report_(paths_[i] + ": " + e.what());
    return nullptr;
  }
  index_ = i;
  return source;
}

}  // namespace ZembraFunctions::player
