// Command-line parsing with getopt_long, the help text and the version.
#include "command/options.h"

#include <dlfcn.h>
#include <getopt.h>

#include <ZembraFunctions/version.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace ZembraFunctions::player {
namespace {

using Mode = ZembraFunctions::Visualization::VisualizationTypes;

// The number must fill the whole text: "10x", "+5" and " 5" are refused, and from_chars reports an
// overflow as an error instead of wrapping. "-5" does parse for a signed Int and is then caught by
// the range, whose two ends are both allowed.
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

// Splits at the first x, so "640x200x1" leaves "200x1" as the height and "x200" an empty width;
// ParseInteger refuses both.
void ParseSize(std::string_view text, Options& options) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) throw UsageError("--size wants WIDTHxHEIGHT, e.g. 640x200, not '" + std::string(text) + "'");
  options.width = ParseInteger("--size width", text.substr(0, x), 1, 8192);
  options.height = ParseInteger("--size height", text.substr(x + 1), 1, 8192);
}

int ParseBands(std::string_view text) {
  const int bands = ParseInteger("--bands", text, 8, 512);
  // A power of two has one bit set, so clearing its lowest bit leaves 0: 64 & 63 is 0, but 96 & 95
  // is 64 and is refused. The range above has already ruled out 0, which would pass this test.
  if (bands & (bands - 1)) throw UsageError("--bands wants 8, 16, 32, 64, 128, 256 or 512, not '" + std::string(text) + "'");
  return bands;
}

FrequencyScale ParseScale(std::string_view text) {
  if (text == "log") return FrequencyScale::Log;
  if (text == "linear") return FrequencyScale::Linear;
  throw UsageError("--scale wants log or linear, not '" + std::string(text) + "'");
}

Theme ParseTheme(std::string_view text) {
  if (const std::optional<Theme> theme = ThemeNamed(text)) return *theme;
  throw UsageError("--theme wants " + std::string(kThemeNames) + ", not '" + std::string(text) + "'");
}

// Starting at 256 keeps these values clear of the character codes of the short options and of the
// 1 that getopt_long returns for a file name.
enum LongOnly : int { kFore = 256, kBack, kReplace, kCapture, kScale, kMatch, kTheme, kAxis, kLoop, kQuitAtEnd, kConfig };

