// The player's lines for the user on stderr, safe to echo paths and arguments in.
#pragma once

#include <string>
#include <string_view>

namespace ZembraFunctions::player {

// text with what a terminal would act on written as C escapes: control bytes (\n, \t,
// \x1b, ...), C1 controls, bytes that are not UTF-8, and the backslash itself (\\), so
// the result is one line that names what was given without ambiguity.
std::string Printable(std::string_view text);

// Writes "zembra-player: MESSAGE\n" to stderr, MESSAGE made Printable.
void Report(std::string_view message);

}  // namespace ZembraFunctions::player
