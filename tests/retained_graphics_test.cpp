// A frame kept from paint to paint and repainted only where its painting changed comes out,
// pixel for pixel, as clearing it and painting it from scratch does: over sequences of
// frames that defeat a naive comparison of calls (overlapping fills, the gradient brush,
// anti-aliased edges, shapes that move, runs that split and join, brushes remade alike),
// on images and on contexts (translated inside a larger surface, scaled, clipped), for the
// control itself (bars and peaks, band counts, sizes, colours, views, the scope) and for the
// headless loop. Outside what the history says was repainted nothing changes, and a small
// change repaints a small area.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "test_visualization.h"
#include <ZembraFunctions/host/toolkit.h>

namespace ZembraFunctions::host {
namespace {

constexpr Color kBack = Color::Control;
constexpr Color kFore = Color::FromArgb(0, 110, 200);
constexpr Color kGlassy = Color::FromArgb(140, 200, 40, 90);

struct Colours {
  const char* what;
  Color fore, back;
};
constexpr Colours kColours[] = {
    {"opaque", kFore, kBack},
    {"translucent fore", kGlassy, kBack},
    {"translucent on transparent", kGlassy, Color::Transparent},
    {"on a translucent background", kGlassy, Color::FromArgb(77, 201, 99, 43)},
};

std::string Hex(std::uint32_t word) {
  std::ostringstream out;
  out << "0x" << std::hex << word;
  return out.str();
}

// Empty when both hold the same words in [x0, x1) × [y0, y1); otherwise how many differ and the first.
std::string Mismatch(const std::uint32_t* a, int a_stride, const std::uint32_t* b, int b_stride, int x0, int y0, int x1,
                     int y1) {
  int count = 0;
  std::string first;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = a[y * a_stride + x], q = b[y * b_stride + x];
      if (p == q) continue;
      if (count++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Hex(p) + ", not " + Hex(q);
    }
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ, first " + first;
}

std::string Mismatch(const Image& a, const Image& b) {
  return Mismatch(a.Row(0), a.Stride() / 4, b.Row(0), b.Stride() / 4, 0, 0, a.Width(), a.Height());
}

std::vector<std::uint32_t> Words(const Image& image) {
  const std::uint32_t* p = image.Row(0);
  return {p, p + static_cast<std::ptrdiff_t>(image.Stride() / 4) * image.Height()};
}

// Empty when every pixel outside the boxes is as it was.
std::string ChangedOutside(const std::vector<std::uint32_t>& before, const Image& after,
                           const std::vector<Rectangle>& boxes) {
  const int stride = after.Stride() / 4;
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x) {
      const bool inside = std::any_of(boxes.begin(), boxes.end(), [&](const Rectangle& r) {
        return x >= r.X && x < r.X + r.Width && y >= r.Y && y < r.Y + r.Height;
      });
      if (!inside && before[y * stride + x] != after.Row(y)[x])
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") changed outside what was repainted";
    }
  return {};
}

std::int64_t AreaOf(const std::vector<Rectangle>& boxes) {
  std::int64_t area = 0;
  for (const Rectangle& r : boxes) area += std::int64_t{r.Width} * r.Height;
  return area;
}

// ---- Sequences of paintings ----

// The brushes and pens of a painter. A painting may replace one (a new colour, or the same
// one made again), as a control does when its colours or size change.
struct Tools {
  std::vector<std::unique_ptr<Brush>> brushes;
  std::vector<std::unique_ptr<Pen>> pens;
  Brush& Solid(std::size_t i, Color c) { return Put(i, std::make_unique<SolidBrush>(c)); }
  Brush& Gradient(std::size_t i, RectangleF r, Color top, Color bottom) {
    return Put(i, std::make_unique<LinearGradientBrush>(r, top, bottom, LinearGradientMode::Vertical));
  }
  Pen& NewPen(std::size_t i, Color c) {
    if (pens.size() <= i) pens.resize(i + 1);
    pens[i] = std::make_unique<Pen>(c);
    return *pens[i];
  }
  Brush& Put(std::size_t i, std::unique_ptr<Brush> b) {
    if (brushes.size() <= i) brushes.resize(i + 1);
    brushes[i] = std::move(b);
    return *brushes[i];
  }
};

using Painting = std::function<void(Graphics&, Tools&, int frame, Colours)>;

struct Sequence {
  const char* what;
  int width, height, frames;
  Painting paint;
};

double Wave(int i, int frame, double speed) { return 0.5 + 0.5 * std::sin(i * 0.7 + frame * speed); }

// Bars on the bottom edge under a gradient with a peak line each, as the spectrum paints
// them: heights and peaks change a little from frame to frame, bars empty, full and cut off.
void Bars(Graphics& g, Tools& t, int frame, Colours c, int band_width, int width, int height) {
  if (frame == 0 || t.brushes.empty()) {
    t.Gradient(0, {0, 0, static_cast<float>(width), static_cast<float>(height)}, c.fore, Color::Transparent);
    t.NewPen(0, c.fore);
  }
  g.SmoothingMode(SmoothingMode::HighQuality);
  for (int b = 0, x = 0; x < width; ++b, x += band_width) {
    int bar = static_cast<int>(Wave(b, frame, 0.3) * height * 1.1);
    if (b % 7 == 3) bar = 0;
    const int peak = std::max(bar, static_cast<int>(Wave(b, frame / 3, 0.3) * height * 1.1) - frame % 3);
    g.FillRectangle(*t.brushes[0], static_cast<float>(x), static_cast<float>(height - bar),
                    static_cast<float>(band_width), static_cast<float>(bar));
    g.DrawLine(*t.pens[0], x, height - peak, x + band_width, height - peak);
  }
}

// The scope's dots, one per column and channel at fractional rows, the right over the left.
void Dots(Graphics& g, Tools& t, int frame, Colours c, int width, int height) {
  if (frame == 0 || t.brushes.size() < 2) t.Solid(1, c.fore);
  g.SmoothingMode(SmoothingMode::HighQuality);
  for (int channel = 0; channel < 2; ++channel)
    for (int x = 0; x < width; ++x) {
      const double sample = 0.8 * std::sin(x * 0.3 + frame * (channel ? 0.2 : 0.05) + channel);
      g.FillRectangle(*t.brushes[1], static_cast<float>(x), static_cast<float>((sample + 1) / 2 * height - 1), 1, 1);
    }
}

const Sequence kSequences[] = {
    {"bars rising and falling, peaks sinking", 48, 32, 12,
     [](Graphics& g, Tools& t, int f, Colours c) { Bars(g, t, f, c, 3, 48, 32); }},
    {"one-pixel bars across the words of the mask", 150, 24, 8,
     [](Graphics& g, Tools& t, int f, Colours c) { Bars(g, t, f, c, 1, 150, 24); }},
    {"the band count changing", 48, 32, 8,
     [](Graphics& g, Tools& t, int f, Colours c) { Bars(g, t, f, c, f % 4 == 3 ? 7 : f % 2 ? 1 : 3, 48, 32); }},
    {"the colour changing", 48, 32, 6,
     [](Graphics& g, Tools& t, int f, Colours c) {
       if (f == 3) c.fore = Color::FromArgb(200, 250, 120, 0);
       if (f == 3) t.brushes.clear();
       Bars(g, t, f, c, 3, 48, 32);
     }},
    {"the brush and pen made again alike every frame", 48, 32, 6,
     [](Graphics& g, Tools& t, int f, Colours c) {
       t.brushes.clear();
       Bars(g, t, f, c, 3, 48, 32);
     }},
    {"the scope", 48, 32, 10, [](Graphics& g, Tools& t, int f, Colours c) { Dots(g, t, f, c, 48, 32); }},
    // Big enough to be repainted whole when most of its shapes change, in part otherwise.
    {"a large frame: all its narrow bars moving, then none, then a few", 320, 210, 9,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Bars(g, t, f - f % 3, c, 1, 320, 210);
       if (f % 3 == 2) g.FillRectangle(*t.brushes[0], static_cast<float>(100 + f), 50, 30, 20);
     }},
    {"switching between the views and nothing", 48, 32, 9,
     [](Graphics& g, Tools& t, int f, Colours c) {
       if (f % 3 == 0) Bars(g, t, f, c, 3, 48, 32);
       if (f % 3 == 1) Dots(g, t, f, c, 48, 32);
     }},
    {"overlapping translucent fills, a line under the next bar", 40, 24, 8,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Brush& glassy = t.Solid(0, Color::FromArgb(120, c.fore.R, c.fore.G, c.fore.B));
       Brush& gradient = t.Gradient(1, {0, 0, 40, 24}, c.fore, Color::Transparent);
       Pen& pen = t.NewPen(0, c.fore);
       const float s = static_cast<float>(f % 4);
       g.FillRectangle(glassy, 2 + s, 2, 10, 10);
       g.FillRectangle(glassy, 6, 6 + s, 10, 10);
       g.DrawLine(pen, 0, 3 + f % 2, 39, 3 + f % 2);
       g.FillRectangle(gradient, 20, 4 + s, 5, 20);
       g.FillRectangle(gradient, 12, 0, 10, 24);
     }},
    {"anti-aliased edges moving by fractions of a pixel", 40, 24, 10,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Brush& solid = t.Solid(0, c.fore);
       Brush& gradient = t.Gradient(1, {0, 0, 40, 24}, c.fore, Color::Transparent);
       g.SmoothingMode(f % 5 == 4 ? SmoothingMode::None : SmoothingMode::AntiAlias);
       const float d = 0.25f * static_cast<float>(f);
       g.FillRectangle(solid, 1.5f + d, 2.25f, 12.5f, 6.75f - d / 2);  // wide: Cairo
       for (int x = 0; x < 6; ++x)                                      // narrow: column by column
         g.FillRectangle(gradient, static_cast<float>(16 + x), 3.5f + d + x * 0.3f, 1, 9.5f);
       g.FillRectangle(solid, 30.25f, 10 - d, 1.5f, 0.75f);
     }},
    {"a shape that moves far, shapes coming and going", 48, 32, 8,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Brush& solid = t.Solid(0, c.fore);
       Brush& other = t.Solid(1, Color::FromArgb(180, 20, 200, 60));
       for (int i = 0; i < f % 3; ++i) g.FillRectangle(other, static_cast<float>(3 * i), 0, 2, 5);
       g.FillRectangle(solid, f % 2 ? 30.0f : 2.0f, f % 2 ? 20.0f : 8.0f, 12, 9);
       g.FillRectangle(other, 10, 10, 20, 10);
       if (f % 4 == 1) g.FillRectangle(solid, 40, 2, 6, 28);
     }},
    {"slanted lines, dots and runs of lines of one pen", 40, 30, 8,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Pen& pen = t.NewPen(0, c.fore);
       Pen& dark = t.NewPen(1, Color::Black);
       g.SmoothingMode(f % 3 ? SmoothingMode::HighQuality : SmoothingMode::None);
       g.DrawLine(pen, 0, f, 39, 29 - f);
       g.DrawLine(pen, 5, 25, 5 + f, 25);
       g.DrawLine(dark, 20, 20, 20, 20);
       g.DrawLine(dark, 10, 2 + f % 2, 30, 2 + f % 2);
       g.DrawLine(dark, 12, 0, 12, 29);
       g.DrawLine(pen, 3, 12, 36, 12 + f / 2);
     }},
    {"runs that split and join where boxes share a pixel", 24, 16, 8,
     [](Graphics& g, Tools& t, int f, Colours c) {
       // Three boxes of one brush, each right of the one before: the first and the last share
       // column 10 in rows the middle one misses. When the middle one changes brush (or moves
       // left of the first's edge) the run splits, and the shared pixels are blended twice
       // instead of once, though neither of the boxes touching them changed.
       Brush& solid = t.Solid(0, kGlassy);
       Brush& alike = t.Solid(1, kGlassy);
       g.SmoothingMode(SmoothingMode::AntiAlias);
       g.FillRectangle(solid, 2, 2, 8.5f, 10);
       g.FillRectangle(f % 2 ? alike : solid, f % 4 == 2 ? 10.25f : 10.5f, 13, 0.25f, 2);
       g.FillRectangle(solid, 10.75f, 4, 6, 10);
       (void)c;
     }},
    {"fills past the edges and huge ones", 30, 20, 6,
     [](Graphics& g, Tools& t, int f, Colours c) {
       Brush& gradient = t.Gradient(0, {0, 0, 30, 20}, c.fore, Color::Transparent);
       Brush& solid = t.Solid(1, c.fore);
       g.SmoothingMode(SmoothingMode::HighQuality);
       g.FillRectangle(gradient, -2e9f, -2e9f + f, 4e9f, 4e9f);
       g.FillRectangle(solid, -5.5f + f, -3, 8, 8);
       g.FillRectangle(solid, 25.0f + f, 15.5f, 9, 9);
       g.DrawLine(t.NewPen(0, c.fore), -2000000000, 3 + f % 2, 2000000000, 3 + f % 2);
       g.DrawLine(t.NewPen(1, kGlassy), 5 + f, -2000000000, 5 + f, 2000000000);
     }},
};