// These names are also the keys of the settings file and what Options::given records, so renaming
// one changes all three. A new option needs a case in ParseOptions too, a letter in kShort if it
// has a short form, and an entry in kFlags if it is a flag the settings file may set. The null row
// ends the loops over the table.
constexpr option kOptions[] = {
    {"render", required_argument, nullptr, 'r'}, {"fps", required_argument, nullptr, 'f'},
    {"frames", required_argument, nullptr, 'n'}, {"mode", required_argument, nullptr, 'm'},
    {"size", required_argument, nullptr, 's'},   {"bands", required_argument, nullptr, 'b'},
    {"fg", required_argument, nullptr, kFore},   {"bg", required_argument, nullptr, kBack},
    {"replace", no_argument, nullptr, kReplace}, {"silent", no_argument, nullptr, 'q'},
    {"capture", optional_argument, nullptr, kCapture}, {"scale", required_argument, nullptr, kScale},
    {"match", required_argument, nullptr, kMatch},     {"theme", required_argument, nullptr, kTheme},
    {"axis", no_argument, nullptr, kAxis},             {"loop", no_argument, nullptr, kLoop},
    {"quit-at-end", no_argument, nullptr, kQuitAtEnd}, {"config", required_argument, nullptr, kConfig},
    {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// A leading '-' hands over file names in place (so options may follow them, whatever
// POSIXLY_CORRECT says), ':' tells a missing value from an unknown option.
constexpr const char* kShort = "-:r:f:n:m:s:b:qhV";

// The long name of what getopt_long returned as c (its index in kOptions, or -1 for a
// short option).
std::string NameOf(int c, int long_index) {
  // The index leads to the full name even when the option was shortened: --fr=5 is recorded as
  // "frames". Without an index the returned letter is looked up by val, so -q gives "silent".
  if (long_index >= 0) return kOptions[long_index].name;
  for (const option* o = kOptions; o->name; ++o)
    if (o->val == c) return o->name;
  return {};
}

// Why getopt_long refused `given`, a long option as written ("--fo=1").
std::string WhyNotLong(const std::string& given) {
  // For "--fo=1" the = is at 4, which leaves the 2 characters "fo". Without an = find returns
  // npos, and npos - 2 is still so large that substr runs to the end of the text.
  const std::string name = given.substr(2, given.find('=') - 2);
  std::vector<std::string> matches;
  for (const option* o = kOptions; o->name; ++o) {
    // A full name can be refused only for a value it does not take, since a missing value comes
    // back from getopt_long as ':' and does not get here.
    if (o->name == name) return "--" + name + " takes no value, not '" + given + "'";
    if (std::string_view(o->name).starts_with(name)) matches.push_back(std::string("--") + o->name);
  }
  // The list keeps the table's order: "--f" could be --fps, --frames or --fg, with " or " before
  // the last name and commas before the others.
  if (matches.size() > 1) {
    std::string list;
    for (std::size_t i = 0; i < matches.size(); ++i) list += (i == 0 ? "" : i + 1 == matches.size() ? " or " : ", ") + matches[i];
    return "'" + given + "' could be " + list;
  }
  return "unknown option '" + given + "' (see --help)";
}

// GDK's colour parser, for names and CSS forms. The renderer links no GTK, so GDK is loaded
// the first time a colour needs it and stays loaded for the life of the process.
struct Rgba {  // GdkRGBA's public layout
  // GDK writes straight through a pointer to this struct, so the order and the type of the fields
  // must not change.
  double red, green, blue, alpha;
};
bool ParseWithGdk(const std::string& text, Rgba& rgba) {
  using Parser = int (*)(Rgba*, const char*);
  // The lambda runs on the first call only. If it throws, parse stays uninitialised and the next
  // call tries again. The handle is not closed, as the stored function pointer is valid only while
  // the library stays loaded.
  static const Parser parse = [] {
    void* gdk = dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!gdk) throw std::runtime_error(std::string("colour names are read by GDK, which did not load: ") + dlerror());
    const auto found = reinterpret_cast<Parser>(dlsym(gdk, "gdk_rgba_parse"));
    if (!found) throw std::runtime_error("GDK has no gdk_rgba_parse");
    return found;
  }();
  return parse(&rgba, text.c_str()) != 0;
}

}  // namespace

// Throws UsageError for text that is no colour, but lets the runtime_error through when GDK is
// needed and cannot be used. Plain hex colours do not touch GDK, so they work where it is not
// installed.
ZembraFunctions::host::Color ParseColor(const std::string& text) {
  using ZembraFunctions::host::Color;
  // #rgb, #rrggbb and #rrggbbaa are read here (GTK 3's parser has no alpha in hex); other
  // forms and names are GDK's.
  if (text.size() == 4 || text.size() == 7 || text.size() == 9) {
    unsigned value = 0;
    // Parsing starts after the first character, which is checked to be # only afterwards. A name
    // of the same length, such as "blue", fails here or at that check and goes on to GDK.
    // from_chars stops at the first character that is no hex digit, so the end test refuses
    // "#12g". Eight digits just fill 32 bits.
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    if (text[0] == '#' && error == std::errc() && end == text.data() + text.size()) {
      // The text ends with the alpha while FromArgb takes it first: #11223380 becomes
      // FromArgb(0x80, 0x11, 0x22, 0x33).
      if (text.size() == 9) return Color::FromArgb(value & 0xff, value >> 24, (value >> 16) & 0xff, (value >> 8) & 0xff);
      if (text.size() == 7) return Color::FromArgb(value >> 16, (value >> 8) & 0xff, value & 0xff);
      // Multiplying by 17 doubles a hex digit, as 0xf * 17 is 0xff: #f80 gives 255, 136, 0.
      return Color::FromArgb((value >> 8) * 17, ((value >> 4) & 0xf) * 17, (value & 0xf) * 17);
    }
  }
  if (Rgba rgba{}; !text.empty() && ParseWithGdk(text, rgba)) {
    // Clamped before scaling so that the result stays within 0 to 255; lround takes 0.5, that is
    // 127.5, to 128.
    const auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return Color::FromArgb(byte(rgba.alpha), byte(rgba.red), byte(rgba.green), byte(rgba.blue));
  }
  throw UsageError("a colour is #rrggbb, #rrggbbaa or a name such as red, not '" + text + "'");
}

