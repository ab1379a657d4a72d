// Where the player's audio comes from: a file decoded with libsndfile, or the built-in
// signal. Both deliver interleaved stereo float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zembra_player {

// A file that cannot be played; what() is "FILE: reason", one line.
struct AudioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;

  virtual int SampleRate() const = 0;
  // Frames from start to end, or nothing for a source that never ends.
  virtual std::optional<std::int64_t> Frames() const = 0;
  // What the window's title and messages call it.
  virtual const std::string& Name() const = 0;

  // Fills stereo (left, right, left, ...) with the next frames; returns how many were
  // read, fewer than asked only at the end. Throws AudioError on a read error.
  virtual std::size_t Read(std::span<float> stereo) = 0;

  // Moves past frames without delivering them; returns how many, fewer only at the end.
  virtual std::int64_t Skip(std::int64_t frames) = 0;
};

// Opens a file libsndfile can read. Mono plays on both channels; of more than two
// channels the first two play. Throws AudioError for a missing, unreadable, empty or
// unknown file, or a directory.
std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path);

}  // namespace zembra_player