// A painting of random boxes, lines and modes, each frame a random change of the last: some
// shapes move by whole or fractional pixels, some change brush, some come or go.
struct Shuffled {
  struct Shape {
    int kind, tool;
    float x, y, w, h;
  };
  std::vector<Shape> shapes;
  std::uint32_t seed;

  explicit Shuffled(std::uint32_t s) : seed(s) {
    for (int i = 0; i < 40; ++i) shapes.push_back(Random());
  }
  std::uint32_t Next() { return seed = seed * 1664525u + 1013904223u; }
  float Coordinate(int range) {
    const std::uint32_t r = Next() >> 8;
    const float whole = static_cast<float>(static_cast<int>(r % (range + 8)) - 4);
    return r & 0x10000 ? whole : whole + static_cast<float>(r % 4) * 0.25f;
  }
  Shape Random() {
    Shape s{static_cast<int>(Next() >> 28) % 4, static_cast<int>(Next() >> 29) % 3, Coordinate(40), Coordinate(30),
            Coordinate(12) + 5, Coordinate(8) + 5};
    if (Next() & 0x100) s.w = 1;
    return s;
  }
  void Change() {
    for (int n = 0; n < 6; ++n) {
      const std::size_t i = (Next() >> 8) % shapes.size();
      switch ((Next() >> 8) % 5) {
        case 0:
          shapes[i].x += static_cast<float>((Next() >> 8) % 3) * 0.25f - 0.25f;
          break;
        case 1:
          shapes[i].y += static_cast<float>((Next() >> 8) % 5) - 2.0f;
          break;
        case 2:
          shapes[i].tool = (shapes[i].tool + 1) % 3;
          break;
        case 3:
          shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        default:
          shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(i), Random());
      }
    }
  }
  void Paint(Graphics& g, Tools& t, Colours c) {
    if (t.brushes.empty()) {
      t.Solid(0, c.fore);
      t.Solid(1, Color::FromArgb(90, 30, 220, 60));
      t.Gradient(2, {0, 5, 40, 20}, c.fore, Color::Transparent);
      t.NewPen(0, c.fore);
      t.NewPen(1, Color::FromArgb(160, 250, 0, 0));
      t.NewPen(2, Color::Black);
    }
    for (const Shape& s : shapes) {
      if (s.kind == 0) {
        g.SmoothingMode(s.tool == 0 ? SmoothingMode::None : SmoothingMode::HighQuality);
      } else if (s.kind == 3) {
        g.DrawLine(*t.pens[s.tool], static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(s.x + s.w),
                   static_cast<int>(s.tool == 1 ? s.y + s.h : s.y));
      } else {
        g.FillRectangle(*t.brushes[s.tool], s.x, s.y, s.w, s.h);
      }
    }
  }
};

