// The frequency axis and the level scale drawn beside the spectrum with Pango: frequency
// labels below the bars at the mapping that feeds them, levels in dB of the 150 dB scale
// at the left, each with a tick. Sizes are in the drawing's user units (a window's logical
// pixels, which GTK scales to the device; a render's pixels).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <ZembraFunctions/host/color.h>

#include "axis/axis_mapping.h"

typedef struct _cairo cairo_t;

namespace ZembraFunctions::player {

// One label: its text, and the box its ink lies in, in the drawing's coordinates (the
// control's top left corner at (Axis::Left(), 0)).
struct AxisLabel {
  std::string text;
  double value;  // Hz, or dB
  double x, y, width, height;
  double tick;  // the x of a frequency's tick, or the y of a level's
};

// Holds a Pango layout; one Axis per thread.
class Axis {
 public:
  Axis();
  ~Axis();
  Axis(const Axis&) = delete;
  Axis& operator=(const Axis&) = delete;

  // The strips the axis takes: at the left of the control, and below it.
  int Left() const { return left_; }
  int Bottom() const { return bottom_; }

  // The labels that fit a control of that size showing `bands` bands through mapping.
  std::vector<AxisLabel> FrequencyLabels(const AxisMapping& mapping, int width, int bands);
  std::vector<AxisLabel> LevelLabels(int height);

  // Paints the strips' background in back and the labels and ticks in fore; the control
  // itself is not touched.
  void Paint(cairo_t* cr, const AxisMapping& mapping, int width, int height, int bands,
             ZembraFunctions::host::Color fore, ZembraFunctions::host::Color back);

 private:
  struct Pango;
  // The ink box of text as the layout sets it, its left edge at 0.
  void Measure(const std::string& text, double& width, double& height, double& ink_x, double& ink_y);

  std::unique_ptr<Pango> pango_;
  int left_ = 0, bottom_ = 0;
};

}  // namespace ZembraFunctions::player
