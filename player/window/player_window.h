// The windowed player: a resizable GTK window holding the view, playing in real time.
#pragma once

#include <memory>

#include "audio/audio_source.h"
#include "command/options.h"
#include "audio/playlist.h"
#include "command/theme.h"
#include "desktop/capture.h"

namespace ZembraFunctions::player {

// Plays first, then the playlist's files after it one after another, each when the one
// before has been heard to its end: space pauses, n and p step (p from the first starts
// it again), q or Escape closes. The title names the file, its place in a list of more
// than one, and whether it is paused or stopped by a read error (told once on stderr as
// well); after the last file the window stays. GTK must be initialised. Returns when the
// window is closed; rethrows what a handler threw.
void RunWindow(Playlist& playlist, std::unique_ptr<AudioSource> first, const Options& options, const ThemeColors& colors);

// Shows a capture (see capture.h) until the window is closed: space holds the view still
// and lets it go on; if the sound server goes away, that is told once and the view holds.
void RunCaptureWindow(LiveCapture& capture, const Options& options, const ThemeColors& colors);

}  // namespace ZembraFunctions::player
