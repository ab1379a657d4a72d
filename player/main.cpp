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
#include <optional>
#include <string>
#include <vector>

#include "audio_source.h"
#include "builtin_signal.h"
#include "messages.h"
#include "options.h"
#include "player_window.h"
#include "renderer.h"
#include "stop_signals.h"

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

// A render's exit status: the frames of the audio there is were written either way.
int Finish(const Rendered& rendered) {
  if (!rendered.early_end) return 0;
  Report(rendered.early_end->what());
  return 1;
}

// Writes text to stdout and makes sure it got there.
void Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    throw OutputError(std::string("stdout: ") + std::strerror(errno));
}

int Run(const Options& options) {
  const std::unique_ptr<AudioSource> source = options.file.empty() ? BuiltinSignal() : OpenAudioFile(options.file);
  std::optional<StopSignals> stop_signals;
  if (options.output != Output::Window) stop_signals.emplace();
  switch (options.output) {
    case Output::Frames: {
      PngFrames sink(options.directory, options.replace);
      return Finish(Render(*source, SettingsOf(options), sink));
    }
    case Output::Raw: {
      if (isatty(STDOUT_FILENO)) throw UsageError("raw frames go to a pipe or a file, not to a terminal");
      RawFrames sink(stdout, "stdout");
      return Finish(Render(*source, SettingsOf(options), sink));
    }
    case Output::Window:
      break;
  }
  const std::string no_display = WhyNoDisplay();
  if (no_display.empty()) {
    RunWindow(*source, options);
    return 0;
  }
  stop_signals.emplace();
  RenderSettings settings = SettingsOf(options);
  settings.frames = options.frames.value_or(kFramesWithoutDisplay);
  const std::string directory = NewFramesDirectory();
  PngFrames sink(directory);
  const Rendered rendered = Render(*source, settings, sink);
  Report(no_display + ", so " + std::to_string(rendered.frames) + " frames of the " + source->Name() +
         " were rendered instead, into:");
  Print(directory + "\n");
  return Finish(rendered);
}

}  // namespace
}  // namespace zembra_player

int main(int argc, char** argv) {
  using namespace zembra_player;
  // A closed pipe on stdout is reported as an error, not a crash.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Options options = ParseOptions(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (options.help || options.version) {
      Print(options.help ? HelpText() : VersionText());
      return 0;
    }
    return Run(options);
  } catch (const Interrupted& stop) {
    // Unwinding removed the frame being written.
    DieOf(stop.signal);
  } catch (const UsageError& e) {
    Report(e.what());
    return 2;
  } catch (const std::exception& e) {
    Report(e.what());
    return 1;
  }
}
