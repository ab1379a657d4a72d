// Handing a command over from zembra-player to zembra-player-desktop, the program with the
// window, capture and GTK's theme. zembra-player links neither GTK nor PulseAudio, so an
// off-screen render starts without loading them; anything that needs them runs in the
// desktop program, in the same process (exec), with the same arguments.
#pragma once

#include <string>

#include "command/options.h"

namespace ZembraFunctions::player {

// Whether the command needs the desktop program: a window (also the fallback render when
// no display opens, which only the desktop program can tell), a capture, or GTK's theme.
bool NeedsDesktop(const Options& options);

// Where the desktop program is: beside this program in a build tree, else in its libexec
// folder, both found from /proc/self/exe, never from the environment.
std::string DesktopProgram();

// Replaces this process with the desktop program, given argv as it stands. Returns only
// on failure, by throwing std::runtime_error with one line that names the program.
[[noreturn]] void HandOverToDesktop(char** argv);

}  // namespace ZembraFunctions::player
