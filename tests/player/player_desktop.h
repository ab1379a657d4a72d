// Helpers of the desktop-visualiser tests: tones at chosen frequencies, and reading the
// player's raw RGBA frames back as bars.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZembraFunctions::player::testing {

// seconds of a stereo sine at hz (amplitude 0.5) at 44.1 kHz, in the format given.
inline std::string WriteSine(const std::string& path, double hz, double seconds, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(std::llround(seconds * info.samplerate));
  std::vector<float> samples(static_cast<std::size_t>(2 * frames));
  for (sf_count_t n = 0; n < frames; ++n)
    samples[2 * n] = samples[2 * n + 1] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * n / info.samplerate));
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
  return path;
}

// One raw RGBA frame of the player's output.
struct RawFrame {
  int width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;

  std::uint32_t At(int x, int y) const {
    const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
    return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  }
  // Pixels of column x that differ from the background colour (0xRRGGBB).
  int Ink(int x, std::uint32_t background) const {
    int n = 0;
    for (int y = 0; y < height; ++y) n += At(x, y) != background;
    return n;
  }
  // The column with the most ink; the lowest of equals.
  int TallestColumn(std::uint32_t background) const {
    int best = 0, best_ink = -1;
    for (int x = 0; x < width; ++x)
      if (const int ink = Ink(x, background); ink > best_ink) best = x, best_ink = ink;
    return best;
  }
};

// Splits the bytes of --render - into frames of width x height.
inline std::vector<RawFrame> SplitFrames(const std::string& bytes, int width, int height) {
  const std::size_t size = static_cast<std::size_t>(width) * height * 4;
  if (size == 0 || bytes.size() % size != 0) throw std::runtime_error("the raw output is not whole frames");
  std::vector<RawFrame> frames;
  for (std::size_t at = 0; at < bytes.size(); at += size)
    frames.push_back({width, height, reinterpret_cast<const std::uint8_t*>(bytes.data() + at)});
  return frames;
}

}  // namespace ZembraFunctions::player::testing
