// zf-window-shown: starts a program on the X display and tells how long it took to show its
// window: to the map of its first top-level window, and to the first drawing into it; then,
// after SECONDS more, its resident memory. For the start-up and memory figures of
// bench/player_window_cost.sh.
// Usage: zf-window-shown SECONDS PROGRAM [ARG...]   (prints "map_ms drawn_ms rss_kb")
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The next event, or false after the deadline.
bool NextEvent(Display* display, XEvent& event, Clock::time_point deadline) {
  while (!XPending(display)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  XNextEvent(display, &event);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zf-window-shown SECONDS PROGRAM [ARG...]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "zf-window-shown: cannot open the display\n");
    return 1;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "zf-window-shown: the X server has no DAMAGE extension\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::fprintf(stderr, "zf-window-shown: cannot start %s\n", argv[2]);
    return 1;
  }
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  double mapped = -1, drawn = -1;
  Window window = 0;
  for (XEvent event; drawn < 0 && NextEvent(display, event, deadline);) {
    if (event.type == MapNotify && event.xmap.event == root && !window) {
      mapped = Milliseconds(Clock::now() - start);
      window = event.xmap.window;
      XDamageCreate(display, window, XDamageReportNonEmpty);
      XFlush(display);
    } else if (event.type == damage_event + XDamageNotify) {
      drawn = Milliseconds(Clock::now() - start);
    }
  }
  long rss = -1;
  if (drawn >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    rss = ResidentKb(pid);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XCloseDisplay(display);
  if (drawn < 0) {
    std::fprintf(stderr, "zf-window-shown: %s showed no window\n", argv[2]);
    return 1;
  }
  std::printf("%.1f %.1f %ld\n", mapped, drawn, rss);
  return 0;
}
