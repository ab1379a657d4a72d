// Command-line parsing with getopt_long, the help text and the version.
#include "options.h"

#include <gdk/gdk.h>
#include <getopt.h>

#include <ZembraFunctions/version.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace zembra_player {
namespace {

using Mode = ZembraFunctions::Visualization::VisualizationTypes;

// Int is deduced from the two bounds, so both must have the same type unless the caller names it.
// The bounds are inclusive.
template <typename Int>
Int ParseInteger(std::string_view option, std::string_view text, Int lowest, Int highest) {
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that doesn't fit, so for "12a" end points at the 'a'
  // and the text is refused rather than read as 12. Leading blanks and a '+' are refused too, and
  // a number too large for Int comes back as an error, not a wrapped value.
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

// Splits at the first 'x': "640x200" gives 640 and 200. In "640x200x3" the height text is "200x3",
// which ParseInteger refuses, as it does the empty width of "x200".
void ParseSize(std::string_view text, Options& options) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) throw UsageError("--size wants WIDTHxHEIGHT, e.g. 640x200, not '" + std::string(text) + "'");
  options.width = ParseInteger("--size width", text.substr(0, x), 1, 8192);
  options.height = ParseInteger("--size height", text.substr(x + 1), 1, 8192);
}

int ParseBands(std::string_view text) {
  const int bands = ParseInteger("--bands", text, 8, 512);
  // A power of two has a single bit set, so clearing its lowest set bit leaves zero: 128 & 127 is
  // 0, while 96 & 95 is 64 and is refused. The range check before it has already ruled out 0, 1, 2
  // and 4.
  if (bands & (bands - 1)) throw UsageError("--bands wants 8, 16, 32, 64, 128, 256 or 512, not '" + std::string(text) + "'");
  return bands;
}

// Codes for options without a short letter. They start above any character value, so they can't
// collide with the letters, with ':' or with the 1 that stands for a file name.
enum LongOnly : int { kFore = 256, kBack, kReplace };

