// Laying out and painting the axis with Pango on Cairo.
#include "axis/axis.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ZembraFunctions::player {
namespace {

// Places the axis labels and draws them through one Pango layout held by the Axis. The constructor
// sets the font and measures text to fix the left and bottom strips, whose sizes the later methods
// build on. FrequencyLabels and LevelLabels only compute boxes and ticks; Paint calls both and
// draws what they return. Measure leaves its text in the shared layout, so a draw shows whatever
// was measured last.
constexpr double kTick = 3, kGap = 2;
// Text 11 pixels high in user units: legible at device scale 1, sharp at 2.
constexpr int kFontPixels = 11;
constexpr double kLevels[] = {0, -30, -60, -90, -120};
constexpr double kDecibels = 150;

std::string FrequencyText(double hz) {
  char text[16];
  if (hz >= 1000)
    std::snprintf(text, sizeof text, std::fmod(hz, 1000) == 0 ? "%.0fk" : "%.1fk", hz / 1000);
  else
    std::snprintf(text, sizeof text, "%.0f", hz);
  return text;
}

void Source(cairo_t* cr, ZembraFunctions::host::Color c) {
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

}  // namespace

// Each member is made from the one above it, so their order matters.
struct Axis::Pango {
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(context);
  ~Pango() {
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
  }
};

Axis::Axis() : pango_(std::make_unique<Pango>()) {
  // Grey anti-aliasing, so that a render drawn with red and blue exchanged stays right.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  pango_cairo_context_set_font_options(pango_->context, options);
  cairo_font_options_destroy(options);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, kFontPixels * PANGO_SCALE);
  pango_layout_set_font_description(pango_->layout, font);
  pango_font_description_free(font);
  double width = 0, height = 0, x = 0, y = 0;
  Measure("-120", width, height, x, y);
  // Ink 24 wide makes a strip of 31: the level text then starts at 31 - 3 - 2 - 24 = 2, one gap
  // from the edge.
  left_ = static_cast<int>(std::ceil(width + kTick + 2 * kGap));
  PangoRectangle logical;
  // The layout still holds the text just measured; the logical height is that of the line, not of
  // these glyphs' ink.
  pango_layout_get_pixel_extents(pango_->layout, nullptr, &logical);
  bottom_ = static_cast<int>(std::ceil(logical.height + kTick + kGap));
}

Axis::~Axis() = default;

void Axis::Measure(const std::string& text, double& width, double& height, double& ink_x, double& ink_y) {
  pango_layout_set_text(pango_->layout, text.c_str(), -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(pango_->layout, &ink, nullptr);
  width = ink.width;
  height = ink.height;
  ink_x = ink.x;
  ink_y = ink.y;
}

std::vector<AxisLabel> Axis::FrequencyLabels(const AxisMapping& mapping, int width, int bands) {
  std::vector<double> candidates;
  if (mapping.lowest_hz > 0) {
    for (double decade = 10; decade < mapping.highest_hz; decade *= 10)
      for (double step : {1.0, 2.0, 5.0}) candidates.push_back(decade * step);
  } else {
    // Evenly spaced: the finest step whose labels all keep apart.
    const double steps[] = {500, 1000, 2000, 5000, 10000, 20000};
    double step = steps[std::size(steps) - 1];
    for (double s : steps) {
      // With even spacing, s to 2s is one step wide. A step whose double lies off the bars has no
      // x1 and is passed over.
      const auto x0 = mapping.x_of(s, width, bands), x1 = mapping.x_of(2 * s, width, bands);
      double w = 0, h = 0, ix = 0, iy = 0;
      Measure(FrequencyText(mapping.highest_hz), w, h, ix, iy);
      if (x0 && x1 && *x1 - *x0 >= w + 3 * kGap) {
        step = s;
        break;
      }
    }
    for (double hz = step; hz <= mapping.highest_hz; hz += step) candidates.push_back(hz);
  }
  std::vector<AxisLabel> labels;
  double right_of_last = -1e9;
  for (double hz : candidates) {
    const std::optional<double> at = mapping.x_of(hz, width, bands);
    if (!at) continue;
    const std::string text = FrequencyText(hz);
    double w = 0, h = 0, ix = 0, iy = 0;
    Measure(text, w, h, ix, iy);
    const double x = left_ + *at - w / 2;
    // Text may overhang the control's left edge by one gap but not its right, and keeps two gaps
    // from the label before: after one ending at 100, the next starts at 104 or later.
    if (x < left_ - kGap || x + w > left_ + width || x < right_of_last + 2 * kGap) continue;
    right_of_last = x + w;
    labels.push_back({text, hz, x, 0, w, h, left_ + *at});
  }
  return labels;
}

std::vector<AxisLabel> Axis::LevelLabels(int height) {
  std::vector<AxisLabel> labels;
  for (double db : kLevels) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", db);
    double w = 0, h = 0, ix = 0, iy = 0;
    Measure(text, w, h, ix, iy);
    // Level 1 + dB / 150 of the height, from the bottom; a bar's top row at that level.
    const double y = std::round(height * -db / kDecibels);
    // Height 300 puts -60 dB at 120, and text 8 high at 116. At 0 dB the text would start at -4
    // and moves to 0, while the tick stays. The inner max keeps the clamp's bounds in order when
    // the control is lower than the text.
    const double top = std::clamp(y - h / 2, 0.0, std::max(0.0, height - h));
    labels.push_back({text, db, left_ - kTick - kGap - w, top, w, h, y});
  }
  return labels;
}

void Axis::Paint(cairo_t* cr, const AxisMapping& mapping, int width, int height, int bands,
                 ZembraFunctions::host::Color fore, ZembraFunctions::host::Color back) {
  cairo_save(cr);
  Source(cr, back);
  cairo_rectangle(cr, 0, 0, left_, height + bottom_);
  cairo_rectangle(cr, left_, height, width, bottom_);
  cairo_fill(cr);
  Source(cr, fore);
  cairo_set_line_width(cr, 1);
  const auto text = [&](const AxisLabel& l) {
    double w = 0, h = 0, ix = 0, iy = 0;
    // Measuring again puts this label's text in the layout; taking off the ink offsets lands its
    // ink on the box.
    Measure(l.text, w, h, ix, iy);
    cairo_move_to(cr, l.x - ix, l.y - iy);
    pango_cairo_show_layout(cr, pango_->layout);
  };
  for (AxisLabel l : LevelLabels(height)) {
    cairo_move_to(cr, left_ - kTick, l.tick + 0.5);
    cairo_line_to(cr, left_, l.tick + 0.5);
    cairo_stroke(cr);
    text(l);
  }
  for (AxisLabel l : FrequencyLabels(mapping, width, bands)) {
    const double x = std::floor(l.tick) + 0.5;
    cairo_move_to(cr, x, height);
    cairo_line_to(cr, x, height + kTick);
    cairo_stroke(cr);
    // FrequencyLabels leaves y at 0; the row below the ticks is set here.
    l.y = height + kTick + kGap / 2;
    text(l);
  }
  cairo_restore(cr);
}

}  // namespace ZembraFunctions::player