// Paints every frame of a sequence on one kept image and on a fresh cleared one, and
// compares them; checks too that outside what the history says was repainted the kept
// image is as it was.
void Check(const std::string& what, int width, int height, int frames, Color back,
           const std::function<void(Graphics&, int)>& paint) {
  Image kept(width, height);
  PaintHistory history;
  std::vector<Rectangle> repainted;
  for (int f = 0; f < frames; ++f) {
    const std::vector<std::uint32_t> before = Words(kept);
    {
      CairoGraphics graphics(kept, back, history);
      paint(graphics, f);
    }
    Image fresh(width, height);
    fresh.Clear(back);
    {
      CairoGraphics graphics(fresh);
      graphics.Cleared();
      paint(graphics, f);
    }
    const std::string at = what + ", frame " + std::to_string(f);
    ASSERT_EQ(Mismatch(kept, fresh), "") << at;
    ASSERT_FALSE(history.Empty()) << at;
    history.Repainted(repainted);
    ASSERT_EQ(ChangedOutside(before, kept, repainted), "") << at;
  }
}

TEST(RetainedGraphics, PaintsEachFrameAsAFullRepaintDoes) {
  for (const Sequence& s : kSequences)
    for (const Colours& c : kColours) {
      // Both paintings of a frame use the tools as that frame leaves them.
      Tools kept_tools, fresh_tools;
      int last = -1;
      Check(std::string(s.what) + ", " + c.what, s.width, s.height, s.frames, c.back, [&](Graphics& g, int f) {
        Tools& tools = f == last ? fresh_tools : kept_tools;
        last = f;
        s.paint(g, tools, f, c);
      });
    }
}

