// Command-line parsing and the help text.
#include "options.h"

#include <charconv>
#include <string_view>

namespace zembra_player {
namespace {

using Mode = ZembraFunctions::Visualization::VisualizationTypes;

template <typename Int>
Int ParseInteger(std::string_view option, std::string_view text, Int lowest, Int highest) {
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || value < lowest || value > highest)
    throw UsageError(std::string(option) + " wants a whole number from " + std::to_string(lowest) + " to " +
                     std::to_string(highest) + ", not '" + std::string(text) + "'");
  return value;
}

Mode ParseMode(std::string_view text) {
  if (text == "spectrum") return Mode::SPECTRUM;
  if (text == "scope") return Mode::SCOPE;
  if (text == "nothing") return Mode::NOTHING;
  throw UsageError("--mode wants spectrum, scope or nothing, not '" + std::string(text) + "'");
}

void ParseSize(std::string_view text, Options& options) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) throw UsageError("--size wants WIDTHxHEIGHT, e.g. 640x200, not '" + std::string(text) + "'");
  options.width = ParseInteger("--size width", text.substr(0, x), 1, 8192);
  options.height = ParseInteger("--size height", text.substr(x + 1), 1, 8192);
}

int ParseBands(std::string_view text) {
  const int bands = ParseInteger("--bands", text, 8, 512);
  if (bands & (bands - 1)) throw UsageError("--bands wants 8, 16, 32, 64, 128, 256 or 512, not '" + std::string(text) + "'");
  return bands;
}

}  // namespace

ZembraFunctions::host::Color ParseColor(const std::string& text) {
  const bool shape_ok = (text.size() == 7 || text.size() == 9) && text[0] == '#';
  unsigned value = 0;
  if (shape_ok) {
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (error == std::errc() && end == text.data() + text.size()) {
      if (text.size() == 7) value = value << 8 | 0xff;
      return ZembraFunctions::host::Color::FromArgb(value & 0xff, value >> 24, (value >> 16) & 0xff, (value >> 8) & 0xff);
    }
  }
  throw UsageError("a colour is #rrggbb or #rrggbbaa, not '" + text + "'");
}

Options ParseOptions(std::span<const char* const> args) {
  Options options;
  bool only_files = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError(std::string(arg) + " needs a value");
      return args[++i];
    };
    if (only_files || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!options.file.empty()) throw UsageError("one file at a time: '" + options.file + "' and '" + std::string(arg) + "'");
      options.file = arg;
      if (options.file.empty()) throw UsageError("the file name is empty");
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--render") {
      options.directory = value();
      options.output = options.directory == "-" ? Output::Raw : Output::Frames;
      if (options.directory.empty()) throw UsageError("--render needs a directory, or - for stdout");
    } else if (arg == "--fps") {
      options.fps = ParseInteger("--fps", value(), 1, 1000);
    } else if (arg == "--frames") {
      options.frames = ParseInteger<std::int64_t>("--frames", value(), 1, std::int64_t{1} << 40);
    } else if (arg == "--mode") {
      options.mode = ParseMode(value());
    } else if (arg == "--size") {
      ParseSize(value(), options);
    } else if (arg == "--bands") {
      options.bands = ParseBands(value());
    } else if (arg == "--fg") {
      options.fore = ParseColor(value());
    } else if (arg == "--bg") {
      options.back = ParseColor(value());
    } else if (arg == "--silent") {
      options.silent = true;
    } else {
      throw UsageError("unknown option '" + std::string(arg) + "' (see --help)");
    }
  }
  return options;
}

std::string HelpText() {
  return R"(Usage: zembra-player [OPTIONS] [FILE]

Shows FILE (WAV, FLAC, Ogg/Vorbis and whatever else libsndfile reads) as it plays,
as a spectrum analyser, an oscilloscope, or nothing. Without FILE it plays a
built-in stereo signal that loops. A left click steps through the views; a right
click picks the number of spectrum bands. Sound goes to PulseAudio when a sound
server answers; otherwise playback follows the wall clock in silence.

Without a display (no DISPLAY or WAYLAND_DISPLAY, or GTK cannot open it) and
without --render, it renders a few frames into a new directory under $TMPDIR
(or /tmp) and prints that directory's path.

Options:
  --render DIR     render the whole file off-screen, as fast as possible, into
                   numbered PNG frames DIR/frame-000001.png, ... (DIR is created
                   if missing); with DIR '-', raw RGBA frames (width x height x 4
                   bytes each) to stdout, e.g. for
                   ffmpeg -f rawvideo -pix_fmt rgba -s 640x200 -r 10 -i - out.mp4
                   Frame n shows the audio up to n / FPS seconds.
  --fps N          frames per second of a render (default 10, the view's cadence)
  --frames N       stop a render after N frames (default: the whole file; one
                   loop of the built-in signal)
  --mode MODE      spectrum (default), scope or nothing
  --size WxH       size of the view in pixels (default 640x200)
  --bands N        spectrum bands: 8, 16, 32, 64, 128 (default), 256 or 512
  --fg COLOR       foreground, #rrggbb or #rrggbbaa (default #000000)
  --bg COLOR       background (default #f0f0f0)
  --silent         play on the wall clock without a sound server
  -h, --help       show this help

Exit status: 0 on success, 1 when a file cannot be read or written, 2 for a
command line that makes no sense.
)";
}

}  // namespace zembra_player
