// Headless rendering: the whole file, off-screen, as fast as the machine allows, into
// numbered PNG frames or raw RGBA frames on a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_source.h"
#include <ZembraFunctions/analysis/analyser.h>
#include <ZembraFunctions/host/image.h>
#include "command/options.h"
#include "output/output_directory.h"

namespace ZembraFunctions::player {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // number counts from 1. Throws OutputError, or Interrupted once a stop signal was caught
  // (see stop_signals.h); nothing of a frame that was not written whole stays behind.
  virtual void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) = 0;

  // Whether the sink takes frames already in R, G, B, A byte order. Render then draws with
  // red and blue exchanged in every colour, over an opaque background, when it can (an
  // opaque background on a little-endian machine), and hands such frames to WriteRgba.
  virtual bool TakesRgbaOrder() const { return false; }
  // A frame whose pixels hold R, G, B, A bytes, every pixel opaque. Called only when
  // TakesRgbaOrder() is true; throws as Write does.
  virtual void WriteRgba(const ZembraFunctions::host::Image& frame, std::int64_t number);
};

// DIR/frame-000001.png, ...; creates DIR if missing. Throws OutputError as
// FrameDirectory does: when DIR cannot be created or written, or holds frames and
// replace is not set.
class PngFrames final : public FrameSink {
 public:
  explicit PngFrames(std::string directory, bool replace = false);
  void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) override;

 private:
  FrameDirectory directory_;
};

// Width x height x 4 bytes a frame, R G B A, not premultiplied, rows top to bottom. A
// stop signal ends a frame where the write stood (a pipe's reader may have stopped).
class RawFrames final : public FrameSink {
 public:
  RawFrames(std::FILE* stream, std::string name);
  void Write(const ZembraFunctions::host::Image& frame, std::int64_t number) override;
  // Opaque frames in R, G, B, A order are what this sink writes: they go out as they stand.
  bool TakesRgbaOrder() const override { return true; }
  void WriteRgba(const ZembraFunctions::host::Image& frame, std::int64_t number) override;

 private:
  void WriteBytes(int fd, const void* data, std::size_t size) const;

  std::FILE* stream_;
  std::string name_;
  std::vector<std::uint32_t> rgba_;  // a block of converted rows
};

struct RenderSettings {
  int width = 640, height = 200, fps = 10;
  std::optional<std::int64_t> frames;  // at most this many
  ZembraFunctions::Visualization::VisualizationTypes mode = ZembraFunctions::Visualization::VisualizationTypes::SPECTRUM;
  int bands = 128;
  analysis::FrequencyScale scale = analysis::FrequencyScale::Log;
  ZembraFunctions::host::Color fore = ZembraFunctions::host::Color::Black;
  ZembraFunctions::host::Color back = ZembraFunctions::host::Color::Control;
  bool progress = false;  // a progress line on stderr
  // The frequency axis and level scale beside a spectrum, in strips of the frame: the view
  // takes the rest.
  bool axis = false;
  // The number the first frame is written under: files rendered one after another
  // continue the one sequence.
  std::int64_t first_number = 1;
  // A source without an end (a capture) renders until `frames`, or until a stop signal,
  // rather than for one loop of the built-in signal.
  bool until_stopped = false;
};

struct Rendered {
  std::int64_t frames = 0;  // written to the sink
  // Why the audio ended before the source's length: a read error, or a file that holds
  // less than its header claims. The frames of the audio before it were still written.
  std::optional<AudioError> early_end;
};

// A render of one source in two steps: the view set up for the source, which may refuse
// it, then the frames. It drives a headless message loop of its own, so only one may
// exist at a time in a process.
class SourceRender {
 public:
  // Sets the view up for the source: the size, mode, bands and scale of settings. Throws
  // what that throws (std::invalid_argument for a sample rate the view cannot show). The
  // source must outlive it.
  SourceRender(AudioSource& source, const RenderSettings& settings);
  ~SourceRender();
  SourceRender(const SourceRender&) = delete;
  SourceRender& operator=(const SourceRender&) = delete;

  // Renders the source's frames into the sink, the control's 100 ms tick on virtual time;
  // called once. Frame n shows the audio at n / fps seconds (the spectrum's window centred
  // there, so the audio is read a little ahead); the last one reaches the real end of the
  // audio, wherever the header put it (or the end of one loop of an endless source),
  // unless settings.frames stops it first. Takes the colours and the rest from settings.
  // Throws what the sink throws.
  Rendered Run(const RenderSettings& settings, FrameSink& sink);

 private:
  struct View;
  AudioSource& source_;
  std::unique_ptr<View> view_;
};

// SourceRender(source, settings).Run(settings, sink).
Rendered Render(AudioSource& source, const RenderSettings& settings, FrameSink& sink);

}  // namespace ZembraFunctions::player
