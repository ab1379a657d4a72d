// Audio files the player tests generate, in a directory of their own that goes with the test.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZembraFunctions::player::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zembra-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// seconds of a sine per channel (440 Hz, then 660, 880, ...) at rate (44.1 kHz); returns the path.
inline std::string WriteTone(const std::string& path, double seconds, int channels = 2, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                             int rate = 44100) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(std::llround(seconds * info.samplerate));
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (sf_count_t n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c)
      samples[n * channels + c] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220.0 * (c + 2) * n / info.samplerate));
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return path;
}

inline std::string WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Runs a shell command line of the Debian tools the tests use (flac, oggenc).
inline void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("failed: " + command + " (scripts/install-deps.sh installs flac and vorbis-tools)");
}

// A complete FLAC of seconds of the tone as an encoder writes it into a pipe: it cannot
// seek back to fill in the length, so the header gives none.
inline std::string WritePipedFlac(const std::string& path, double seconds) {
  const std::string raw = WriteTone(path + ".raw", seconds, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE);
  Shell("flac --silent --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -c - < '" +
        raw + "' 2>/dev/null | cat > '" + path + "'");
  std::filesystem::remove(raw);
  return path;
}

// seconds of the tone encoded by oggenc.
inline std::string WriteOggenc(const std::string& path, double seconds) {
  const std::string wav = WriteTone(path + ".wav", seconds);
  Shell("oggenc --quiet -o '" + path + "' '" + wav + "'");
  std::filesystem::remove(wav);
  return path;
}

// What libsndfile's header reading gives as the length.
inline std::int64_t HeaderFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  sf_close(file);
  return info.frames;
}

// Keeps the first `fraction` of a file's bytes, as an interrupted download or copy does;
// returns the path.
inline std::string Truncate(const std::string& path, double fraction) {
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(fraction * std::filesystem::file_size(path)));
  return path;
}

// Rewrites the sample count in a FLAC file's STREAMINFO block (36 bits, 0 for "unknown").
inline std::string SetFlacSampleCount(const std::string& path, std::uint64_t count) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char bytes[26];
  file.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  if (!file || std::string(bytes, bytes + 4) != "fLaC") throw std::runtime_error(path + ": not a FLAC file");
  // Bytes 18..25: sample rate (20 bits), channels (3), bits per sample (5), sample count (36).
  std::uint64_t packed = 0;
  for (int i = 18; i < 26; ++i) packed = packed << 8 | bytes[i];
  packed = (packed & ~((std::uint64_t{1} << 36) - 1)) | (count & ((std::uint64_t{1} << 36) - 1));
  for (int i = 25; i >= 18; --i, packed >>= 8) bytes[i] = static_cast<unsigned char>(packed);
  file.seekp(18);
  file.write(reinterpret_cast<const char*>(bytes + 18), 8);
  return path;
}

// Frames libsndfile decodes from path before its end or its first error: the length of
// the audio a file really holds.
inline std::int64_t DecodableFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
  std::int64_t frames = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(file, block.data(), 4096);
    if (got > 0) frames += got;
    if (got <= 0 || sf_error(file) != SF_ERR_NO_ERROR) break;
  }
  sf_close(file);
  return frames;
}

}  // namespace ZembraFunctions::player::testing
