// The player's command line: what plays, and where it is shown.
#include "command/command.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_source.h"
#include "audio/builtin_signal.h"
#include "command/desktop_handover.h"
#include "command/messages.h"
#include "command/options.h"
#include "audio/playlist.h"
#include "output/renderer.h"
#include "output/stop_signals.h"
#include "command/theme.h"

namespace ZembraFunctions::player {
namespace {

// Frames the player renders when there is no display to show a window on.
constexpr std::int64_t kFramesWithoutDisplay = 10;

RenderSettings SettingsOf(const Options& options, const ThemeColors& colors) {
  RenderSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.fps = options.fps;
  settings.frames = options.frames;
  settings.mode = options.mode;
  settings.bands = options.bands;
  settings.scale = options.scale;
  settings.fore = colors.fore;
  settings.back = colors.back;
  settings.progress = isatty(STDERR_FILENO);
  settings.until_stopped = options.capture.has_value();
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

// Writes text to stdout and makes sure it got there.
void Print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0)
    throw OutputError(std::string("stdout: ") + std::strerror(errno));
}

// The theme's colours, --fg and --bg over them. The system theme is GTK's, which needs a
// display; without one the default stands in, said once.
ThemeColors ColorsOf(const Options& options, Desktop* desktop) {
  ThemeColors colors = FixedColors(options.theme);
  if (options.theme == Theme::System && desktop) {
    if (desktop->WhyNoDisplay().empty())
      colors = desktop->SystemColors();
    else
      Report("--theme system asks GTK, which needs a display; using dark");
  }
  if (options.fore) colors.fore = *options.fore;
  if (options.back) colors.back = *options.back;
  return colors;
}

// What plays: the files of a playlist one after another, or a capture.
struct Playing {
  std::unique_ptr<Playlist> playlist;  // null for a capture
  std::unique_ptr<AudioSource> source;  // the first file, or the capture
  int skipped = 0;                      // files that could not be read, each told in a line
};

// Renders what plays into the sink, file after file in the one sequence; the exit status.
int RenderAll(Playing& playing, RenderSettings settings, FrameSink& sink) {
  int status = 0;
  for (std::unique_ptr<AudioSource> source = std::move(playing.source); source;
       source = playing.playlist ? playing.playlist->Next() : nullptr) {
    const Rendered rendered = Render(*source, settings, sink);
    // The frames of the audio there is were written either way.
    if (rendered.early_end) {
      Report(rendered.early_end->what());
      status = 1;
    }
    settings.first_number += rendered.frames;
    if (settings.frames && (*settings.frames -= rendered.frames) <= 0) break;
  }
  return playing.skipped ? 1 : status;
}

int Run(const Options& options, Desktop* desktop) {
  std::optional<StopSignals> stop_signals;
  if (options.output != Output::Window) stop_signals.emplace();
  Playing playing;
  if (options.capture && desktop) {
    playing.source = desktop->OpenCapture(*options.capture);
  } else {
    const Reporter skip = [&](const std::string& line) {
      Report(line);
      ++playing.skipped;
    };
    // Without paths, one entry that no command line can give stands for the built-in signal.
    const std::vector<std::string>& patterns = options.patterns.empty() ? DefaultAudioPatterns() : options.patterns;
    std::vector<std::string> paths =
        options.paths.empty() ? std::vector<std::string>{""} : ExpandPaths(options.paths, patterns, skip);
    playing.playlist = std::make_unique<Playlist>(
        std::move(paths), [](const std::string& path) { return Analysable(path.empty() ? BuiltinSignal() : OpenAudioFile(path)); }, skip);
    playing.source = playing.playlist->Next();
    if (!playing.source) {
      if (!playing.skipped) Report("no audio files to play");
      return 1;
    }
  }
  switch (options.output) {
    case Output::Frames: {
      PngFrames sink(options.directory, options.replace);
      return RenderAll(playing, SettingsOf(options, ColorsOf(options, desktop)), sink);
    }
    case Output::Raw: {
      if (isatty(STDOUT_FILENO)) throw UsageError("raw frames go to a pipe or a file, not to a terminal");
      RawFrames sink(stdout, "stdout");
      return RenderAll(playing, SettingsOf(options, ColorsOf(options, desktop)), sink);
    }
    case Output::Window:
      break;
  }
  if (!desktop) throw std::logic_error("a window needs the desktop program");
  const std::string no_display = desktop->WhyNoDisplay();
  if (no_display.empty()) {
    const ThemeColors colors = ColorsOf(options, desktop);
    if (playing.playlist)
      desktop->RunWindow(*playing.playlist, std::move(playing.source), options, colors);
    else
      desktop->RunCaptureWindow(*playing.source, options, colors);
    return playing.skipped ? 1 : 0;
  }
  stop_signals.emplace();
  RenderSettings settings = SettingsOf(options, ColorsOf(options, desktop));
  settings.frames = options.frames.value_or(kFramesWithoutDisplay);
  const std::string directory = NewFramesDirectory();
  PngFrames sink(directory);
  const Rendered rendered = Render(*playing.source, settings, sink);
  Report(no_display + ", so " + std::to_string(rendered.frames) + " frames of the " + playing.source->Name() +
                        " were rendered instead, into:");
  Print(directory + "\n");
  if (rendered.early_end) {
    Report(rendered.early_end->what());
    return 1;
  }
  return playing.skipped ? 1 : 0;
}

}  // namespace

int RunCommand(int argc, char** argv, Desktop* desktop) {
  // A closed pipe on stdout is reported as an error, not a crash.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Options options = ParseOptions(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (options.help || options.version) {
      Print(options.help ? HelpText() : VersionText());
      return 0;
    }
    if (!desktop && NeedsDesktop(options)) HandOverToDesktop(argv);
    return Run(options, desktop);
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

}  // namespace ZembraFunctions::player