// Parses one argument list, without the program's name, from scratch. It runs on getopt's global
// variables, so calls may follow one another, as ParseCommandLine makes them, but must not overlap
// in different threads. The checks that concern several options together wait until the loop has
// seen all arguments, so their order on the line does not matter.
Options ParseOptions(std::span<const char* const> args) {
  std::vector<std::string> storage{"zembra-player"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // getopt_long wants writable strings, hence the copies. argv points into them, so storage must
  // not grow or shrink from here on.
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  Options options;
  bool replace_asked = false;
  // Shared by the names met between options and those after "--", so that an empty name is refused
  // either way.
  auto file = [&](const std::string& name) {
    if (name.empty()) throw UsageError("the file name is empty");
    options.paths.push_back(name);
  };
  // Tells --capture=SOURCE from a bare --capture, both of which set options.capture. "--capture="
  // counts as named, since optarg is then an empty string and not null.
  bool capture_named = false;
  // The parser runs several times in one process. Zero, unlike 1, also drops a half-read group of
  // short options left behind by a call that threw.
  optind = 0;  // glibc starts afresh
  // Stops getopt from printing its own messages; errors leave here only as UsageError.
  opterr = 0;
  int long_index = -1;
  // getopt_long sets long_index for long options only. Without the reset after each pass, a short
  // option following a long one would be recorded under the long one's name.
  for (int c; (c = getopt_long(argc, argv.data(), kShort, kOptions, &long_index)) != -1; long_index = -1) {
    const std::string value = optarg ? optarg : "";
    // The three values left out are a file name, a missing value and a refused option, none of
    // which has a name to record. The set lets ParseCommandLine see which settings the command
    // line overrides.
    if (c != 1 && c != ':' && c != '?') options.given.insert(NameOf(c, long_index));
    switch (c) {
      case 1: file(value); break;
      case 'r':
        options.directory = value;
        // A later --render replaces both the directory and the kind of output, so the two stay in
        // step.
        options.output = value == "-" ? Output::Raw : Output::Frames;
        if (value.empty()) throw UsageError("--render needs a directory, or - for stdout");
        break;
      case 'f': options.fps = ParseInteger("--fps", value, 1, 1000); break;
      // The type is given outright because 2 to the power of 40 does not fit an int.
      case 'n': options.frames = ParseInteger<std::int64_t>("--frames", value, 1, std::int64_t{1} << 40); break;
      case 'm': options.mode = ParseMode(value); break;
      case 's': ParseSize(value, options); break;
      case 'b': options.bands = ParseBands(value); break;
      case kFore: options.fore = ParseColor(value); break;
      case kBack: options.back = ParseColor(value); break;
      case kReplace: replace_asked = true; break;
      case kCapture:
        options.capture = value;
        // getopt_long takes an optional value only when it is joined by =, so in "--capture NAME"
        // the name arrives separately, as a file.
        capture_named = optarg != nullptr;
        break;
      case kScale: options.scale = ParseScale(value); break;
      case kMatch:
        if (value.empty()) throw UsageError("--match needs a pattern, such as '*.wav'");
        // Patterns add up over repeated options, whereas a repeated --size or --fps keeps its last
        // value.
        options.patterns.push_back(value);
        break;
      case kTheme: options.theme = ParseTheme(value); break;
      case kAxis: options.axis = true; break;
      case kLoop: options.loop = true; break;
      case kQuitAtEnd: options.quit_at_end = true; break;
      case kConfig:
        if (value.empty()) throw UsageError("--config needs a file");
        options.config = value;
        break;
      case 'q': options.silent = true; break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      case ':': {
        // A value can be missing only at the end of the arguments, so the last one consumed holds
        // the option. For a group such as -qf it is the whole group, and optopt picks out the f.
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
  // Picks up what follows "--", where getopt_long stops; names starting with a dash can be given
  // there. Otherwise nothing is left and the loop does not run.
  for (int i = optind; i < argc; ++i) file(argv[i]);
  if (options.capture) {
    // "--capture NAME" reads as it is meant: the one argument names the source.
    if (!capture_named && options.paths.size() == 1) {
      // The position does not count: "NAME --capture" reads the same. Two names, or one beside
      // --capture=SOURCE, stay in paths and are refused below.
      options.capture = options.paths[0];
      options.paths.clear();
    }
    if (!options.paths.empty())
      throw UsageError("--capture shows what the desktop plays; it takes no files ('" + options.paths[0] + "')");
  }
  // Waits for the end of the arguments so that --replace may stand before --render. Raw frames on
  // stdout have nothing to replace and are refused as well; a request for help or the version is
  // still answered.
  if (replace_asked && options.output != Output::Frames && !options.help && !options.version)
    throw UsageError("--replace goes with --render DIR");
  options.replace = replace_asked;
  return options;
}

namespace {

// Must name the same options as the no_argument rows of kOptions, apart from help and version,
// which a settings file cannot set. A flag left out here would be passed on as --flag=value, which
// getopt_long refuses.
constexpr std::string_view kFlags[] = {"replace", "silent", "axis", "loop", "quit-at-end"};

bool IsFlag(std::string_view key) { return std::find(std::begin(kFlags), std::end(kFlags), key) != std::end(kFlags); }

std::string_view Trimmed(std::string_view text) {
  // Counting the carriage return as blank lets files with CRLF line ends read like the others. The
  // newline is not needed, as lines are already cut there.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // The result is a view into the caller's characters and lasts no longer than they do.
  return text;
}

// yes or no for a flag's value; nothing for anything else.
std::optional<bool> FlagValue(std::string_view value) {
  // The match is exact and case-sensitive, so "Yes" gives nothing and ReadSettings reports it.
  for (std::string_view yes : {"yes", "true", "on", "1"})
    if (value == yes) return true;
  for (std::string_view no : {"no", "false", "off", "0"})
    if (value == no) return false;
  return std::nullopt;
}

// The settings file's text, or nothing for a default file that is not there.
std::optional<std::string> SettingsText(const std::string& path, bool named) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // Only absence of the default file is let pass. A file named with --config must exist, and a
    // default file that is there but cannot be opened is an error too.
    if (!named && errno == ENOENT) return std::nullopt;
    throw UsageError(path + ": the settings file cannot be read: " + std::strerror(errno));
  }
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  // fread returns 0 both at the end and on an error, so the stream is asked which it was, and
  // before fclose ends it. This catches a directory given as the file, which Linux opens for
  // reading but does not read.
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) throw UsageError(path + ": the settings file cannot be read");
  return text;
}

}  // namespace

// A variable that is set but empty counts as unset. An empty result means there is no place to
// look, and ParseCommandLine then goes by the arguments alone.
std::string SettingsPath(const std::optional<std::string>& config) {
  if (config) return *config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/zembra-player/config";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/zembra-player/config";
  return {};
}

// Checks the form of each line, its key and the values of flags; other values are left to
// ParseOptions. Nothing is opened here: path only serves the messages. Settings come back in the
// order of the file, with line numbers from 1.
std::vector<Setting> ReadSettings(const std::string& path, std::string_view text) {
  std::vector<Setting> settings;
  std::map<std::string, int> seen;
  int number = 0;
  // The count goes up in the loop header so that lines skipped by continue are counted as well.
  // With <=, a text ending in a newline gets one more, empty pass: for "a\n" at goes 0, 2, 3 and
  // the loop stops as 3 passes the size. An empty text takes one pass and gives no settings.
  for (std::size_t at = 0; at <= text.size(); ++number) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    // A # starts a comment only at the front of a line, so "fg = #ff0000" keeps its colour.
    if (line.empty() || line.front() == '#') continue;
    const std::string where = path + ":" + std::to_string(number + 1) + ": ";
    // Only the first = divides the line, so a value may hold others: "match = a=b*" gives the
    // pattern "a=b*".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) throw UsageError(where + "'" + std::string(line) + "' is not key = value");
    const std::string key(Trimmed(line.substr(0, equals)));
    const std::string value(Trimmed(line.substr(equals + 1)));
    // Keys must be written in full here, unlike options on the command line. The range includes
    // the closing row of kOptions, so its null name is tested before the comparison.
    const bool known = std::any_of(std::begin(kOptions), std::end(kOptions), [&](const option& o) { return o.name && key == o.name; });
    if (!known) throw UsageError(where + "unknown key '" + key + "' (the keys are the long options; see --help)");
    // These three are settled before the file is read: config chooses the file, and help and
    // version return without it.
    if (key == "help" || key == "version" || key == "config") throw UsageError(where + key + " cannot be set in a settings file");
    if (IsFlag(key) && !FlagValue(value))
      throw UsageError(where + key + " wants yes or no, not '" + value + "'");
    // emplace leaves an existing entry alone, so first still holds the line where the key came
    // first. Only match may repeat, as its values add up.
    if (const auto [first, fresh] = seen.emplace(key, number + 1); !fresh && key != "match")
      throw UsageError(where + key + " is set twice, on line " + std::to_string(first->second) + " and here");
    settings.push_back({number + 1, key, value});
  }
  return settings;
}

