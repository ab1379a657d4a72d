// zembra-player: plays an audio file (or a built-in signal) and shows it in the
// Visualization control, in a window or rendered off-screen.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio_source.h"
#include "builtin_signal.h"
#include "options.h"
#include "player_window.h"
#include "renderer.h"

namespace zembra_player {
namespace {

// Frames the player renders when there is no display to show a window on.
constexpr std::int64_t kFramesWithoutDisplay = 10;

RenderSettings SettingsOf(const Options& options) {
  RenderSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.fps = options.fps;
  settings.frames = options.frames;
  settings.mode = options.mode;
  settings.bands = options.bands;
  settings.fore = options.fore;
  settings.back = options.back;
  settings.progress = isatty(STDERR_FILENO);
  return settings;
}

std::string NewFramesDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/zembra-frames-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw OutputError(pattern + ": cannot create a directory for frames: " + std::strerror(errno));
  return buffer.data();
}

// Why no window can be shown, or empty when GTK opened a display.
std::string WhyNoDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) return "no display";
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open display '") + (x11 && *x11 ? x11 : wayland) + "'";
  return {};
}

int Run(const Options& options) {
  const std::unique_ptr<AudioSource> source = options.file.empty() ? BuiltinSignal() : OpenAudioFile(options.file);
  switch (options.output) {
    case Output::Frames: {
      PngFrames sink(options.directory);
      Render(*source, SettingsOf(options), sink);
      return 0;
    }
    case Output::Raw: {
      if (isatty(STDOUT_FILENO)) throw UsageError("raw frames go to a pipe or a file, not to a terminal");
      RawFrames sink(stdout, "stdout");
      Render(*source, SettingsOf(options), sink);
      return 0;
    }
    case Output::Window:
      break;
  }
  const std::string no_display = WhyNoDisplay();
  if (no_display.empty()) {
    RunWindow(*source, options);
    return 0;
  }
  RenderSettings settings = SettingsOf(options);
  settings.frames = options.frames.value_or(kFramesWithoutDisplay);
  const std::string directory = NewFramesDirectory();
  PngFrames sink(directory);
  const std::int64_t frames = Render(*source, settings, sink);
  std::fprintf(stderr, "zembra-player: %s, so %lld frames of the %s were rendered instead, into:\n", no_display.c_str(),
               static_cast<long long>(frames), source->Name().c_str());
  std::printf("%s\n", directory.c_str());
  return 0;
}

}  // namespace
}  // namespace zembra_player

int main(int argc, char** argv) {
  using namespace zembra_player;
  // A closed pipe on stdout is reported as an error, not a crash.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Options options = ParseOptions(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (options.help) {
      std::fputs(HelpText().c_str(), stdout);
      return 0;
    }
    return Run(options);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "zembra-player: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zembra-player: %s\n", e.what());
    return 1;
  }
}