TEST(RetainedGraphics, PaintsRandomChangesAsAFullRepaintDoes) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const Colours& c = kColours[seed % std::size(kColours)];
    Shuffled kept_scene(seed), fresh_scene(seed);
    Tools kept_tools, fresh_tools;
    int last = -1;
    Check("seed " + std::to_string(seed) + ", " + c.what, 40, 30, 16, c.back, [&](Graphics& g, int f) {
      const bool second = f == last;
      last = f;
      Shuffled& scene = second ? fresh_scene : kept_scene;
      if (f > 0) scene.Change();
      scene.Paint(g, second ? fresh_tools : kept_tools, c);
    });
  }
}

// ---- On contexts ----

// The word an image is cleared to.
std::uint32_t ClearedWord(Color back) {
  Image one(1, 1);
  one.Clear(back);
  return one.Row(0)[0];
}

struct Surface {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface;
  int stride;
  std::uint32_t* Pixels() const { return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get())); }
};

// A surface every pixel of which differs from its neighbours, so that any stray write shows.
Surface Noise(cairo_format_t format, int width, int height, int scale) {
  Surface s{{cairo_image_surface_create(format, width, height), cairo_surface_destroy}, 0};
  s.stride = cairo_image_surface_get_stride(s.surface.get()) / 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      s.Pixels()[y * s.stride + x] =
          0xff000000u | ((static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u)) >> 8;
  cairo_surface_mark_dirty(s.surface.get());
  cairo_surface_set_device_scale(s.surface.get(), scale, scale);
  return s;
}

