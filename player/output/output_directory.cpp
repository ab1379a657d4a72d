// Frames on disk: the checks before a render, and each frame's file from its hidden
// name to its own.
#include "output/output_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "output/stop_signals.h"

namespace ZembraFunctions::player {
namespace {

constexpr std::string_view kPrefix = "frame-", kSuffix = ".png", kPart = ".part-";

// Numbers the hidden names of this process.
std::atomic<unsigned> serial{0};

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// Whether text is a number as std::to_string writes one: digits, no leading zero unless 0.
bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (text.size() == 1 || text[0] != '0');
}

// The frame whose file is being written under name, if name is one NewFile gives:
// ".frame-000001.png.part-PID-N".
std::optional<std::string> FrameOfPart(std::string_view name) {
  if (name.empty() || name[0] != '.') return std::nullopt;
  const std::size_t part = name.find(kPart);
  if (part == std::string_view::npos) return std::nullopt;
  const std::string frame(name.substr(1, part - 1));
  const std::string_view numbers = name.substr(part + kPart.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = numbers.substr(0, dash);
  if (!IsFrameName(frame) || !IsDecimal(pid) || pid == "0" || !IsDecimal(numbers.substr(dash + 1))) return std::nullopt;
  return frame;
}

// A new hidden name for a file that will be, or was, the frame named.
std::string PartName(const std::string& frame) {
  return "." + frame + std::string(kPart) + std::to_string(getpid()) + "-" + std::to_string(serial++);
}

// Gives a file of the directory a new name, refusing to replace anything there; 0 or the errno.
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No RENAME_NOREPLACE here: look, then rename, which leaves a moment for a race.
  struct stat st {};
  if (fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string Error(int error) { return std::strerror(error); }

}  // namespace

std::string FrameName(std::int64_t number) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(number));
  return name;
}

bool IsFrameName(const std::string& name) {
  const std::string_view n = name;
  if (!n.starts_with(kPrefix) || !n.ends_with(kSuffix) || n.size() < kPrefix.size() + kSuffix.size() + 6) return false;
  const std::string_view digits = n.substr(kPrefix.size(), n.size() - kPrefix.size() - kSuffix.size());
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Exactly what FrameName writes: six digits, or more without a leading zero.
  return error == std::errc() && end == digits.data() + digits.size() && number >= 1 && FrameName(number) == name;
}

FrameDirectory::FrameDirectory(std::string path, bool replace) : path_(std::move(path)) {
  if (mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST)
    throw OutputError(path_ + ": cannot create the directory: " + Error(errno));
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw OutputError(path_ + (errno == ENOTDIR ? ": is not a directory" : ": cannot open: " + Error(errno)));
  try {
    if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
      throw OutputError(path_ + ": cannot write frames there: " + Error(errno));
    // One render at a time in a directory, so its frames are all one render's. A file
    // system without locks (some network ones) renders without.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
      throw OutputError(path_ + ": another render is writing frames there; nothing was rendered");

    const int scan_fd = dup(fd_);
    std::unique_ptr<DIR, DirCloser> scan(scan_fd >= 0 ? fdopendir(scan_fd) : nullptr);
    if (!scan) {
      if (scan_fd >= 0) close(scan_fd);
      throw OutputError(path_ + ": cannot list: " + Error(errno));
    }
    std::vector<std::string> frames, parts;
    for (;;) {
      // readdir leaves errno alone at the end, so what the loop met before must not stay.
      errno = 0;
      const dirent* entry = readdir(scan.get());
      if (!entry) break;
      const std::string name = entry->d_name;
      const bool frame = IsFrameName(name);
      if (!frame && !FrameOfPart(name)) continue;
      struct stat st {};
      if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since it was listed
        throw OutputError(PathOf(name) + ": " + Error(errno));
      }
      if (frame && !S_ISREG(st.st_mode))
        throw OutputError(PathOf(name) + ": is in the way: " + KindOf(st.st_mode) +
                          " under a frame's name, left alone; nothing was rendered");
      if (S_ISREG(st.st_mode)) (frame ? frames : parts).push_back(name);
    }
    if (errno != 0) throw OutputError(path_ + ": cannot list: " + Error(errno));
    if (frames.empty() && !(replace && !parts.empty())) return;
    std::sort(frames.begin(), frames.end());
    if (!replace)
      throw OutputError(path_ + ": already holds " + std::to_string(frames.size()) + " frame" +
                        (frames.size() == 1 ? "" : "s") + " (" + frames.front() +
                        (frames.size() == 1 ? "" : " to " + frames.back()) + "); --replace removes them first");
    // Half-written frames of a render that was killed go with the old sequence.
    frames.insert(frames.end(), parts.begin(), parts.end());
    RemoveAll(frames);
  } catch (...) {
    close(fd_);
    throw;
  }
}

