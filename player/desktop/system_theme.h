// The GTK theme's colours, for --theme system.
#pragma once

#include "command/theme.h"

namespace ZembraFunctions::player {

// The foreground and background GTK's theme gives a top-level window. GTK must be
// initialised with a display; call it on GTK's thread.
ThemeColors SystemColors();

}  // namespace ZembraFunctions::player