// Parses twice: first the arguments alone, to learn which settings file to read and what they
// already decide, then the file's lines turned into options together with the arguments. A mistake
// on the command line is thus reported before the file is opened.
Options ParseCommandLine(std::span<const char* const> args) {
  Options given = ParseOptions(args);
  // Returning before the file is read keeps help and version working when the settings file has
  // errors.
  if (given.help || given.version) return given;
  const std::string path = SettingsPath(given.config);
  if (path.empty()) return given;
  const std::optional<std::string> text = SettingsText(path, given.config.has_value());
  if (!text) return given;
  // Each line as the option it stands for, checked on its own so that an error names it.
  std::vector<std::string> arguments;
  for (const Setting& s : ReadSettings(path, *text)) {
    // The command line wins key by key; one --match there drops all the match lines of the file
    // instead of adding to them.
    if (given.given.contains(s.key)) continue;
    // Files named on the command line set aside a capture from the settings file, as ParseOptions
    // would otherwise refuse the two together.
    if (s.key == "capture" && !given.paths.empty()) continue;
    std::string argument = "--" + s.key;
    if (IsFlag(s.key)) {
      // FlagValue can be dereferenced because ReadSettings has refused any other value. Flags have
      // no negative form, so a "no" simply adds no argument.
      if (!*FlagValue(s.value)) continue;
    } else if (s.key != "capture" || !s.value.empty()) {
      // Joined by = so that the value stays with its option even if it starts with a dash, and
      // because an optional value is recognised only in this form. An empty capture becomes the
      // bare option, meaning the default source.
      argument += "=" + s.value;
    }
    try {
      const char* one[] = {argument.c_str()};
      // --replace alone is a usage error; with a render it is not.
      if (s.key != "replace") ParseOptions(one);
    } catch (const UsageError& e) {
      throw UsageError(path + ":" + std::to_string(s.line) + ": " + s.key + ": " + e.what());
    }
    arguments.push_back(std::move(argument));
  }
  // Lets a settings file keep "replace = yes" for good: when neither the command line nor the file
  // asks for a render, the flag is dropped below instead of stopping the window with a usage
  // error.
  const bool renders = given.output != Output::Window ||
                       std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
                         return a.starts_with("--render=");
                       }) != arguments.end();
  // Holds pointers into arguments and args, so arguments must not change until the parse below is
  // done.
  std::vector<const char*> all;
  for (const std::string& a : arguments)
    if (a != "--replace" || renders) all.push_back(a.c_str());
  // The settings go first because a "--" among the arguments would turn options placed after it
  // into file names.
  all.insert(all.end(), args.begin(), args.end());
  Options merged = ParseOptions(all);
  // The second parse also recorded the keys that came from the file. Putting back the first set
  // keeps given to what the command line itself named.
  merged.given = std::move(given.given);
  return merged;
}

