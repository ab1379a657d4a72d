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

// What a render takes from the options; its colours come later (see ColorsOf).
RenderSettings SettingsOf(const Options& options) {
  RenderSettings settings;
  settings.width = options.width;
  settings.height = options.height;
  settings.fps = options.fps;
  settings.frames = options.frames;
  settings.mode = options.mode;
  settings.bands = options.bands;
  settings.scale = options.scale;
  settings.progress = isatty(STDERR_FILENO);
  settings.axis = options.axis;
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

// The exit status once something played, the same for a render and a window: 1 when a
// file was skipped (it could not be opened or shown), when audio ended early (a read
// error, or less audio than the header claims) or a capture stopped; 0 otherwise.
int ExitStatus(int skipped, int ended_early) { return skipped > 0 || ended_early > 0 ? 1 : 0; }

// What plays: the files of a playlist one after another, or a capture.
struct Playing {
  std::unique_ptr<Playlist> playlist;  // null for a capture
  std::unique_ptr<AudioSource> capture;
  int skipped = 0;  // files that could not be opened or shown, each told in a line
};

// A render of what plays, file after file: each is set up for the view as it is opened,
// so one the view cannot show is skipped like one that does not open.
class Renders {
 public:
  // The sources are set up with the size, mode, bands and scale of settings.
  Renders(Playing& playing, const RenderSettings& settings) : playing_(playing), settings_(settings) {}

  // The next source that plays, its view set up; null when none is left (a capture plays
  // once).
  AudioSource* Next() {
    render_.reset();
    if (playing_.playlist) {
      source_ = playing_.playlist->Next([this](AudioSource& source) { render_.emplace(source, settings_); });
    } else if (playing_.capture) {
      source_ = std::move(playing_.capture);
      try {
        render_.emplace(*source_, settings_);
      } catch (const std::exception& e) {
        throw AudioError("capture", e.what());
      }
    } else {
      source_.reset();
    }
    return source_.get();
  }

  Rendered Run(const RenderSettings& settings, FrameSink& sink) { return render_->Run(settings, sink); }

 private:
  Playing& playing_;
  const RenderSettings settings_;
  std::unique_ptr<AudioSource> source_;
  std::optional<SourceRender> render_;  // for source_
};

// Renders what plays into the sink, file after file in the one sequence; the number of
// files whose audio ended early.
int RenderAll(Renders& renders, RenderSettings settings, FrameSink& sink) {
  int ended_early = 0;
  for (bool more = true; more; more = renders.Next() != nullptr) {
    const Rendered rendered = renders.Run(settings, sink);
    // The frames of the audio there is were written either way.
    if (rendered.early_end) {
      Report(rendered.early_end->what());
      ++ended_early;
    }
    settings.first_number += rendered.frames;
    if (settings.frames && (*settings.frames -= rendered.frames) <= 0) break;
  }
  return ended_early;
}

int NothingToPlay(const Playing& playing) {
  if (!playing.skipped) Report("no audio files to play");
  return 1;
}

int Run(const Options& options, Desktop* desktop) {
  std::optional<StopSignals> stop_signals;
  if (options.output != Output::Window) stop_signals.emplace();
  Playing playing;
  if (options.capture && desktop) {
    playing.capture = desktop->OpenCapture(*options.capture);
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
        std::move(paths), [](const std::string& path) { return path.empty() ? BuiltinSignal() : OpenAudioFile(path); }, skip);
  }
  RenderSettings settings = SettingsOf(options);
  if (options.output != Output::Window) {
    Renders renders(playing, settings);
    if (!renders.Next()) return NothingToPlay(playing);
    std::unique_ptr<FrameSink> sink;
    if (options.output == Output::Frames) {
      sink = std::make_unique<PngFrames>(options.directory, options.replace);
    } else {
      if (isatty(STDOUT_FILENO)) throw UsageError("raw frames go to a pipe or a file, not to a terminal");
      sink = std::make_unique<RawFrames>(stdout, "stdout");
    }
    const ThemeColors colors = ColorsOf(options, desktop);
    settings.fore = colors.fore;
    settings.back = colors.back;
    const int ended_early = RenderAll(renders, settings, *sink);
    return ExitStatus(playing.skipped, ended_early);
  }
  if (!desktop) throw std::logic_error("a window needs the desktop program");
  const std::string no_display = desktop->WhyNoDisplay();
  if (no_display.empty()) {
    const ThemeColors colors = ColorsOf(options, desktop);
    if (!playing.playlist) return ExitStatus(0, desktop->RunCaptureWindow(*playing.capture, options, colors));
    const std::optional<int> ended_early = desktop->RunWindow(*playing.playlist, options, colors);
    if (!ended_early) return NothingToPlay(playing);
    return ExitStatus(playing.skipped, *ended_early);
  }
  // Without a display, the first file alone, into a directory of its own.
  stop_signals.emplace();
  settings.frames = options.frames.value_or(kFramesWithoutDisplay);
  Renders renders(playing, settings);
  AudioSource* const source = renders.Next();
  if (!source) return NothingToPlay(playing);
  const ThemeColors colors = ColorsOf(options, desktop);
  settings.fore = colors.fore;
  settings.back = colors.back;
  const std::string directory = NewFramesDirectory();
  PngFrames sink(directory);
  const Rendered rendered = renders.Run(settings, sink);
  Report(no_display + ", so " + std::to_string(rendered.frames) + " frames of the " + source->Name() +
         " were rendered instead, into:");
  Print(directory + "\n");
  if (rendered.early_end) Report(rendered.early_end->what());
  return ExitStatus(playing.skipped, rendered.early_end ? 1 : 0);
}

}  // namespace

int RunCommand(int argc, char** argv, Desktop* desktop) {
  // A closed pipe on stdout is reported as an error, not a crash.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    const Options options = ParseCommandLine(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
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
