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
  bool silent = false;  // no sound server even if one answers
  bool help = false;
};

// A command line that makes no sense; what() is one line for the user.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name; throws UsageError.
Options ParseOptions(std::span<const char* const> args);

// "#rrggbb" or "#rrggbbaa"; throws UsageError.
ZembraFunctions::host::Color ParseColor(const std::string& text);

std::string HelpText();

}  // namespace zembra_player