// A long option returns the same code as its short letter, so one case in ParseOptions serves
// both. The all-zero entry ends the table for getopt_long and for the loop in WhyNotLong. A new
// option with a short letter must be added to kShort as well.
constexpr option kOptions[] = {
    {"render", required_argument, nullptr, 'r'}, {"fps", required_argument, nullptr, 'f'},
    {"frames", required_argument, nullptr, 'n'}, {"mode", required_argument, nullptr, 'm'},
    {"size", required_argument, nullptr, 's'},   {"bands", required_argument, nullptr, 'b'},
    {"fg", required_argument, nullptr, kFore},   {"bg", required_argument, nullptr, kBack},
    {"replace", no_argument, nullptr, kReplace}, {"silent", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// A leading '-' hands over file names in place (so options may follow them, whatever
// POSIXLY_CORRECT says), ':' tells a missing value from an unknown option.
constexpr const char* kShort = "-:r:f:n:m:s:b:qhV";

// Why getopt_long refused `given`, a long option as written ("--fo=1").
std::string WhyNotLong(const std::string& given) {
  // For "--fo=1" the '=' is at 4, so the name is the 2 characters "fo". Without '=' find gives
  // npos, and the huge length that results makes substr take all the rest.
  const std::string name = given.substr(2, given.find('=') - 2);
  std::vector<std::string> matches;
  for (const option* o = kOptions; o->name; ++o) {
    // A full name is refused only for carrying a value it doesn't take, as in "--silent=1"; a
    // value that is missing is reported as ':' and never gets here.
    if (o->name == name) return "--" + name + " takes no value, not '" + given + "'";
    if (std::string_view(o->name).starts_with(name)) matches.push_back(std::string("--") + o->name);
  }
  if (matches.size() > 1) {
    std::string list;
    // Joins the candidates in table order: "--f=1" could be --fps, --frames or --fg.
    for (std::size_t i = 0; i < matches.size(); ++i) list += (i == 0 ? "" : i + 1 == matches.size() ? " or " : ", ") + matches[i];
    return "'" + given + "' could be " + list;
  }
  return "unknown option '" + given + "' (see --help)";
}

}  // namespace

ZembraFunctions::host::Color ParseColor(const std::string& text) {
  using ZembraFunctions::host::Color;
  // GTK 3's parser has no alpha in hex; read that form here.
  if (text.size() == 9 && text[0] == '#') {
    // Eight hex digits fill an unsigned of 32 bits exactly. If one of the nine characters is
    // wrong, control drops to the throw at the end without trying GDK's parser.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    // The text has alpha last and FromArgb takes it first: "#ff000080" gives alpha 128, red 255,
    // green 0 and blue 0.
    if (error == std::errc() && end == text.data() + text.size())
      return Color::FromArgb(value & 0xff, value >> 24, (value >> 16) & 0xff, (value >> 8) & 0xff);
  } else if (GdkRGBA rgba{}; !text.empty() && gdk_rgba_parse(&rgba, text.c_str())) {
    // GDK's channels run from 0 to 1. Rounding to the nearest step turns an alpha of 0.5, or
    // 127.5, into 128.
    const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return Color::FromArgb(byte(rgba.alpha), byte(rgba.red), byte(rgba.green), byte(rgba.blue));
  }
  throw UsageError("a colour is #rrggbb, #rrggbbaa or a name such as red, not '" + text + "'");
}

Options ParseOptions(std::span<const char* const> args) {
  // getopt_long skips the first element as the program's name, so one is put in front of the
  // arguments.
  std::vector<std::string> storage{"zembra-player"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of storage, so they are taken only after its last
  // insertion: growing the vector would move the strings and leave the pointers dangling.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  Options options;
  bool replace_asked = false;
  // Takes names from the loop and from behind "--", so the limit of one file holds across both. An
  // empty name must be refused, since an empty options.file means the built-in signal.
  auto file = [&](const std::string& name) {
    if (name.empty()) throw UsageError("the file name is empty");
    if (!options.file.empty()) throw UsageError("one file at a time: '" + options.file + "' and '" + name + "'");
    options.file = name;
  };
  // getopt keeps its position in globals, so without this a second call would go on where the
  // first one stopped.
  optind = 0;  // glibc starts afresh
  // Keeps getopt from printing its own messages on stderr; the errors leave here as UsageError
  // instead.
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv.data(), kShort, kOptions, nullptr)) != -1;) {
    // optarg is null for an option that takes no value.
    const std::string value = optarg ? optarg : "";
    switch (c) {
      // With the leading '-' in kShort, an argument that is no option arrives as code 1 with its
      // text in optarg.
      case 1: file(value); break;
      case 'r':
        // Both fields are set each time, so when --render is repeated the last one wins as a
        // whole, even if one names a directory and the other is "-".
        options.directory = value;
        options.output = value == "-" ? Output::Raw : Output::Frames;
        if (value.empty()) throw UsageError("--render needs a directory, or - for stdout");
        break;
      case 'f': options.fps = ParseInteger("--fps", value, 1, 1000); break;
      // The type is named because the bounds 1 and 2^40 differ in type and deduction would fail.
      case 'n': options.frames = ParseInteger<std::int64_t>("--frames", value, 1, std::int64_t{1} << 40); break;
      case 'm': options.mode = ParseMode(value); break;
      case 's': ParseSize(value, options); break;
      case 'b': options.bands = ParseBands(value); break;
      case kFore: options.fore = ParseColor(value); break;
      case kBack: options.back = ParseColor(value); break;
      // Only noted here, because the --render it depends on may come later on the command line.
      case kReplace: replace_asked = true; break;
      case 'q': options.silent = true; break;
      // Parsing goes on after --help and --version, so a mistake further along still throws.
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      case ':': {
        // A value can only be missing at the end of the arguments, so the last one read holds the
        // option. A long one is quoted as typed; a short one is named by optopt, since it may end
        // a cluster: "-qf" reports "-f needs a value".
        const std::string given = argv[optind - 1];
        throw UsageError((given.starts_with("--") ? given : std::string("-") + static_cast<char>(optopt)) + " needs a value");
      }
      default: {
        const std::string given = argv[optind - 1];
        if (given.starts_with("--")) throw UsageError(WhyNotLong(given));
        throw UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "' (see --help)");
      }
    }
  }
  // Only "--" leaves arguments unread, and all of them are file names, even one like "-x.wav".
  // Otherwise optind equals argc by now and nothing happens.
  for (int i = optind; i < argc; ++i) file(argv[i]);
  // Raw output has no directory to clear, so "--render -" with --replace is refused as well. A
  // request for help or the version is answered regardless.
  if (replace_asked && options.output != Output::Frames && !options.help && !options.version)
    throw UsageError("--replace goes with --render DIR");
  options.replace = replace_asked;
  return options;
}

