// Escaping what the user gave before it reaches the terminal.
#include "command/messages.h"

#include <cstdio>

namespace ZembraFunctions::player {
namespace {

// Length of the well-formed UTF-8 sequence at text[at], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t code = 0;
  // 0xc0 and 0xc1 could only begin overlong forms and 0xf5 upwards would pass U+10FFFF, so they
  // are no leads. For c3 a9 the code starts as 3 and becomes 3 << 6 | 0x29 = 0xe9.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2, code = lead & 0x1f;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3, code = lead & 0x0f;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4, code = lead & 0x07;
  else return 0;
  // Comes before the loop so that a sequence cut off by the end of the text is not read past it.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3f);
  }
  // Two-byte forms need no test here, as the lowest lead, 0xc2, already gives at least 0x80.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool invalid = overlong || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff;
  // C1 controls (U+0080..U+009F) are commands to many terminals.
  const bool c1 = code >= 0x80 && code <= 0x9f;
  return invalid || c1 ? 0 : length;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // A length of 0 falls through to the switch, which escapes this one byte and resumes at the
      // next: U+009B, bytes c2 9b, comes out as \xc2\x9b.
      if (const std::size_t length = Utf8Length(text, i)) {
        out.append(text.substr(i, length));
        i += length;
        continue;
      }
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        // Backslash, x, two digits and the final null; c is unsigned, so two digits suffice.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += hex;
      }
    }
    ++i;
  }
  return out;
}

void Report(std::string_view message) {
  const std::string line = "zembra-player: " + Printable(message) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace ZembraFunctions::player