// A host drawing the control into part of a larger surface, as a window backend does: the
// kept area comes out as an area cleared (as an image is) and painted from scratch, and
// every pixel outside it stays as it was. Where the area cannot be kept (another format, a
// clip cutting into it, a rotation) each painting clears the area and paints all of it, and
// the history stays empty.
TEST(RetainedGraphics, OnContextsKeepsTheAreaOrPaintsItWhole) {
  constexpr int kWidth = 160, kHeight = 100, kX = 17, kY = 11, W = 48, H = 32;
  struct Case {
    const char* what;
    cairo_format_t format;
    int device_scale;
    void (*setup)(cairo_t*);
    bool kept;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the area in pixels of the surface, when kept
  };
  const Case cases[] = {
      {"translated by whole pixels", CAIRO_FORMAT_ARGB32, 1, [](cairo_t*) {}, true, kX, kY, kX + W, kY + H},
      {"at a device scale of 2, drawn by Cairo", CAIRO_FORMAT_ARGB32, 2, [](cairo_t*) {}, true, 2 * kX, 2 * kY,
       2 * (kX + W), 2 * (kY + H)},
      {"scaled by 2 in user space", CAIRO_FORMAT_ARGB32, 1, [](cairo_t* cr) { cairo_scale(cr, 2, 2); }, true, kX, kY,
       kX + 2 * W, kY + 2 * H},
      {"clipped inside the area", CAIRO_FORMAT_ARGB32, 1,
       [](cairo_t* cr) {
         cairo_rectangle(cr, 4, 2, 20, 15);
         cairo_clip(cr);
       },
       false},
      {"on an RGB24 surface", CAIRO_FORMAT_RGB24, 1, [](cairo_t*) {}, false},
      {"rotated", CAIRO_FORMAT_ARGB32, 1, [](cairo_t* cr) { cairo_rotate(cr, 0.1); }, false},
  };
  const Colours c = kColours[1];
  const std::uint32_t cleared = ClearedWord(c.back);
  for (const Case& k : cases) {
    Surface kept = Noise(k.format, kWidth, kHeight, k.device_scale);
    Surface fresh = Noise(k.format, kWidth, kHeight, k.device_scale);
    PaintHistory history;
    Tools kept_tools, fresh_tools;
    for (int f = 0; f < 8; ++f) {
      const std::string at = std::string(k.what) + ", frame " + std::to_string(f);
      auto paint = [&](Graphics& g, Tools& t) {
        if (f % 4 == 3)
          Dots(g, t, f, c, W, H);
        else
          Bars(g, t, f, c, 3, W, H);
      };
      auto on = [&](cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw) {
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, kX, kY);
        k.setup(cr);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
      };
      on(kept.surface.get(), [&](cairo_t* cr) {
        CairoGraphics graphics(cr, W, H, c.back, history);
        paint(graphics, kept_tools);
      });
      EXPECT_EQ(history.Empty(), !k.kept) << at;
      // From scratch: the area cleared and painted by an ordinary graphics. A kept area is
      // cleared as an image is; any other is filled by Cairo, without anti-aliasing, inside
      // the clip (where the clip's own edges blend into what was there before).
      on(fresh.surface.get(), [&](cairo_t* cr) {
        if (k.kept) {
          for (int y = k.y0; y < k.y1; ++y)
            for (int x = k.x0; x < k.x1; ++x) fresh.Pixels()[y * fresh.stride + x] = cleared;
          cairo_surface_mark_dirty(fresh.surface.get());
        } else {
          cairo_save(cr);
          cairo_rectangle(cr, 0, 0, W, H);
          cairo_clip(cr);
          cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_set_source_rgba(cr, c.back.R / 255.0, c.back.G / 255.0, c.back.B / 255.0, c.back.A / 255.0);
          cairo_rectangle(cr, 0, 0, W, H);
          cairo_fill(cr);
          cairo_restore(cr);
        }
        CairoGraphics graphics(cr, W, H);
        paint(graphics, fresh_tools);
      });
      // Outside the area both are still the noise they started as.
      ASSERT_EQ(Mismatch(kept.Pixels(), kept.stride, fresh.Pixels(), fresh.stride, 0, 0, kWidth, kHeight), "") << at;
    }
  }
}

