// A private X server for window tests: Xvfb on a free display number, and screenshots of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "subprocess.h"

namespace ZembraFunctions::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom

  Rgb At(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Writes a PNG (for a failing test to leave behind); returns its path.
  std::string Save(const std::string& name) const;
};

class Xvfb {
 public:
  // Starts the server with a screen of that size and colour depth; throws
  // std::runtime_error if it does not come up.
  explicit Xvfb(int width = 1280, int height = 800, int depth = 24);
  ~Xvfb();

  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  Screenshot Capture() const;

 private:
  std::unique_ptr<Child> server_;
  std::string display_;
};

}  // namespace ZembraFunctions::testing