std::string HelpText() {
  // In a raw string the backslashes near the end print as they stand, and the text must not
  // contain a closing parenthesis directly followed by a double quote, which would end it. The
  // defaults and limits are written out by hand, so a change to the parsers or the defaults has to
  // be repeated here.
  return R"(Usage: zembra-player [OPTIONS] [PATH...]
       zembra-player [OPTIONS] --capture [SOURCE]

Shows audio as it plays, as a spectrum analyser, an oscilloscope, or nothing.

What it plays:
  PATH...           files (WAV, FLAC, Ogg, MP3, Opus, AIFF and whatever else
                    libsndfile reads) and folders, one after another in the order
                    given. A folder plays the audio files under it, at any depth
                    (links followed, but not onto another file system): the files
                    whose names match a --match pattern, each folder's entries in
                    byte order of their names (a subfolder where its name sorts),
                    names starting with '.' left out, each file once however it
                    is reached. A file named here plays whatever its name. A file
                    that cannot be read, or shown (a sample rate the view does not
                    take), is reported in one line and skipped, in the window as
                    in a render. Without PATH, a built-in stereo signal that loops.
      --match PATTERN
                    a file name pattern for folders, with * (any run of
                    characters) and ? (one), case-sensitive; repeatable. Without
                    it: *.wav *.flac *.ogg *.oga *.mp3 *.opus *.aiff *.aif *.au
                    *.snd and the same in capitals.
      --capture[=SOURCE]
                    show what the desktop plays instead: the monitor of the sound
                    server's default output, or the source named (as pactl list
                    sources short names them; "--capture SOURCE" works too).
                    Nothing is played or recorded anywhere. A render of a capture
                    runs in real time until --frames or until interrupted.

