// zembra-player: plays audio files (or a built-in signal), or shows what the desktop plays,
// in the Visualization control, in a window or rendered off-screen. This program renders;
// the window, capture and GTK's theme are zembra-player-desktop's (see desktop_handover.h).
#include "command/command.h"

int main(int argc, char** argv) { return ZembraFunctions::player::RunCommand(argc, argv, nullptr); }