void FrameDirectory::RemoveAll(const std::vector<std::string>& names) const {
  // All or none: each file first takes a hidden name of ours, which needs what removing it
  // needs (in a sticky directory, owning it), and goes back if one cannot.
  std::vector<std::pair<std::string, std::string>> moved;  // old name, hidden name
  for (const std::string& name : names) {
    const std::string frame = IsFrameName(name) ? name : *FrameOfPart(name);
    std::string hidden;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      hidden = PartName(frame);
      error = RenameNoReplace(fd_, name, hidden);
    }
    if (error == ENOENT) continue;  // gone meanwhile
    if (error != 0) {
      for (const auto& [old_name, hidden_name] : moved) RenameNoReplace(fd_, hidden_name, old_name);
      throw OutputError(PathOf(name) + ": cannot be removed: " + Error(error) + "; no frame was removed, nothing was rendered");
    }
    moved.emplace_back(name, hidden);
  }
  // A file that took our name is ours to remove; one left (the directory changed under
  // us) is a hidden part that the next --replace removes.
  for (const auto& [old_name, hidden_name] : moved) unlinkat(fd_, hidden_name.c_str(), 0);
}

FrameDirectory::~FrameDirectory() { close(fd_); }

std::string FrameDirectory::PathOf(const std::string& name) const {
  return path_.ends_with('/') ? path_ + name : path_ + "/" + name;
}

FrameDirectory::NewFile::NewFile(const FrameDirectory& directory, std::string name)
    : directory_(directory), name_(std::move(name)) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = PartName(name_);
    fd_ = openat(directory_.fd_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) return;
    if (errno != EEXIST) break;
  }
  throw OutputError(Path() + ": " + Error(errno));
}

FrameDirectory::NewFile::~NewFile() {
  if (committed_) return;
  if (fd_ >= 0) close(fd_);
  unlinkat(directory_.fd_, temporary_.c_str(), 0);
}

int FrameDirectory::NewFile::Write(const void* data, std::size_t size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR && !CaughtStopSignal()) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void FrameDirectory::NewFile::Commit() {
  const int fd = fd_;
  fd_ = -1;
  // A file system that reports write errors late reports them here.
  if (close(fd) != 0 && errno != EINTR) throw OutputError(Path() + ": " + Error(errno));
  const int dir = directory_.fd_;
  int error = 0;
  if (renameat2(dir, temporary_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    if (error == EINVAL || error == ENOSYS) {
      // No RENAME_NOREPLACE here: a hard link refuses an existing name just the same.
      error = linkat(dir, temporary_.c_str(), dir, name_.c_str(), 0) == 0 ? 0 : errno;
      if (error == 0) unlinkat(dir, temporary_.c_str(), 0);
    }
    if (error == EPERM || error == EOPNOTSUPP) {
      // Nor hard links (FAT): look, then rename, which leaves a moment for a race.
      struct stat st {};
      if (fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) error = EEXIST;
      else error = renameat(dir, temporary_.c_str(), dir, name_.c_str()) == 0 ? 0 : errno;
    }
  }
  if (error == EEXIST) throw OutputError(Path() + ": is in the way: it appeared during the render and is left alone");
  if (error != 0) throw OutputError(Path() + ": " + Error(error));
  committed_ = true;
}

}  // namespace ZembraFunctions::player
