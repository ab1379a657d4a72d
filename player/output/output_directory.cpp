// Frames on disk: the checks before a render, and each frame's file from its hidden
// name to its own.
#include "output/output_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "output/stop_signals.h"

namespace ZembraFunctions::player {
namespace {

constexpr std::string_view kPrefix = "frame-", kSuffix = ".png", kPart = ".part-";

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// A frame's file while it is written: ".frame-000001.png.part-PID-N".
bool IsPartName(std::string_view name) {
  if (name.empty() || name[0] != '.') return false;
  const std::size_t part = name.find(kPart);
  return part != std::string_view::npos && IsFrameName(std::string(name.substr(1, part - 1)));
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
  if (n.size() <= kPrefix.size() + kSuffix.size() || !n.starts_with(kPrefix) || !n.ends_with(kSuffix)) return false;
  const std::string_view digits = n.substr(kPrefix.size(), n.size() - kPrefix.size() - kSuffix.size());
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

FrameDirectory::FrameDirectory(std::string path, bool replace) : path_(std::move(path)) {
  if (mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST)
    throw OutputError(path_ + ": cannot create the directory: " + Error(errno));
  fd_ = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw OutputError(path_ + (errno == ENOTDIR ? ": is not a directory" : ": cannot open: " + Error(errno)));
  try {
    if (faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0)
      throw OutputError(path_ + ": cannot write frames there: " + Error(errno));

    const int scan_fd = dup(fd_);
    std::unique_ptr<DIR, DirCloser> scan(scan_fd >= 0 ? fdopendir(scan_fd) : nullptr);
    if (!scan) {
      if (scan_fd >= 0) close(scan_fd);
      throw OutputError(path_ + ": cannot list: " + Error(errno));
    }
    std::vector<std::string> frames, parts;
    errno = 0;
    while (const dirent* entry = readdir(scan.get())) {
      const std::string name = entry->d_name;
      const bool frame = IsFrameName(name);
      if (!frame && !IsPartName(name)) continue;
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
    for (const std::string& name : frames)
      if (unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT)
        throw OutputError(PathOf(name) + ": cannot remove the old frame: " + Error(errno));
  } catch (...) {
    close(fd_);
    throw;
  }
}

FrameDirectory::~FrameDirectory() { close(fd_); }

std::string FrameDirectory::PathOf(const std::string& name) const {
  return path_.ends_with('/') ? path_ + name : path_ + "/" + name;
}

FrameDirectory::NewFile::NewFile(const FrameDirectory& directory, std::string name)
    : directory_(directory), name_(std::move(name)) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = "." + name_ + std::string(kPart) + std::to_string(getpid()) + "-" + std::to_string(serial++);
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
