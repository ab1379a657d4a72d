// The player and the example programs on a private Xvfb load no GL driver, nor the shader
// compiler a software one brings, once their window shows: they draw with Cairo alone. A
// variable the user set to have GTK use GL is kept, and GL loads then.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/support/xvfb.h"
#include "player_files.h"
#include "player_run.h"

namespace ZembraFunctions::player {
namespace {

using namespace std::chrono_literals;
using ZembraFunctions::testing::Child;
using ZembraFunctions::testing::Finished;
using ZembraFunctions::testing::RunProgram;
using ZembraFunctions::testing::Xvfb;

// The files of a process's mappings that belong to a GL stack: the GL loader GTK's probe
// opens, Mesa's drivers and LLVM. (Qt's GUI library links the GL dispatchers libGLX.so.0
// and libEGL.so.1 itself; those load no driver and are not counted.)
std::set<std::string> GlMapped(pid_t pid) {
  std::set<std::string> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string name = std::filesystem::path(line.substr(slash)).filename().string();
    for (const char* part : {"libGL.so", "_mesa.so", "_dri.so", "libgallium", "libLLVM", "libvulkan"})
      if (name.find(part) != std::string::npos) found.insert(name);
  }
  return found;
}

std::string Join(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text.empty() ? "nothing" : text;
}

struct Case {
  const char* what;
  std::string program;           // empty: not built in this tree
  std::vector<std::string> args;
  const char* title;             // xdotool's pattern for its window
  std::vector<std::string> env;  // what the user set
  bool gl;                       // whether GL is to be loaded
};

#ifndef ZF_EXAMPLE_GTK3
#define ZF_EXAMPLE_GTK3 ""
#endif
#ifndef ZF_EXAMPLE_GTK4
#define ZF_EXAMPLE_GTK4 ""
#endif
#ifndef ZF_EXAMPLE_QT6
#define ZF_EXAMPLE_QT6 ""
#endif

TEST(NoGlTest, NoProgramLoadsGlUnlessTheUserAsks) {
  // What the test itself was started with is not taken for the user's choice.
  for (const char* name : {"GDK_GL", "GDK_DEBUG", "GSK_RENDERER", "QT_XCB_GL_INTEGRATION", "QT_QUICK_BACKEND"})
    unsetenv(name);
  const Case cases[] = {
      {"the player", ZEMBRA_PLAYER_PATH, {"--silent", "--size", "640x200"}, "built-in signal - zembra-player", {}, false},
      // Set, if to nothing: GTK then probes GL as it does by default.
      {"the player, GDK_GL set", ZEMBRA_PLAYER_PATH, {"--silent"}, "built-in signal - zembra-player", {"GDK_GL="}, true},
      {"the GTK 3 example", ZF_EXAMPLE_GTK3, {}, "GTK3 example", {}, false},
      {"the GTK 3 example, GDK_GL set", ZF_EXAMPLE_GTK3, {}, "GTK3 example", {"GDK_GL="}, true},
      {"the GTK 4 example", ZF_EXAMPLE_GTK4, {}, "GTK 4 example", {}, false},
      {"the GTK 4 example, GDK_DEBUG set", ZF_EXAMPLE_GTK4, {}, "GTK 4 example", {"GDK_DEBUG=misc"}, false},
      {"the GTK 4 example, GSK_RENDERER=gl", ZF_EXAMPLE_GTK4, {}, "GTK 4 example", {"GSK_RENDERER=gl"}, true},
      {"the Qt 6 example", ZF_EXAMPLE_QT6, {}, "Qt 6 example", {}, false},
  };
  for (const Case& c : cases) {
    if (c.program.empty()) continue;
    // A server of its own: GTK 3 keeps the visuals its probe found on the root window,
    // and a later program reading them there would not probe at all.
    Xvfb x(800, 600);
    std::vector<std::string> env = {"DISPLAY=" + x.Display(), "WAYLAND_DISPLAY=", "GDK_BACKEND=x11", "NO_AT_BRIDGE=1",
                                    "GSETTINGS_BACKEND=memory", "QT_QPA_PLATFORM=xcb"};
    env.insert(env.end(), c.env.begin(), c.env.end());
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), c.program);
    Child program(argv, env);
    const Finished shown = RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", c.title},
                                      {"DISPLAY=" + x.Display()}, std::chrono::seconds(30));
    ASSERT_EQ(shown.exit_code, 0) << c.what << ": no window titled " << c.title;
    // A frame or two drawn after the window showed.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.Running()) << c.what << " quit";
    const std::set<std::string> gl = GlMapped(program.Pid());
    if (c.gl)
      EXPECT_FALSE(gl.empty()) << c.what << ": the user's variable was not kept, no GL loaded";
    else
      EXPECT_TRUE(gl.empty()) << c.what << " loaded " << Join(gl);
  }
}

}  // namespace
}  // namespace ZembraFunctions::player