Sound goes to the sound server (PulseAudio, or PipeWire's pulse server) when one
answers; otherwise playback follows the wall clock in silence, said in one line.
The view shows the audio being heard at that moment: the sound server's latency
is taken off what has been sent. A read error partway through stops the sound, is
reported on stderr and in the window's title, and the next file plays.

In the window: space pauses and resumes, n and p go to the next and the previous
file, q or Escape quits; + and - double and halve the spectrum bands, v steps
through the views, l switches the frequency scale, t the theme and a the axis.
The title names what plays, and any setting changed from what the player was
started with. A left click steps through the views; a right click picks the
number of spectrum bands. When the list ends the title says so, the view sinks
into silence, and n plays the list from its first file, p its last file again
(n on the last file ends the list the same way; p on the first plays it again).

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
                    Frame n shows the audio at n / FPS seconds. A render reads
                    to where the audio really ends, whatever length the header
                    gives, or whether it gives one at all. Several files render
                    one after another into the one numbered sequence.
                    DIR must not hold frames already (see --replace), nor be
                    another render's while it runs. Nothing else in DIR is
                    touched: a symbolic link, FIFO or anything but a regular file
                    under a frame's name stops the render before it starts,
                    naming it. Each frame is written under a hidden name and gets
                    its own only once complete.
      --replace     with --render DIR: remove the frames DIR holds first (the
                    old sequence: regular files named as the player names its
                    frames, and the hidden files of frames being written), then
                    render; if one of them cannot be removed, none is
  -f, --fps N       frames per second of a render (default 10, the view's cadence)
  -n, --frames N    stop a render after N frames (default: the whole file; one
                    loop of the built-in signal)
  -m, --mode MODE   spectrum (default), scope or nothing
  -s, --size WxH    size of the view in pixels (default 640x200)
  -b, --bands N     spectrum bands: 8, 16, 32, 64, 128 (default), 256 or 512
      --scale SCALE frequency scale of the spectrum: log (default), 512 bins
                    spaced evenly in pitch from 20 Hz to half the sample rate,
                    taken from an 8192-sample FFT zero-padded to 16384 points;
                    or linear, the 512 bins of a 1024-point FFT, 43 Hz apart at
                    44.1 kHz
      --theme NAME  colours: dark (default), bright bars on a dark ground that
                    keep low bars visible; plain, the control's own black on
                    light grey; system, the GTK theme's foreground and
                    background (a render asks GTK only where there is a display)
      --fg COLOR    foreground, over the theme's: #rrggbb, #rrggbbaa, #rgb, a
                    name such as red or rebeccapurple, or rgb(...)/rgba(...)
      --bg COLOR    background, over the theme's, the same way
      --axis        a frequency axis below the view and the levels in dB beside
                    it, at the spectrum's own mapping of frequencies to bars
      --loop        in the window, play the list again from the start when it ends
      --quit-at-end in the window, close it when the list ends
      --config FILE read the settings from FILE instead of
                    $XDG_CONFIG_HOME/zembra-player/config (by default
                    ~/.config/zembra-player/config): one "key = value" a line,
                    the key a long option without its dashes (size = 800x240,
                    theme = plain, axis = yes; a flag takes yes or no, match may
                    come more than once), blank lines and lines starting with #
                    left out. An option on the command line wins over the file's
                    line for it. A line the player cannot take stops it before it
                    starts, naming the file, the line and the key.
  -q, --silent      play on the wall clock without a sound server
  -h, --help        show this help
  -V, --version     show the player's version and that of the library loaded

Exit status, by one rule for a render and the window (which counts the files it
reached before it was closed):
  0    success
  1    a file cannot be read or written: a FILE cannot be opened or shown and
       was skipped, or its audio ends early (a read error, or less audio than
       its header claims; the frames of the audio before that are rendered
       first, and the other files still play); no audio files were found; no
       sound server answers a --capture, it has no such source, or it stops
       during one; DIR holds frames and --replace was not given, another render
       is writing there, an old frame cannot be removed, or something is in the
       way; a disk is full; the help or version text cannot be written
  2    a command line or a settings file line that makes no sense, or a
       settings file that cannot be read
  SIGINT, SIGTERM or SIGHUP during a render: the frame being written is
  removed and the player dies of that signal (a shell shows 128 + its number).
Messages are one line each, "zembra-player: FILE: reason", with control bytes of
paths and arguments escaped (\n, \x1b, ...).
)";
}

std::string VersionText() {
  // The first version is fixed when the player is compiled, while the second is asked of the
  // library at run time, so the two can differ after only one of them is replaced.
  return std::string("zembra-player ") + ZEMBRAFUNCTIONS_VERSION_STRING + "\nZembraFunctions library " +
         ZembraFunctionsVersion() + " (loaded)\n";
}

}  // namespace ZembraFunctions::player
