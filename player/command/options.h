// The player's command line: what to play, where to show or render it, and how it looks.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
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
  bool axis = false;     // --axis: a frequency axis and the level lines beside the view
  bool loop = false;     // --loop: the window plays the list again after its end
  bool quit_at_end = false;  // --quit-at-end: the window closes at the end of the list
  bool silent = false;   // no sound server even if one answers
  bool replace = false;  // --render DIR may remove the frames already there
  std::optional<std::string> config;  // --config FILE
  std::set<std::string> given;        // the long names of the options given
  bool help = false;
  bool version = false;
};

// A command line that makes no sense; what() is one line for the user.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name, over the settings file's (see
// ReadSettings): an option given on the command line wins over the file's line for it.
// Throws UsageError, naming the file, line and key for a line it cannot take.
Options ParseCommandLine(std::span<const char* const> args);

// Parses the arguments after the program name with getopt_long: long options may be
// abbreviated and take their value as --name=VALUE or --name VALUE, short ones as -xVALUE
// or -x VALUE, and everything after "--" is a file. With --capture and no =SOURCE, a single
// argument that is not an option names the source. Throws UsageError. Not reentrant
// (getopt keeps its state in globals); call it from one thread at a time.
Options ParseOptions(std::span<const char* const> args);

// "#rrggbbaa", or what GDK's colour parser reads: "#rrggbb", "#rgb", a CSS or X11 name
// such as "red", "rgb(255,0,0)" or "rgba(255,0,0,0.5)". Throws UsageError.
ZembraFunctions::host::Color ParseColor(const std::string& text);

// The settings file of the command line's --config FILE, or $XDG_CONFIG_HOME/zembra-player/config
// ($HOME/.config/... without XDG_CONFIG_HOME), empty when neither is set. Only --config's
// file must exist.
std::string SettingsPath(const std::optional<std::string>& config);

// One "key = value" line of a settings file, as the long option it stands for.
struct Setting {
  int line;
  std::string key, value;
};
// A settings file's lines: one "key = value" a line for any long option but help, version
// and config (a flag takes yes, no, true, false, on, off, 1 or 0), blank lines, and lines
// whose first character past any blanks is '#'. Throws UsageError naming the file and
// line for anything else, and for a file that cannot be read.
std::vector<Setting> ReadSettings(const std::string& path, std::string_view text);

std::string HelpText();

// "zembra-player VERSION" and the version of the library loaded, one line each.
std::string VersionText();

}  // namespace ZembraFunctions::player
