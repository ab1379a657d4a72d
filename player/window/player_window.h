// The windowed player: a resizable GTK window holding the view, playing in real time.
#pragma once

#include <memory>
#include <optional>

#include "audio/audio_source.h"
#include "command/options.h"
#include "audio/playlist.h"
#include "command/theme.h"
#include "desktop/capture.h"

namespace ZembraFunctions::player {

// Plays the playlist's files one after another, each when the one before has been heard
// to its end: space pauses, n and p step (p from the first starts it again), q or Escape
// closes; +, -, v, l, t and a change the bands, the view, the scale, the theme and the
// axis. The view is set up for a file as the playlist opens it, so a file it cannot show
// is told and skipped as one that does not open, whether a key or the end of the file
// before reaches it. The title names the file, its place in a list of more than one,
// whether it is paused or stopped by a read error (told once on stderr as well), and the
// settings changed since the start. After the last file (or n on it) the list plays again
// with options.loop, the window closes with options.quit_at_end, and otherwise the title
// says the list ended and the view sinks into silence; n then plays the list from its
// first file, p the last again. GTK must be initialised. Returns when the window is
// closed: how many files it saw end early (a read error); or, when no file plays, at once
// with nothing, no window shown. Rethrows what a handler or callback threw; no exception
// passes through GTK.
std::optional<int> RunWindow(Playlist& playlist, const Options& options, const ThemeColors& colors);

// Shows a capture (see capture.h) until the window is closed: space holds the view still
// and lets it go on; if the sound server goes away, that is told once and the view holds.
// Returns 1 if it did, else 0. Throws AudioError ("capture: ...") when the view cannot
// show the capture's rate.
int RunCaptureWindow(LiveCapture& capture, const Options& options, const ThemeColors& colors);

}  // namespace ZembraFunctions::player