// ---- What is repainted ----

// Two frames painted in turns, as a window backend paints them while the window shows the
// other: outside the boxes where their histories differ, the two frames hold the same pixels.
TEST(RetainedGraphics, FramesPaintedInTurnsDifferOnlyWhereTheirHistoriesSay) {
  for (const Colours& c : kColours) {
    Image frames[2] = {Image(48, 32), Image(48, 32)};
    PaintHistory histories[2];
    Tools tools;
    std::vector<Rectangle> boxes;
    for (int f = 0; f < 10; ++f) {
      {
        CairoGraphics graphics(frames[f % 2], c.back, histories[f % 2]);
        if (f % 5 == 4)
          Dots(graphics, tools, f, c, 48, 32);
        else
          Bars(graphics, tools, f, c, f < 7 ? 3 : 1, 48, 32);
      }
      PaintHistory::Differences(histories[0], histories[1], boxes);
      const std::string at = std::string(c.what) + ", frame " + std::to_string(f);
      if (f == 0) {
        // The other frame holds nothing yet: all of this one's area.
        ASSERT_EQ(boxes.size(), 1u) << at;
        EXPECT_EQ(boxes[0], (Rectangle{0, 0, 48, 32})) << at;
        continue;
      }
      EXPECT_EQ(ChangedOutside(Words(frames[0]), frames[1], boxes), "") << at;
    }
  }
}

