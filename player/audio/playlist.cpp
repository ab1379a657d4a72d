// Expanding folders into audio files, and walking the list.
#include "audio/playlist.h"

#include <ZembraFunctions/wildcard/wildmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace ZembraFunctions::player {
namespace {

namespace fs = std::filesystem;

struct Search {
  const std::vector<std::string>& patterns;
  const Reporter& report;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::string> files;
  std::size_t told = 0;  // folders reported

  void Tell(const std::string& line) {
    ++told;
    report(line);
  }

  bool Matches(const std::string& name) const {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return WildMatch(p.c_str(), name.c_str()); });
  }

  void Folder(const fs::path& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) return Tell(folder.string() + ": " + std::strerror(errno));
    if (!seen.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      std::error_code ignored;
      entries.emplace_back(name, it->is_directory(ignored));
    }
    if (error) return Tell(folder.string() + ": cannot be searched: " + error.message());
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, is_folder] : entries) {
      if (is_folder)
        Folder(folder / name);
      else if (Matches(name))
        files.push_back((folder / name).string());
    }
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
  Search search{patterns, report, {}, {}, 0};
  for (const std::string& path : paths) {
    std::error_code ignored;
    if (!fs::is_directory(path, ignored)) {
      search.files.push_back(path);
      continue;
    }
    const std::size_t before = search.files.size();
    const std::size_t told = search.told;
    search.Folder(path);
    if (search.files.size() == before && search.told == told) report(path + ": a directory with no audio files to play in it");
  }
  return std::move(search.files);
}

Playlist::Playlist(std::vector<std::string> paths, Opener open, Reporter report)
    : paths_(std::move(paths)), open_(std::move(open)), report_(std::move(report)), index_(paths_.size()) {}

std::unique_ptr<AudioSource> Playlist::Next() { return Step(+1); }

std::unique_ptr<AudioSource> Playlist::Previous() {
  if (index_ >= paths_.size()) return nullptr;
  if (auto source = Step(-1)) return source;
  // Stepping back past the first plays the current one again.
  return Open(index_);
}

std::unique_ptr<AudioSource> Playlist::First() {
  const std::size_t was = index_;
  index_ = paths_.size();
  if (auto source = Step(+1)) return source;
  index_ = was;
  return nullptr;
}

std::unique_ptr<AudioSource> Playlist::Current() { return index_ < paths_.size() ? Open(index_) : nullptr; }

std::unique_ptr<AudioSource> Playlist::Step(int direction) {
  const auto count = static_cast<std::ptrdiff_t>(paths_.size());
  std::ptrdiff_t at = index_ < paths_.size() ? static_cast<std::ptrdiff_t>(index_) : -1;
  for (at += direction; at >= 0 && at < count; at += direction)
    if (auto source = Open(static_cast<std::size_t>(at))) return source;
  return nullptr;
}

std::unique_ptr<AudioSource> Playlist::Open(std::size_t i) {
  if (failed_.contains(i)) return nullptr;
  try {
    std::unique_ptr<AudioSource> source = open_(paths_[i]);
    index_ = i;
    return source;
  } catch (const AudioError& e) {
    failed_.insert(i);
    report_(e.what());
    return nullptr;
  }
}

}  // namespace ZembraFunctions::player
