// The player's command line: what to play, where to show or render it, and how it looks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/visualization/visualization.h>

#include "analysis/player_visualization.h"
#include "command/theme.h"

namespace ZembraFunctions::player {

enum class Output {
  Window,  // a window where there is a display, else a short render into a new directory
  Frames,  // numbered PNG frames into a directory
  Raw,     // raw RGBA frames on stdout
};

struct Options {
  std::vector<std::string> paths;     // files and folders, in order; none: the built-in signal
  std::vector<std::string> patterns;  // --match, for the files in folders; none: DefaultAudioPatterns()
  // --capture: what the desktop plays instead of a file; the source's name, or empty for
  // the monitor of the default output.
  std::optional<std::string> capture;
  Output output = Output::Window;
  std::string directory;  // for Output::Frames
  int fps = 10;
  std::optional<std::int64_t> frames;  // renders stop after this many
  ZembraFunctions::Visualization::VisualizationTypes mode = ZembraFunctions::Visualization::VisualizationTypes::SPECTRUM;
  int width = 640, height = 200;
  int bands = 128;
  FrequencyScale scale = FrequencyScale::Log;
  Theme theme = Theme::Dark;
  std::optional<ZembraFunctions::host::Color> fore, back;  // --fg, --bg: over the theme's
  bool silent = false;   // no sound server even if one answers
  bool replace = false;  // --render DIR may remove the frames already there
  bool help = false;
  bool version = false;
};

// A command line that makes no sense; what() is one line for the user.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name with getopt_long: long options may be
// abbreviated and take their value as --name=VALUE or --name VALUE, short ones as -xVALUE
// or -x VALUE, and everything after "--" is a file. With --capture and no =SOURCE, a single
// argument that is not an option names the source. Throws UsageError. Not reentrant
// (getopt keeps its state in globals); call it from one thread at a time.
Options ParseOptions(std::span<const char* const> args);

// "#rrggbbaa", or what GDK's colour parser reads: "#rrggbb", "#rgb", a CSS or X11 name
// such as "red", "rgb(255,0,0)" or "rgba(255,0,0,0.5)". Throws UsageError.
ZembraFunctions::host::Color ParseColor(const std::string& text);

std::string HelpText();

// "zembra-player VERSION" and the version of the library loaded, one line each.
std::string VersionText();

}  // namespace ZembraFunctions::player