// A small change costs a small repaint: a bar two rows taller repaints those two rows of its
// width, a peak line that sinks a row its old and new rows, and nothing else; an unchanged
// painting repaints nothing; another background repaints everything.
TEST(RetainedGraphics, RepaintsOnlyThePixelsThatChange) {
  constexpr int W = 640, H = 200, kBand = 5;
  Image frame(W, H);
  PaintHistory history;
  Tools tools;
  const auto paint = [&](Color back, int grown, int sunk, int all = 0) {
    CairoGraphics g(frame, back, history);
    if (tools.brushes.empty()) {
      tools.Gradient(0, {0, 0, W, H}, kFore, Color::Transparent);
      tools.NewPen(0, kFore);
    }
    g.SmoothingMode(SmoothingMode::HighQuality);
    for (int b = 0; b < W / kBand; ++b) {
      const int bar = 50 + b % 40 + (b == 10 ? grown : 0) + all, peak = 70 + b % 40 - (b == 20 ? sunk : 0) + all;
      g.FillRectangle(*tools.brushes[0], static_cast<float>(b * kBand), static_cast<float>(H - bar), kBand,
                      static_cast<float>(bar));
      g.DrawLine(*tools.pens[0], b * kBand, H - peak, b * kBand + kBand, H - peak);
    }
  };
  std::vector<Rectangle> boxes;
  paint(kBack, 0, 0);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), W * H) << "the first painting paints everything";
  paint(kBack, 0, 0);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), 0) << "nothing changed";
  paint(kBack, 2, 0);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), 2 * kBand) << "band 10 grew by two rows";
  paint(kBack, 2, 1);
  history.Repainted(boxes);
  // The line spans its band and the first column of the next, both rows.
  EXPECT_EQ(AreaOf(boxes), 2 * (kBand + 1)) << "the peak of band 20 sank by a row";
  paint(kBack, 2, 1, 1);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), W * H) << "every bar and peak moved: cheaper repainted whole";
  paint(kBack, 2, 1, 1);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), 0) << "nothing changed since";
  paint(Color::White, 2, 1);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), W * H) << "a new background";
  history.Forget();
  EXPECT_TRUE(history.Empty());
  paint(Color::White, 2, 1);
  history.Repainted(boxes);
  EXPECT_EQ(AreaOf(boxes), W * H) << "a forgotten history";
}

// A Flush in the middle of a painting puts what came so far on the frame; the calls after it
// go on with the same painting.
TEST(RetainedGraphics, AFlushInTheMiddleGoesOnWithThePainting) {
  const Colours c = kColours[2];
  Tools kept_tools, fresh_tools;
  int last = -1;
  Check("flushed half way", 48, 32, 6, c.back, [&](Graphics& g, int f) {
    Tools& t = f == last ? fresh_tools : kept_tools;
    last = f;
    Bars(g, t, f, c, 3, 48, 32);
    if (auto* cairo = dynamic_cast<CairoGraphics*>(&g)) cairo->Flush();
    Dots(g, t, f, c, 48, 32);
  });
}

}  // namespace
}  // namespace ZembraFunctions::host

// ---- The control and the headless loop ----

namespace ZembraFunctions::testing {
namespace {

using host::Color;

// Forwards every call to two graphics, so one paint of the control (raising its update
// event once) draws a kept frame and a fresh one.
class Both final : public host::Graphics {
 public:
  Both(host::Graphics& a, host::Graphics& b) : a_(a), b_(b) {}
  using Graphics::SmoothingMode;
  void SmoothingMode(host::SmoothingMode mode) override {
    Graphics::SmoothingMode(mode);
    a_.SmoothingMode(mode);
    b_.SmoothingMode(mode);
  }
  using Graphics::FillRectangle;
  void FillRectangle(const host::Brush& brush, const host::RectangleF& rect) override {
    a_.FillRectangle(brush, rect);
    b_.FillRectangle(brush, rect);
  }
  void DrawLine(const host::Pen& pen, int x1, int y1, int x2, int y2) override {
    a_.DrawLine(pen, x1, y1, x2, y2);
    b_.DrawLine(pen, x1, y1, x2, y2);
  }

