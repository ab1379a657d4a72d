// The folder a render writes its PNG frames into, kept from touching anything the render
// did not write: it refuses a folder that holds frames unless asked to replace them, and
// one another render is writing into; never opens or follows what stands under a frame's
// name, nor removes a name it does not write; and gives a frame its name only once the
// file is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZembraFunctions::player {

// Frames cannot be written; what() is "WHERE: reason", one line.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "frame-000001.png" for 1; more digits past 999999.
std::string FrameName(std::int64_t number);

// Whether name is one FrameName gives for a number from 1: "frame-2023.png" is not.
bool IsFrameName(const std::string& name);

class FrameDirectory {
 public:
  class NewFile;

  // Opens path, making it if missing (only the last component), and holds it (an
  // exclusive flock on the directory) for its lifetime. Throws OutputError when it cannot
  // be made, opened or written into; when another FrameDirectory, in any process, holds
  // it; when something other than a regular file stands under a frame's name (named in
  // the message, and left alone); and when it already holds frames, unless replace,
  // which then removes them, and the hidden files of frames being written, before
  // returning: all of them, or none when one cannot be removed (then it throws). Files
  // that vanish meanwhile are no error.
  FrameDirectory(std::string path, bool replace);
  ~FrameDirectory();
  FrameDirectory(const FrameDirectory&) = delete;
  FrameDirectory& operator=(const FrameDirectory&) = delete;

  const std::string& Path() const { return path_; }
  // path/name, for messages.
  std::string PathOf(const std::string& name) const;

 private:
  void RemoveAll(const std::vector<std::string>& names) const;

  std::string path_;
  int fd_ = -1;
};

// A file written under a new hidden name in the directory (created with O_EXCL and
// O_NOFOLLOW, so nothing there is ever opened), named when Commit succeeds. Until then
// the destructor removes it, so an error or a stop signal leaves nothing half written.
// The directory must outlive it.
class FrameDirectory::NewFile {
 public:
  // Throws OutputError when the file cannot be created.
  NewFile(const FrameDirectory& directory, std::string name);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Appends size bytes; returns 0, or the errno of the write that failed (EINTR once a
  // stop signal was caught). Throws nothing, so it may be called through C code.
  int Write(const void* data, std::size_t size) noexcept;

  // Closes the file and gives it its name, refusing to replace anything that appeared
  // there meanwhile. Throws OutputError; the file is then removed.
  void Commit();

  // Where the file will be, for messages.
  std::string Path() const { return directory_.PathOf(name_); }

 private:
  const FrameDirectory& directory_;
  std::string name_, temporary_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace ZembraFunctions::player
