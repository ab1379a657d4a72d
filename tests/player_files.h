// Audio files the player tests generate, in a directory of their own that goes with the test.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace zembra_player::testing {

// Owns a fresh directory from construction to destruction. Copying is deleted because two owners
// would both remove the same path.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zembra-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so path_ can be set only after the call.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // Restores the owner's rights first, since a directory a test made unwritable could not be
    // emptied. The error_code overloads report failures there instead of throwing out of a
    // destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// seconds of a sine per channel (440 Hz, then 660, 880, ...) at 44.1 kHz; returns the path.
inline std::string WriteTone(const std::string& path, double seconds, int channels = 2, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // There is no handle after a failed open, and passing null asks libsndfile for the error of that
  // open.
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  // Rounds because a product such as 1.05 * 44100 may fall just below 46305 in floating point, and
  // truncation would then lose a frame.
  const auto frames = static_cast<sf_count_t>(std::llround(seconds * info.samplerate));
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (sf_count_t n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c)
      samples[n * channels + c] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220.0 * (c + 2) * n / info.samplerate));
  // The count is in frames, not single samples. The file is complete only after sf_close.
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return path;
}

inline std::string WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace zembra_player::testing