 private:
  host::Graphics& a_;
  host::Graphics& b_;
};

// The control as a player drives it: spectra that rise and fall, peaks sinking on the ticks,
// band counts picked from the menu, a resize, new colours, clicks through the views, the
// scope. Each frame painted on a kept frame matches the same paint on a fresh cleared one.
TEST(RetainedControl, EveryFrameMatchesAFullRepaint) {
  host::headless::MessageLoop loop;
  const BandCountGuard guard(loop);
  TestVisualization control;
  control.Setup(150, 60, Color::FromArgb(0, 110, 200));
  control.Start();
  int frame = 0;
  std::vector<float> left(512), right(512), wave_left(300), wave_right(300);
  control.on_spectrum = [&](TestVisualization& c) {
    for (int i = 0; i < 512; ++i) {
      const double level = 0.5 + 0.45 * std::sin(i * 0.21 + frame * 0.4) * std::cos(i * 0.03 - frame * 0.1);
      left[i] = static_cast<float>(std::pow(10.0, (level - 1.0) * 7.5));
      right[i] = frame % 6 == 5 ? 0.0f : left[i] * 0.7f;  // now and then a drop the peaks sink from
    }
    c.UpdateSpectrumData(left, right);
  };
  control.on_scope = [&](TestVisualization& c) {
    for (int x = 0; x < 300; ++x) {
      wave_left[x] = static_cast<float>(0.8 * std::sin(x * 0.1 + frame * 0.3));
      wave_right[x] = static_cast<float>(0.5 * std::cos(x * 0.07 - frame * 0.2));
    }
    c.UpdateScopeData(wave_left, wave_right);
  };
  std::unique_ptr<host::Image> kept;
  host::PaintHistory history;
  for (frame = 0; frame < 60; ++frame) {
    loop.AdvanceClock(100);  // a tick: the peaks sink
    if (frame == 10) PickBands(loop, control, 32);
    if (frame == 16) PickBands(loop, control, 512);
    if (frame == 22) control.Setup(120, 70, Color::FromArgb(0, 110, 200));
    if (frame == 28) control.Setup(120, 70, Color::FromArgb(160, 220, 60, 20));
    if (frame == 30) control.BackColor(Color::FromArgb(255, 20, 20, 30));
    if (frame == 34 || frame == 44 || frame == 50) loop.Click(control, host::MouseButtons::Left, 1, 1);
    if (!kept || kept->Width() != control.Width() || kept->Height() != control.Height())
      kept = std::make_unique<host::Image>(control.Width(), control.Height());
    host::Image fresh(control.Width(), control.Height());
    fresh.Clear(control.BackColor());
    {
      host::CairoGraphics k(*kept, control.BackColor(), history), f(fresh);
      f.Cleared();
      Both both(k, f);
      loop.Paint(control, both);
    }
    ASSERT_EQ(host::Mismatch(*kept, fresh), "") << "frame " << frame;
  }
}

// The headless loop keeps its two buffers from frame to frame: each frame it presents is the
// one a fresh buffer cleared and painted from scratch would show, through resizes too.
TEST(RetainedControl, TheHeadlessLoopPresentsFullRepaints) {
  host::headless::MessageLoop loop;
  TestVisualization control;
  control.Setup(100, 40);
  control.Start();
  int frame = 0;
  std::vector<float> bins(512);
  control.on_spectrum = [&](TestVisualization& c) {
    for (int i = 0; i < 512; ++i) bins[i] = static_cast<float>(std::abs(std::sin(0.05 * (i + 7 * frame))));
    c.UpdateSpectrumData(bins, bins);
  };
  for (frame = 0; frame < 12; ++frame) {
    if (frame == 5) control.Setup(90, 44);
    loop.AdvanceClock(100);
    const host::Image& presented = loop.Render(control);
    // The same frame again from scratch: the data for it does not change between paints.
    host::Image fresh(control.Width(), control.Height());
    fresh.Clear(control.BackColor());
    {
      host::CairoGraphics graphics(fresh);
      loop.Paint(control, graphics);
    }
    ASSERT_EQ(host::Mismatch(presented, fresh), "") << "frame " << frame;
  }
}

}  // namespace
}  // namespace ZembraFunctions::testing
