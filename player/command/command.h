// The player's command, shared by its two programs (see desktop_handover.h): zembra-player
// runs it without a Desktop and hands over what needs one; zembra-player-desktop runs it
// with one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/audio_source.h"
#include "command/options.h"
#include "audio/playlist.h"
#include "command/theme.h"

namespace ZembraFunctions::player {

// What only the desktop program can do.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Why no window can be shown, or empty once the toolkit opened a display.
  virtual std::string WhyNoDisplay() = 0;
  // The toolkit theme's colours; called only once WhyNoDisplay() was empty.
  virtual ThemeColors SystemColors() = 0;
  // The capture of the named source, or of the default output's monitor for an empty name.
  virtual std::unique_ptr<AudioSource> OpenCapture(const std::string& source) = 0;
  // The playlist's files in a window until it is closed: how many of them it met ending
  // early (a read error), or nothing when no file played at all.
  virtual std::optional<int> RunWindow(Playlist& playlist, const Options& options, const ThemeColors& colors) = 0;
  // The capture in a window until it is closed: 1 if the sound server stopped it, else 0.
  virtual int RunCaptureWindow(AudioSource& capture, const Options& options, const ThemeColors& colors) = 0;
};

// main() of either program: the exit status. With no desktop, a command that needs one is
// handed over to the desktop program (and this returns only if that fails).
int RunCommand(int argc, char** argv, Desktop* desktop);

}  // namespace ZembraFunctions::player
