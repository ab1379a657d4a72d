// The player's command line: what to play, where to show or render it, and how it looks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include <ZembraFunctions/host/color.h>
#include <ZembraFunctions/visualization/visualization.h>

namespace zembra_player {

enum class Output {
  Window,  // a window where there is a display, else a short render into a new directory
  Frames,  // numbered PNG frames into a directory
  Raw,     // raw RGBA frames on stdout
};

struct Options {
  std::string file;  // empty: the built-in signal
  Output output = Output::Window;
  std::string directory;  // for Output::Frames
  int fps = 10;
  std::optional<std::int64_t> frames;  // renders stop after this many
  ZembraFunctions::Visualization::VisualizationTypes mode = ZembraFunctions::Visualization::VisualizationTypes::SPECTRUM;
  int width = 640, height = 200;
  int bands = 128;
  ZembraFunctions::host::Color fore = ZembraFunctions::host::Color::Black;
  ZembraFunctions::host::Color back = ZembraFunctions::host::Color::Control;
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
// or -x VALUE, and everything after "--" is a file. Throws UsageError. Not reentrant
// (getopt keeps its state in globals); call it from one thread at a time.
Options ParseOptions(std::span<const char* const> args);

// "#rrggbbaa", or what GDK's colour parser reads: "#rrggbb", "#rgb", a CSS or X11 name
// such as "red", "rgb(255,0,0)" or "rgba(255,0,0,0.5)". Throws UsageError.
ZembraFunctions::host::Color ParseColor(const std::string& text);

std::string HelpText();

// "zembra-player VERSION" and the version of the library loaded, one line each.
std::string VersionText();

}  // namespace zembra_player
