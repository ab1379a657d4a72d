// The Qt 6 example program as a user starts it, on a private Xvfb: a window of bars, which
// follow a resize. The control's bars, scope and band menu in a window are in the backends'
// table (qt6_conformance_test.cpp).
#include <sstream>

#include "qt6_env.h"

namespace ZembraFunctions::testing {
namespace {

const auto* const screen = ::testing::AddGlobalTestEnvironment(new QtOnXvfb);

// A part of the screen.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

class QtExampleTest : public QtTest {
 protected:
  // Screenshots until one satisfies the check; the last one is saved if none did.
  bool Eventually(const std::string& what, const std::function<bool(const Screenshot&)>& check, Screenshot* last = nullptr) {
    Screenshot shot;
    const bool seen = PumpUntil([&] {
      shot = TestServer().Capture();
      return check(shot);
    });
    if (!seen) ADD_FAILURE() << what << " not seen; screenshot in " << shot.Save("qt_example_" + what);
    if (last) *last = std::move(shot);
    return seen;
  }
};

#ifdef ZF_QT_EXAMPLE
// The example as a user starts it: a window of bars, which follow a resize.
TEST_F(QtExampleTest, TheExampleShowsBarsAndFollowsAResize) {
  const std::string display = "DISPLAY=" + TestServer().Display();
  Child example({ZF_QT_EXAMPLE}, {display, "QT_QPA_PLATFORM=xcb"}, -1, std::string(ZF_TEST_OUTPUT_DIR) + "/qt_example.stderr");
  auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return RunProgram(args, {display}, std::chrono::seconds(30));
  };
  const Finished found = xdotool({"search", "--sync", "--onlyvisible", "--name", "ZembraFunctions Qt 6 example"});
  ASSERT_EQ(found.exit_code, 0) << "no example window: " << found.err;
  const std::string window = found.out.substr(0, found.out.find('\n'));
  auto geometry = [&] {
    Area a;
    std::istringstream in(xdotool({"getwindowgeometry", "--shell", window}).out);
    for (std::string line; std::getline(in, line);) {
      const std::string key = line.substr(0, line.find('=')), value = line.substr(line.find('=') + 1);
      if (key == "X") a.x = std::stoi(value);
      if (key == "Y") a.y = std::stoi(value);
      if (key == "WIDTH") a.width = std::stoi(value);
      if (key == "HEIGHT") a.height = std::stoi(value);
    }
    return a;
  };
  // The example's colours: a dark background, bright bars.
  const Rgb back{16, 16, 24};
  auto bright_columns = [](const Screenshot& s, const Area& a) {
    int columns = 0;
    for (int x = 0; x < a.width; ++x)
      for (int y = 0; y < a.height; ++y)
        if (s.At(a.x + x, a.y + y).b > 120) {
          ++columns;
          break;
        }
    return columns;
  };
  Area a = geometry();
  ASSERT_EQ(a.width, 640);
  ASSERT_EQ(a.height, 200);
  EXPECT_TRUE(Eventually("example bars", [&](const Screenshot& s) { return bright_columns(s, a) >= 100; }));

  ASSERT_EQ(xdotool({"windowsize", window, "900", "300"}).exit_code, 0);
  ASSERT_TRUE(PumpUntil([&] {
    a = geometry();
    return a.width == 900 && a.height == 300;
  }));
  // Painted to the new edges: the frame's background reaches the far corner.
  EXPECT_TRUE(Eventually("example resized", [&](const Screenshot& s) {
    return s.At(a.x + a.width - 2, a.y + 1) == back && bright_columns(s, a) >= 100;
  }));
  EXPECT_TRUE(example.Running()) << "the example quit";
}
#endif

}  // namespace
}  // namespace ZembraFunctions::testing
