// Where the player's audio comes from: a file decoded with libsndfile, or the built-in
// signal. Both deliver interleaved stereo float frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ZembraFunctions::player {

// A file that cannot be played, or stops playing early; what() is "FILE: reason", one line.
struct AudioError : std::runtime_error {
  AudioError(const std::string& file, const std::string& reason) : std::runtime_error(file + ": " + reason), reason_(reason) {}
  // Sound that cannot be played for a reason that names no file.
  explicit AudioError(const std::string& reason) : std::runtime_error(reason), reason_(reason) {}
  // The part after "FILE: ", or all of it.
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// What Frames() gives for a file whose header tells no length (an encoder writing to a pipe).
inline constexpr std::int64_t kUnknownLength = std::numeric_limits<std::int64_t>::max();

class AudioSource {
 public:
  virtual ~AudioSource() = default;

  virtual int SampleRate() const = 0;
  // The length the file's header gives, kUnknownLength when it gives none, or nothing for
  // a source that never ends. A header may claim more than the file holds: only Read
  // finds the real end.
  virtual std::optional<std::int64_t> Frames() const = 0;
  // What the window's title and messages call it.
  virtual const std::string& Name() const = 0;

  // Fills stereo (left, right, left, ...) with the next frames; returns how many were
  // read, fewer than asked only at the end. Throws AudioError on a read error, or at the
  // end when the audio stopped before the length Frames() gave; either way every frame
  // decoded before the fault has been returned by an earlier call.
  virtual std::size_t Read(std::span<float> stereo) = 0;

  // Moves past frames without delivering them; returns how many, fewer only at the end.
  // Throws AudioError as Read does.
  virtual std::int64_t Skip(std::int64_t frames) = 0;

  // Frames Read would return now without waiting: those a live capture has recorded and
  // not yet given out. 0 for a file, which never waits.
  virtual std::size_t Available() const { return 0; }
};

// Why libsndfile could not open a file that exists and is regular, for the user: from its
// error number and message (sf_error, sf_strerror) and the log of the open
// (SFC_GET_LOG_INFO), which tells where it gave up when the message does not.
std::string WhyNotOpened(int error, std::string_view message, std::string_view log);

// Opens a file libsndfile can read. Mono plays on both channels; of more than two
// channels the first two play. Throws AudioError for a missing, unreadable, empty or
// unknown file, or a directory.
std::unique_ptr<AudioSource> OpenAudioFile(const std::string& path);

}  // namespace ZembraFunctions::player
