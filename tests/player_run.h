// Runs of the zembra-player executable for the tests that drive it from outside, and
// what they leave in a directory.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gtk_subprocess.h"

namespace zembra_player::testing {

// Runs the player with args; by default with no display, so nothing opens a window.
inline ZembraFunctions::testing::Finished RunPlayer(std::vector<std::string> args,
                                                    const std::vector<std::string>& env = {"DISPLAY=",
                                                                                           "WAYLAND_DISPLAY="}) {
  args.insert(args.begin(), ZEMBRA_PLAYER_PATH);
  return ZembraFunctions::testing::RunProgram(args, env);
}

// Names of the entries in directory.
inline std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace zembra_player::testing
