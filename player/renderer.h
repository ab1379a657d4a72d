// Headless rendering: the whole file, off-screen, as fast as the machine allows, into
// numbered PNG frames or raw RGBA frames on a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_source.h"
#include <ZembraFunctions/host/image.h>
#include "options.h"

namespace zembra_player {

// Frames cannot be written; what() is "WHERE: reason", one line.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // number counts from 1. Throws OutputError.
  virtual void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) = 0;
};

// DIR/frame-000001.png, ...; creates DIR if missing. Throws OutputError when DIR cannot
// be created or written.
class PngFrames final : public FrameSink {
 public:
  explicit PngFrames(std::string directory);
  void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) override;

 private:
  std::string directory_;
};

// Width x height x 4 bytes a frame, R G B A, not premultiplied, rows top to bottom.
class RawFrames final : public FrameSink {
 public:
  RawFrames(std::FILE* stream, std::string name);
  void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) override;

 private:
  std::FILE* stream_;
  std::string name_;
  std::vector<std::uint32_t> rgba_;
};

struct RenderSettings {
  int width = 640, height = 200, fps = 10;
  std::optional<std::int64_t> frames;  // at most this many
  ZembraFunctions::Visualization::VisualizationTypes mode = ZembraFunctions::Visualization::VisualizationTypes::SPECTRUM;
  int bands = 128;
  ZembraFunctions::host::Color fore = ZembraFunctions::host::Color::Black;
  ZembraFunctions::host::Color back = ZembraFunctions::host::Color::Control;
  bool progress = false;  // a progress line on stderr
};

// How many frames a render of the source makes: frame n shows the audio up to n / fps
// seconds, and the last one reaches the end of the file (one loop of an endless source).
std::int64_t FrameCount(const AudioSource& source, const RenderSettings& settings);

// Renders the source's frames into the sink, driving a headless message loop so the
// control's 100 ms tick runs on virtual time. Returns the frames written.
std::int64_t Render(AudioSource& source, const RenderSettings& settings, FrameSink& sink);

}  // namespace zembra_player