// The text is a literal: defaults and limits such as 10 frames per second, 640x200 and 128 bands
// are repeated by hand, so a change in Options, kOptions or the parsers must be made here too.
// Being raw, it shows the \n and \x1b near its end as typed.
std::string HelpText() {
  return R"(Usage: zembra-player [OPTIONS] [FILE]

Shows FILE (WAV, FLAC, Ogg/Vorbis and whatever else libsndfile reads) as it plays,
as a spectrum analyser, an oscilloscope, or nothing. Without FILE it plays a
built-in stereo signal that loops. A left click steps through the views; a right
click picks the number of spectrum bands. Sound goes to PulseAudio when a sound
server answers; otherwise playback follows the wall clock in silence. A read error
partway through stops the sound, is reported on stderr and in the window's title,
and leaves the window open.

Without a display (no DISPLAY or WAYLAND_DISPLAY, or GTK cannot open it) and
without --render, it renders a few frames into a new directory under $TMPDIR
(or /tmp) and prints that directory's path.

Options (a long option may be shortened while it stays unambiguous, and takes its
value as --name VALUE or --name=VALUE; a short one as -x VALUE or -xVALUE):
  -r, --render DIR  render the whole file off-screen, as fast as possible, into
                    numbered PNG frames DIR/frame-000001.png, ... (DIR is created
                    if missing); with DIR '-', raw RGBA frames (width x height x 4
                    bytes each) to stdout, e.g. for
                    ffmpeg -f rawvideo -pix_fmt rgba -s 640x200 -r 10 -i - out.mp4
                    Frame n shows the audio up to n / FPS seconds. A render reads
                    to where the audio really ends, whatever length the header
                    gives, or whether it gives one at all.
                    DIR must not hold frames already (see --replace). Nothing else
                    in DIR is touched: a symbolic link, FIFO or anything but a
                    regular file under a frame's name stops the render before it
                    starts, naming it. Each frame is written under a hidden name
                    and gets its own only once complete.
      --replace     with --render DIR: remove the frames DIR holds first (the
                    old sequence, regular files only), then render
  -f, --fps N       frames per second of a render (default 10, the view's cadence)
  -n, --frames N    stop a render after N frames (default: the whole file; one
                    loop of the built-in signal)
  -m, --mode MODE   spectrum (default), scope or nothing
  -s, --size WxH    size of the view in pixels (default 640x200)
  -b, --bands N     spectrum bands: 8, 16, 32, 64, 128 (default), 256 or 512
      --fg COLOR    foreground: #rrggbb, #rrggbbaa, #rgb, a name such as red or
                    rebeccapurple, or rgb(...)/rgba(...) (default #000000)
      --bg COLOR    background, the same way (default #f0f0f0)
  -q, --silent      play on the wall clock without a sound server
  -h, --help        show this help
  -V, --version     show the player's version and that of the library loaded

Exit status:
  0    success
  1    a file cannot be read or written: FILE cannot be opened, or its audio
       ends early (a read error, or less audio than its header claims; the
       frames of the audio before that are rendered first); DIR holds frames
       and --replace was not given, or something is in the way; a disk is full;
       the help or version text cannot be written
  2    a command line that makes no sense
  SIGINT, SIGTERM or SIGHUP during a render: the frame being written is
  removed and the player dies of that signal (a shell shows 128 + its number).
Messages are one line each, "zembra-player: FILE: reason", with control bytes of
paths and arguments escaped (\n, \x1b, ...).
)";
}

// The first version is a macro fixed when the player was compiled, the second comes from a call
// into the library at run time, so the two can differ.
std::string VersionText() {
  return std::string("zembra-player ") + ZEMBRAFUNCTIONS_VERSION_STRING + "\nZembraFunctions library " +
         ZembraFunctionsVersion() + " (loaded)\n";
}

}  // namespace zembra_player
