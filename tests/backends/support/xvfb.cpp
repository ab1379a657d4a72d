// Starting a private Xvfb and reading screenshots of it.
#include "xvfb.h"

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace ZembraFunctions::testing {

// Starts an X server for the tests and turns its root window into pixels they can compare. The
// constructor hands the server one end of a pipe and blocks until it has written its display
// number there, so a constructed Xvfb is ready for clients. Capture runs an external program
// against that display and parses the binary PPM it prints, throwing if the picture is bad or cut
// short. Save writes such a Screenshot as a PNG for failure messages.
Xvfb::Xvfb(int width, int height, int depth) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  // -displayfd lets the server pick a free number, so tests in parallel do not collide.
  try {
    server_ = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                                               screen, "-nolisten", "tcp", "-noreset"},
                                      std::vector<std::string>{}, ready[1]);
  } catch (...) {
    close(ready[0]);
    close(ready[1]);
    throw;
  }
  // With the parent's write end closed, a server that dies early gives end of file at once instead
  // of a 30-second wait.
  close(ready[1]);
  std::string number;
  pollfd fd{ready[0], POLLIN, 0};
  while (poll(&fd, 1, 30000) > 0) {
    char c;
    if (read(ready[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(ready[0]);
  // Covers both a timeout and an exit before any digit. A reply of "99" and a newline becomes
  // ":99".
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
}

Xvfb::~Xvfb() = default;

Screenshot Xvfb::Capture() const {
  const Finished shot = RunProgram({"import", "-display", display_, "-window", "root", "-depth", "8", "ppm:-"});
  std::istringstream in(shot.out);
  std::string magic;
  int maxval = 0;
  Screenshot s;
  in >> magic >> s.width >> s.height >> maxval;
  // Takes exactly one separator after the header. Skipping whitespace in general could swallow
  // pixel bytes that happen to equal a space or newline.
  in.get();
  if (shot.exit_code != 0 || magic != "P6" || maxval != 255)
    throw std::runtime_error("screenshot failed: " + shot.err);
  s.rgb.resize(static_cast<std::size_t>(s.width) * s.height * 3);
  in.read(reinterpret_cast<char*>(s.rgb.data()), static_cast<std::streamsize>(s.rgb.size()));
  if (!in) throw std::runtime_error("screenshot is truncated");
  return s;
}

std::string Screenshot::Save(const std::string& name) const {
  // The result is ignored, since the directory may already exist.
  mkdir(ZF_TEST_OUTPUT_DIR, 0777);
  const std::string path = std::string(ZF_TEST_OUTPUT_DIR) + "/" + name + ".png";
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    // Rows are found by cairo's stride, which may exceed width * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const Rgb c = At(x, y);
      // RGB24 holds a pixel as a native-endian 0x00RRGGBB, so {16, 16, 24} becomes 0x00101018.
      row[x] = static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b);
    }
  }
  // Cairo must be told that the pixels were written behind its back before it reads them.
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

}  // namespace ZembraFunctions::testing
