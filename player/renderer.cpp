// The headless render loop and its two kinds of output.
#include "renderer.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <bit>
#include <cstring>
#include <memory>

#include "builtin_signal.h"
#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/headless.h>
#include "player_visualization.h"
#include "sample_history.h"

namespace zembra_player {
namespace {

namespace host = ZembraFunctions::host;

// Renders the visualization without a window, as fast as the machine allows. FrameCount fixes the
// number of frames; for each one Render derives clock and audio position from the frame number,
// decodes the sound up to there into the history, paints the view into one reused image and hands
// that to a FrameSink. PngFrames writes a numbered file per frame, while RawFrames appends R, G,
// B, A bytes to a single stream. A failed write throws OutputError out of Render and so ends it.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The closure is the open FILE. A short write becomes an error status that Cairo hands back to
// PngFrames::Write.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                  : CAIRO_STATUS_WRITE_ERROR;
}

std::string FrameName(std::int64_t number) {
  // Room for the longest 64-bit number: 6 characters, up to 20 for digits and sign, 4 for the
  // suffix and the final null make 31.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(number));
  return name;
}

class Progress {
 public:
  Progress(bool enabled, std::int64_t total) : enabled_(enabled), total_(total) {}
  ~Progress() {
    if (shown_) std::fputc('\n', stderr);
  }
  void Update(std::int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Limits output to about ten updates a second, but lets the last frame through so that the
    // line ends at 100%.
    if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rrendering frame %lld of %lld (%lld%%)", static_cast<long long>(done),
                 static_cast<long long>(total_), static_cast<long long>(total_ ? done * 100 / total_ : 100));
    std::fflush(stderr);
  }

 private:
  bool enabled_, shown_ = false;
  std::int64_t total_;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

PngFrames::PngFrames(std::string directory) : directory_(std::move(directory)) {
  // EEXIST is also what a plain file of that name gives, hence the stat below.
  if (mkdir(directory_.c_str(), 0777) != 0 && errno != EEXIST)
    throw OutputError(directory_ + ": cannot create the directory: " + std::strerror(errno));
  struct stat st {};
  if (stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw OutputError(directory_ + ": is not a directory");
  // Creating a file in a directory takes both write and search permission.
  if (access(directory_.c_str(), W_OK | X_OK) != 0)
    throw OutputError(directory_ + ": cannot write frames there: " + std::strerror(errno));
}

void PngFrames::Write(const host::Image& frame, std::int64_t number) {
  const std::string path = directory_ + "/" + FrameName(number);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw OutputError(path + ": " + std::strerror(errno));
  // Cleared so that a value found after the call comes from this write, and saved before fclose
  // can change it.
  errno = 0;
  const bool written = cairo_surface_write_to_png_stream(frame.NativeSurface(), WriteToFile, file.get()) == CAIRO_STATUS_SUCCESS;
  const int write_errno = errno;
  // fclose flushes what is still buffered, so a full disk may show only here. It stands first in
  // the condition to run even when the write failed, and release() keeps the deleter from closing
  // the file twice.
  if (std::fclose(file.release()) != 0 || !written)
    throw OutputError(path + ": " + std::strerror(write_errno ? write_errno : errno ? errno : EIO));
}

RawFrames::RawFrames(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}

// Each RGBA pixel is built as one word whose bytes lie in memory as R, G, B, A.
static_assert(std::endian::native == std::endian::little, "raw frames are assembled as little-endian words");

void RawFrames::Write(const host::Image& frame, std::int64_t /*number*/) {
  const int w = frame.Width(), h = frame.Height();
  rgba_.resize(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = frame.Row(y);
    std::uint32_t* out = rgba_.data() + static_cast<std::size_t>(y) * w;
    // Opaque pixels need only their bytes reordered, in a loop that vectorises; the rare
    // others are unpremultiplied after.
    std::uint32_t all_alpha = 0xff000000u;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      // The top byte stays 0xff only if each pixel of the row is opaque.
      all_alpha &= p;
      // Swaps red and blue: 0xff112233 becomes 0xff332211, which lies in memory as 11 22 33 ff.
      out[x] = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
    }
    if ((all_alpha & 0xff000000u) == 0xff000000u) continue;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = row[x] >> 24;
      // Skipping alpha 0 also avoids dividing by zero below.
      if (a == 255 || a == 0) continue;
      auto* px = reinterpret_cast<std::uint8_t*>(out + x);
      // Adding a / 2 rounds to nearest: a channel of 64 at alpha 128 gives (16320 + 64) / 128 =
      // 128. A premultiplied channel is at most a, so the result stays within 255.
      for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>((px[c] * 255u + a / 2) / a);
    }
  }
  const std::size_t bytes = rgba_.size() * sizeof(std::uint32_t);
  // Flushed per frame, so a reader gets it whole and a write error surfaces at the frame
  // concerned.
  if (std::fwrite(rgba_.data(), 1, bytes, stream_) != bytes || std::fflush(stream_) != 0)
    throw OutputError(name_ + ": " + std::strerror(errno));
}

std::int64_t FrameCount(const AudioSource& source, const RenderSettings& settings) {
  const std::int64_t rate = source.SampleRate();
  const std::int64_t frames = source.Frames().value_or(rate * kBuiltinSignalSeconds);
  // Rounds up, so a started frame counts: at 44100 Hz and 30 fps, 44100 samples give 30 frames and
  // 44101 give 31.
  const std::int64_t count = (frames * settings.fps + rate - 1) / rate;
  return settings.frames ? std::min(count, *settings.frames) : count;
}

std::int64_t Render(AudioSource& source, const RenderSettings& settings, FrameSink& sink) {
  host::headless::MessageLoop loop;
  const std::int64_t rate = source.SampleRate();
  SampleHistory history;
  std::int64_t position = 0;
  PlayerVisualization view(history, [&] { return position; }, settings.mode);
  view.Fit(settings.width, settings.height);
  view.Colors(settings.fore, settings.back);
  view.Bands(settings.bands);
  view.Start();

  host::Image frame(settings.width, settings.height);
  std::vector<float> block(2 * 4096);
  bool ended = false;
  const std::int64_t total = FrameCount(source, settings);
  Progress progress(settings.progress, total);
  for (std::int64_t n = 1; n <= total; ++n) {
    // Worked out from n rather than by adding a fixed step, so rounding does not pile up: at 30
    // fps the clock reads 33, 66, 100 ms.
    loop.AdvanceClock(n * 1000 / settings.fps - loop.Now());
    // Frame n shows the sound at the end of its interval: at 44100 Hz and 30 fps, frame 1 stands
    // at 1470.
    position = n * rate / settings.fps;
    while (!ended && history.Written() < position) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(position - history.Written(), 4096));
      const std::size_t got = source.Read(std::span(block).first(2 * want));
      // A source that runs out early ends only the reading; the remaining frames are still painted
      // and written.
      ended = got == 0;
      history.Append(std::span(block).first(2 * got));
    }
    // The loop's own Render would also copy the frame to a front buffer; painting into
    // one image here spares that copy.
    frame.Clear(settings.back);
    {
      // The inner scope destroys the graphics object before the sink reads the image's pixels.
      host::CairoGraphics graphics(frame);
      loop.Paint(view, graphics);
    }
    sink.Write(frame, n);
    progress.Update(n);
  }
  return total;
}

}  // namespace zembra_player
