// The windowed player: a resizable GTK window holding the view, playing in real time.
#pragma once

#include "audio_source.h"
#include "options.h"

namespace zembra_player {

// GTK must be initialised. Returns when the window is closed (or q or Escape is pressed);
// rethrows what a handler threw.
void RunWindow(AudioSource& source, const Options& options);

}  // namespace zembra_player
