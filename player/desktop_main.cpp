// zembra-player-desktop: the player's command with the window, capture through the sound
// server and GTK's theme. zembra-player hands such commands over to it.
#include <gtk/gtk.h>

#include <cstdlib>

#include "desktop/capture.h"
#include "command/command.h"
#include "window/player_window.h"
#include "desktop/system_theme.h"

namespace ZembraFunctions::player {
namespace {

class GtkDesktop final : public Desktop {
 public:
  std::string WhyNoDisplay() override {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return "no display";
    if (!gtk_init_check(nullptr, nullptr))
      return std::string("cannot open display '") + (x11 && *x11 ? x11 : wayland) + "'";
    return {};
  }
  ThemeColors SystemColors() override { return ZembraFunctions::player::SystemColors(); }
  std::unique_ptr<AudioSource> OpenCapture(const std::string& source) override {
    return std::make_unique<LiveCapture>(source);
  }
  std::optional<int> RunWindow(Playlist& playlist, const Options& options, const ThemeColors& colors) override {
    return ZembraFunctions::player::RunWindow(playlist, options, colors);
  }
  int RunCaptureWindow(AudioSource& capture, const Options& options, const ThemeColors& colors) override {
    // Captures come from OpenCapture above.
    return ZembraFunctions::player::RunCaptureWindow(static_cast<LiveCapture&>(capture), options, colors);
  }
};

}  // namespace
}  // namespace ZembraFunctions::player

int main(int argc, char** argv) {
  // GTK 3 probes OpenGL as it opens an X display, mapping the GL driver and its shader
  // compiler (some 55 MB resident) for a window that draws with Cairo alone. A GDK_GL the
  // user set is kept.
  setenv("GDK_GL", "disable", /*overwrite=*/0);
  ZembraFunctions::player::GtkDesktop desktop;
  return ZembraFunctions::player::RunCommand(argc, argv, &desktop);
}
