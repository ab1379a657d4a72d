// Finding and starting the desktop program.
#include "command/desktop_handover.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace ZembraFunctions::player {

// Judges from the parsed options whether this program can do the job alone and, if not, replaces
// the process by exec with a second executable looked for relative to the running binary.
bool NeedsDesktop(const Options& options) {
  return options.output == Output::Window || options.capture || options.theme == Theme::System;
}

std::string DesktopProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find this program's own path: " + error.message());
  const std::filesystem::path folder = self.parent_path();
  const std::filesystem::path beside = folder / ZEMBRA_PLAYER_DESKTOP_NAME;
  // With the error argument exists does not throw: a failed check counts as absent. The other
  // location is returned unchecked, so a missing program shows only when execv fails.
  if (std::filesystem::exists(beside, error)) return beside;
  return (folder / ZEMBRA_PLAYER_DESKTOP_FROM_BIN / ZEMBRA_PLAYER_DESKTOP_NAME).lexically_normal();
}

void HandOverToDesktop(char** argv) {
  const std::string program = DesktopProgram();
  execv(program.c_str(), argv);
  throw std::runtime_error("cannot start " + program + " for the window, capture and GTK's theme: " +
                           std::strerror(errno));
}

}  // namespace ZembraFunctions::player
