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
  void RunWindow(Playlist& playlist, std::unique_ptr<AudioSource> first, const Options& options,
                 const ThemeColors& colors) override {
    ZembraFunctions::player::RunWindow(playlist, std::move(first), options, colors);
  }
  void RunCaptureWindow(AudioSource& capture, const Options& options, const ThemeColors& colors) override {
    // Captures come from OpenCapture above.
    ZembraFunctions::player::RunCaptureWindow(static_cast<LiveCapture&>(capture), options, colors);
  }
};

}  // namespace
}  // namespace ZembraFunctions::player

int main(int argc, char** argv) {
  ZembraFunctions::player::GtkDesktop desktop;
  return ZembraFunctions::player::RunCommand(argc, argv, &desktop);
}
