// Pixel tests of CairoGraphics on tiny images: exact coverage where the drawing conventions
// fix it, and the same picture as plain Cairo calls where the library composites pixels
// itself. A failing comparison writes the two pictures and their difference as PNG files
// to ZF_TEST_OUTPUT_DIR.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <ZembraFunctions/host/brush.h>
#include <ZembraFunctions/host/cairo_graphics.h>
#include <ZembraFunctions/host/image.h>
#include <ZembraFunctions/host/pen.h>

namespace ZembraFunctions::host {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr Color kBack = Color::Control;
constexpr Color kFore = Color::FromArgb(0, 110, 200);
constexpr Color kGlassy = Color::FromArgb(140, 200, 40, 90);  // a semi-transparent fore colour

// ---- Scenes: a list of drawing calls, drawn by the library and by plain Cairo ----

struct BrushSpec {
  enum class Kind { Solid, Vertical, Horizontal } kind = Kind::Solid;
  Color color1, color2;
  RectangleF rect;
};

struct Call {
  enum class Kind { Fill, Line, Smoothing } kind = Kind::Smoothing;
  int tool = 0;  // brush or pen index
  RectangleF rect;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  SmoothingMode mode = SmoothingMode::None;
};

struct Scene {
  Scene(int w, int h, Color back = kBack) : width(w), height(h), background(back) {}

  int width, height;
  Color background;
  std::vector<BrushSpec> brushes;
  std::vector<Color> pens;
  std::vector<Call> calls;

  int Solid(Color c) {
    brushes.push_back({BrushSpec::Kind::Solid, c, c, {}});
    return static_cast<int>(brushes.size()) - 1;
  }
  int Gradient(RectangleF rect, Color top, Color bottom, BrushSpec::Kind kind = BrushSpec::Kind::Vertical) {
    brushes.push_back({kind, top, bottom, rect});
    return static_cast<int>(brushes.size()) - 1;
  }
  int NewPen(Color c) {
    pens.push_back(c);
    return static_cast<int>(pens.size()) - 1;
  }
  Scene& Fill(int brush, float x, float y, float w, float h) {
    calls.push_back({Call::Kind::Fill, brush, {x, y, w, h}});
    return *this;
  }
  Scene& Line(int pen, int x1, int y1, int x2, int y2) {
    calls.push_back({Call::Kind::Line, pen, {}, x1, y1, x2, y2});
    return *this;
  }
  Scene& Smooth(SmoothingMode mode) {
    Call c;
    c.mode = mode;
    calls.push_back(c);
    return *this;
  }
};

// Draws the scene through a Graphics, each brush and pen made once as a painter would.
void DrawWithGraphics(Graphics& graphics, const Scene& scene) {
  std::vector<std::unique_ptr<Brush>> brushes;
  for (const BrushSpec& b : scene.brushes) {
    if (b.kind == BrushSpec::Kind::Solid)
      brushes.push_back(std::make_unique<SolidBrush>(b.color1));
    else
      brushes.push_back(std::make_unique<LinearGradientBrush>(
          b.rect, b.color1, b.color2,
          b.kind == BrushSpec::Kind::Vertical ? LinearGradientMode::Vertical : LinearGradientMode::Horizontal));
  }
  std::vector<std::unique_ptr<Pen>> pens;
  for (Color c : scene.pens) pens.push_back(std::make_unique<Pen>(c));
  for (const Call& c : scene.calls) {
    switch (c.kind) {
      case Call::Kind::Fill:
        graphics.FillRectangle(*brushes[c.tool], c.rect);
        break;
      case Call::Kind::Line:
        graphics.DrawLine(*pens[c.tool], c.x1, c.y1, c.x2, c.y2);
        break;
      case Call::Kind::Smoothing:
        graphics.SmoothingMode(c.mode);
        break;
    }
  }
}

std::unique_ptr<Image> Blank(const Scene& scene) {
  auto image = std::make_unique<Image>(scene.width, scene.height);
  image->Clear(scene.background);
  return image;
}

std::unique_ptr<Image> DrawnByLibrary(const Scene& scene) {
  auto image = Blank(scene);
  {
    CairoGraphics graphics(*image);
    DrawWithGraphics(graphics, scene);
  }
  return image;
}

cairo_pattern_t* PatternOf(const BrushSpec& b) {
  auto stop = [](cairo_pattern_t* p, double at, Color c) {
    cairo_pattern_add_color_stop_rgba(p, at, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
  };
  const RectangleF r = b.rect;
  cairo_pattern_t* p = nullptr;
  switch (b.kind) {
    case BrushSpec::Kind::Solid:
      return cairo_pattern_create_rgba(b.color1.R / 255.0, b.color1.G / 255.0, b.color1.B / 255.0, b.color1.A / 255.0);
    case BrushSpec::Kind::Vertical:
      p = cairo_pattern_create_linear(r.X, r.Y, r.X, r.Y + r.Height);
      break;
    case BrushSpec::Kind::Horizontal:
      p = cairo_pattern_create_linear(r.X, r.Y, r.X + r.Width, r.Y);
      break;
  }
  stop(p, 0, b.color1);
  stop(p, 1, b.color2);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  return p;
}

// The reference: plain Cairo calls. Each run of fills with one brush, every box right of
// the one before, is one path filled once; each run of lines with one pen one stroke
// through pixel centres with square caps.
void DrawWithCairo(cairo_t* cr, const Scene& scene) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  Call::Kind run = Call::Kind::Smoothing;
  int tool = -1;
  auto finish = [&] {
    if (run == Call::Kind::Fill) {
      cairo_pattern_t* p = PatternOf(scene.brushes[tool]);
      cairo_set_source(cr, p);
      cairo_pattern_destroy(p);
      cairo_fill(cr);
    } else if (run == Call::Kind::Line) {
      const Color c = scene.pens[tool];
      cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
      cairo_set_line_width(cr, 1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      cairo_stroke(cr);
    }
    run = Call::Kind::Smoothing;
  };
  double last_right = 0;
  for (const Call& c : scene.calls) {
    const bool overlaps = c.kind == Call::Kind::Fill && run == Call::Kind::Fill && c.tool == tool &&
                          double(c.rect.X) < last_right;
    if (c.kind != run || c.tool != tool || overlaps) finish();
    run = c.kind;
    tool = c.tool;
    switch (c.kind) {
      case Call::Kind::Fill: {
        const BrushSpec& b = scene.brushes[c.tool];
        if (c.rect.IsEmpty() || std::isnan(c.rect.X) || std::isnan(c.rect.Y) ||
            (b.kind != BrushSpec::Kind::Solid && b.rect.IsEmpty()))
          break;
        cairo_rectangle(cr, c.rect.X, c.rect.Y, c.rect.Width, c.rect.Height);
        last_right = double(c.rect.X) + c.rect.Width;
        break;
      }
      case Call::Kind::Line:
        cairo_move_to(cr, c.x1 + 0.5, c.y1 + 0.5);
        cairo_line_to(cr, c.x2 + 0.5, c.y2 + 0.5);
        break;
      case Call::Kind::Smoothing: {
        const bool smooth = c.mode == SmoothingMode::HighQuality || c.mode == SmoothingMode::AntiAlias;
        cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        break;
      }
    }
  }
  finish();
  cairo_restore(cr);
}

std::unique_ptr<Image> DrawnByCairo(const Scene& scene) {
  auto image = Blank(scene);
  cairo_t* cr = cairo_create(image->NativeSurface());
  DrawWithCairo(cr, scene);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image->NativeSurface());
  return image;
}

// ---- Reading and comparing pixels ----

std::uint32_t Word(const Image& image, int x, int y) { return image.Row(y)[x]; }

// The premultiplied word Cairo stores for an opaque colour.
constexpr std::uint32_t Opaque(Color c) {
  return 0xff000000u | std::uint32_t{c.R} << 16 | std::uint32_t{c.G} << 8 | c.B;
}

std::string Hex(std::uint32_t word) {
  std::ostringstream out;
  out << "0x" << std::hex << word;
  return out.str();
}

int ChannelDifference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)));
  return worst;
}

std::string OutputPath(const std::string& what) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + what;
  std::replace(name.begin(), name.end(), '/', '_');
  std::filesystem::create_directories(ZF_TEST_OUTPUT_DIR);
  return std::string(ZF_TEST_OUTPUT_DIR) + "/" + name + ".png";
}

// Empty when every channel of every pixel is within tolerance; otherwise how many pixels
// differ, the first and the worst, and where the pictures were saved.
std::string Differences(const Image& drawn, const Image& cairo, int tolerance, const std::string& what) {
  int count = 0, worst = -1;
  std::string first, worst_at;
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x) {
      const std::uint32_t a = Word(drawn, x, y), b = Word(cairo, x, y);
      const int d = ChannelDifference(a, b);
      if (d <= tolerance) continue;
      std::ostringstream at;
      at << "(" << x << ", " << y << ") is " << Hex(a) << " where Cairo paints " << Hex(b);
      if (count++ == 0) first = at.str();
      if (d > worst) {
        worst = d;
        worst_at = at.str();
      }
    }
  if (count == 0) return {};
  Image diff(drawn.Width(), drawn.Height());
  for (int y = 0; y < drawn.Height(); ++y)
    for (int x = 0; x < drawn.Width(); ++x)
      diff.Row(y)[x] = ChannelDifference(Word(drawn, x, y), Word(cairo, x, y)) > tolerance ? 0xffff0000u : 0xff000000u;
  cairo_surface_mark_dirty(diff.NativeSurface());
  drawn.SavePng(OutputPath(what + ".drawn"));
  cairo.SavePng(OutputPath(what + ".cairo"));
  diff.SavePng(OutputPath(what + ".diff"));
  std::ostringstream out;
  out << what << ": " << count << " pixels differ from plain Cairo by more than " << tolerance << "; first "
      << first << ", worst (by " << worst << ") " << worst_at << "; pictures in " << ZF_TEST_OUTPUT_DIR;
  return out.str();
}

// Every pixel of the image is `inside` within [x0, x1) × [y0, y1) and `outside` elsewhere;
// otherwise names the first pixel that is wrong.
std::string CoverageFaults(const Image& image, int x0, int y0, int x1, int y1, std::uint32_t inside,
                           std::uint32_t outside) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      const std::uint32_t w = Word(image, x, y);
      if (w == (in ? inside : outside)) continue;
      std::ostringstream out;
      out << "pixel (" << x << ", " << y << ") " << (in ? "inside" : "outside") << " is " << Hex(w) << ", not "
          << (in ? "the brush colour " : "the background ") << Hex(in ? inside : outside);
      return out.str();
    }
  return {};
}

bool AntiAliasing(SmoothingMode mode) { return mode == SmoothingMode::HighQuality || mode == SmoothingMode::AntiAlias; }

const char* Name(SmoothingMode mode) {
  switch (mode) {
    case SmoothingMode::Default:
      return "Default";
    case SmoothingMode::HighSpeed:
      return "HighSpeed";
    case SmoothingMode::HighQuality:
      return "HighQuality";
    case SmoothingMode::None:
      return "None";
    case SmoothingMode::AntiAlias:
      return "AntiAlias";
  }
  return "?";
}

constexpr SmoothingMode kSmoothingModes[] = {SmoothingMode::None, SmoothingMode::HighQuality};

// ---- Fills ----

struct Box {
  float x, y, w, h;
  int x0, y0, x1, y1;  // the pixels it must cover
};

std::string Show(const RectangleF& r) {
  std::ostringstream out;
  out << "(" << r.X << ", " << r.Y << ", " << r.Width << ", " << r.Height << ")";
  return out.str();
}

TEST(CairoGraphicsFill, WholeCoordinatesCoverExactlyTheirPixelsClippedToTheImage) {
  constexpr int W = 12, H = 10;
  const Box boxes[] = {
      {2, 3, 4, 5, 2, 3, 6, 8},
      {0, 0, W, H, 0, 0, W, H},
      {0, 0, 1, 1, 0, 0, 1, 1},
      {W - 1, H - 1, 1, 1, W - 1, H - 1, W, H},
      {-3, -2, 5, 4, 0, 0, 2, 2},
      {W - 2, H - 1, 10, 10, W - 2, H - 1, W, H},
      {-2e9f, 1, 4e9f, 2, 0, 1, W, 3},
      {3, -2e9f, 2, 4e9f, 3, 0, 5, H},
      {5, 6, 2e9f, 2e9f, 5, 6, W, H},
      {-2e9f, -2e9f, 4e9f, 4e9f, 0, 0, W, H},
      {2e9f, 0, 10, 10, 0, 0, 0, 0},
      {-2e9f, -2e9f, 1e9f, 1e9f, 0, 0, 0, 0},
      {0, H, W, 5, 0, 0, 0, 0},
      {-kInf, 2, kInf, 3, 0, 0, 0, 0},  // the right edge is not a number
  };
  for (SmoothingMode mode : kSmoothingModes)
    for (const Box& b : boxes) {
      Scene scene{W, H};
      const int brush = scene.Solid(kFore);
      scene.Smooth(mode).Fill(brush, b.x, b.y, b.w, b.h);
      const auto image = DrawnByLibrary(scene);
      EXPECT_EQ(CoverageFaults(*image, b.x0, b.y0, b.x1, b.y1, Opaque(kFore), Opaque(kBack)), "")
          << "fill " << Show(RectangleF{b.x, b.y, b.w, b.h}) << ", smoothing " << Name(mode);
    }
}

TEST(CairoGraphicsFill, EmptyOrUndefinedRectanglesPaintNothing) {
  const RectangleF rects[] = {
      {2, 2, 4, 0},    {2, 2, 4, -3},  {2, 2, 0, 4},    {2, 2, -1, 4},    {kNaN, 2, 4, 4},
      {2, kNaN, 4, 4}, {2, 2, kNaN, 4}, {2, 2, 4, kNaN}, {2, 2, 4, -kInf}, {kNaN, kNaN, kNaN, kNaN},
  };
  for (SmoothingMode mode : kSmoothingModes)
    for (const RectangleF& r : rects) {
      Scene scene{8, 8};
      const int solid = scene.Solid(kFore);
      const int gradient = scene.Gradient({0, 0, 8, 8}, kFore, Color::Transparent);
      scene.Smooth(mode).Fill(solid, r.X, r.Y, r.Width, r.Height).Fill(gradient, r.X, r.Y, r.Width, r.Height);
      const auto image = DrawnByLibrary(scene);
      EXPECT_EQ(CoverageFaults(*image, 0, 0, 0, 0, 0, Opaque(kBack)), "") << "fill " << Show(r) << ", smoothing " << Name(mode);
    }
}

TEST(CairoGraphicsFill, FractionalEdgesAreAntiAliasedOnlyWithHighQuality) {
  const SmoothingMode modes[] = {SmoothingMode::None, SmoothingMode::Default, SmoothingMode::HighSpeed,
                                 SmoothingMode::HighQuality, SmoothingMode::AntiAlias};
  for (SmoothingMode mode : modes) {
    Scene scene{10, 10, Color::White};
    const int brush = scene.Solid(Color::Black);
    scene.Smooth(mode).Fill(brush, 1.5f, 2.25f, 3, 2.5f).Fill(brush, 7, 1.5f, 1, 1);
    const auto image = DrawnByLibrary(scene);
    int grey = 0, black = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const std::uint32_t w = Word(*image, x, y);
        grey += w != Opaque(Color::Black) && w != Opaque(Color::White);
        black += w == Opaque(Color::Black);
      }
    SCOPED_TRACE(Name(mode));
    if (AntiAliasing(mode)) {
      EXPECT_GT(grey, 0) << "no edge pixel is anti-aliased";
      EXPECT_EQ(Word(*image, 2, 3), Opaque(Color::Black)) << "the fully covered pixel (2, 3) is not the brush colour";
      EXPECT_EQ(Differences(*image, *DrawnByCairo(scene), 1, Name(mode)), "");
    } else {
      EXPECT_EQ(grey, 0) << "edges are blended without anti-aliasing";
      EXPECT_GT(black, 0) << "nothing was painted";
    }
  }
}

// Cut down before Cairo sees them, huge coordinates keep their fractional edges exact.
TEST(CairoGraphicsFill, HugeFractionalFillsKeepTheirAntiAliasedEdges) {
  struct Case {
    RectangleF huge, same;  // the second paints the same pixels with small numbers
  };
  const Case cases[] = {
      {{-2e9f, 2.5f, 4e9f, 1}, {-2, 2.5f, 12, 1}},
      {{2.5f, -2e9f, 1, 4e9f}, {2.5f, -2, 1, 12}},
      {{-2e9f, 6.25f, 4e9f, 2e9f}, {-2, 6.25f, 12, 4}},
  };
  for (const Case& c : cases) {
    Scene huge{8, 8}, same{8, 8};
    for (auto [scene, r] : {std::pair{&huge, c.huge}, std::pair{&same, c.same}})
      scene->Smooth(SmoothingMode::HighQuality).Fill(scene->Solid(kGlassy), r.X, r.Y, r.Width, r.Height);
    EXPECT_EQ(Differences(*DrawnByLibrary(huge), *DrawnByCairo(same), 0, "fill " + Show(c.huge)), "");
  }
}

// Each pixel (c, a) is filled with a colour whose channels derive from c, at alpha a.
TEST(CairoGraphicsFill, SolidColoursMatchCairoAtEveryAlpha) {
  Scene scene{256, 256, Color::Transparent};
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c)
      scene.Fill(scene.Solid(Color::FromArgb(a, c, 255 - c, c / 3)), static_cast<float>(c), static_cast<float>(a), 1, 1);
  EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 0, "solid colours"), "");
}

// ---- Gradients ----

class CairoGraphicsGradient : public ::testing::Test {
 protected:
  static constexpr int W = 6, H = 80, kTop = 8, kRows = 64;

  // The whole image filled with a gradient over rows kTop .. kTop + kRows - 1.
  std::unique_ptr<Image> FillAll(Color top, Color bottom, Color background, SmoothingMode mode) {
    Scene scene{W, H, background};
    const int brush = scene.Gradient({0, kTop, W, kRows}, top, bottom);
    scene.Smooth(mode).Fill(brush, 0, 0, W, H);
    return DrawnByLibrary(scene);
  }
};

bool Near(Color a, Color b, int tolerance) {
  return std::abs(a.A - b.A) <= tolerance && std::abs(a.R - b.R) <= tolerance && std::abs(a.G - b.G) <= tolerance &&
         std::abs(a.B - b.B) <= tolerance;
}

std::string Show(Color c) {
  std::ostringstream out;
  out << "(A " << int{c.A} << ", R " << int{c.R} << ", G " << int{c.G} << ", B " << int{c.B} << ")";
  return out.str();
}

TEST_F(CairoGraphicsGradient, RunsFromColor1AtTheTopRowToColor2AtTheBottom) {
  const Color red = Color::FromArgb(220, 30, 10), blue = Color::FromArgb(10, 40, 230);
  for (SmoothingMode mode : kSmoothingModes) {
    const auto image = FillAll(red, blue, kBack, mode);
    SCOPED_TRACE(Name(mode));
    // Pixel centres sample half a row in, so the end rows are one 128th from the end colours.
    EXPECT_TRUE(Near(image->Pixel(0, kTop), red, 2))
        << "row 0 of the gradient is " << Show(image->Pixel(0, kTop)) << ", not color1 " << Show(red);
    EXPECT_TRUE(Near(image->Pixel(0, kTop + kRows - 1), blue, 2))
        << "the last row of the gradient is " << Show(image->Pixel(0, kTop + kRows - 1)) << ", not color2 " << Show(blue);
    for (int y = kTop + 1; y < kTop + kRows; ++y)
      ASSERT_LE(image->Pixel(3, y).R, image->Pixel(3, y - 1).R) << "red grows again at row " << y;
    EXPECT_EQ(Word(*image, 0, kTop + 20), Word(*image, W - 1, kTop + 20)) << "a vertical gradient varies along a row";
  }
}

TEST_F(CairoGraphicsGradient, BlendsAllFourChannelsWithoutPremultiplying) {
  // Towards transparent white, as the spectrum's bars fade: premultiplied blending would
  // keep green and blue at 0 all the way down.
  const Color top = Color::FromArgb(255, 200, 0, 0);
  const auto image = FillAll(top, Color::Transparent, Color::Transparent, SmoothingMode::HighQuality);
  const Color middle = image->Pixel(2, kTop + kRows / 2);  // half a row past the midpoint
  const Color expected = Color::FromArgb(126, 228, 130, 130);
  EXPECT_TRUE(Near(middle, expected, 3)) << "the middle row is " << Show(middle) << ", not about " << Show(expected);
  EXPECT_LE(image->Pixel(2, kTop + kRows - 1).A, 3) << "the last row is not nearly transparent";
}

TEST_F(CairoGraphicsGradient, RepeatsAboveAndBelowItsRectangle) {
  const auto image = FillAll(kFore, Color::Transparent, kBack, SmoothingMode::HighQuality);
  for (int y = 0; y < kTop; ++y)
    EXPECT_LE(ChannelDifference(Word(*image, 0, y), Word(*image, 0, y + kRows)), 1)
        << "row " << y << " above the gradient does not repeat row " << y + kRows;
  for (int y = kTop + kRows; y < H; ++y)
    EXPECT_LE(ChannelDifference(Word(*image, 0, y), Word(*image, 0, y - kRows)), 1)
        << "row " << y << " below the gradient does not repeat row " << y - kRows;
}

TEST_F(CairoGraphicsGradient, AnEmptyRectanglePaintsNothing) {
  for (const RectangleF r : {RectangleF{0, 0, W, 0}, RectangleF{0, 0, 0, H}, RectangleF{0, 0, -1, -1}}) {
    Scene scene{W, H};
    const int brush = scene.Gradient(r, kFore, Color::Transparent);
    scene.Smooth(SmoothingMode::HighQuality).Fill(brush, 0, 0, W, H);
    EXPECT_EQ(CoverageFaults(*DrawnByLibrary(scene), 0, 0, 0, 0, 0, Opaque(kBack)), "") << "gradient over " << Show(r);
  }
}

// Gradients the library does not render itself: Cairo paints them.
TEST_F(CairoGraphicsGradient, OthersArePaintedAsCairoPaintsThem) {
  struct Case {
    const char* what;
    RectangleF rect;
    BrushSpec::Kind kind;
  };
  const Case cases[] = {
      {"a period of 7.5 rows", {0, 2, W, 7.5f}, BrushSpec::Kind::Vertical},
      {"a horizontal gradient", {1, 0, 4, H}, BrushSpec::Kind::Horizontal},
      {"a period of 100000 rows", {0, -50000, W, 100000}, BrushSpec::Kind::Vertical},
  };
  for (const Case& c : cases) {
    Scene scene{W, 24};
    const int brush = scene.Gradient(c.rect, kGlassy, Color::Transparent, c.kind);
    scene.Smooth(SmoothingMode::HighQuality).Fill(brush, 0, 3, 2, 20).Line(scene.NewPen(kFore), 0, 5, 5, 5);
    scene.Fill(brush, 2, 1, 4, 22);
    EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 0, c.what), "");
  }
}

// ---- Lines ----

TEST(CairoGraphicsLine, OnePixelLineCoversItsRowOrColumnFromEndToEnd) {
  constexpr int W = 12, H = 10;
  struct Case {
    int x1, y1, x2, y2;
    int x0, y0, xe, ye;  // the pixels it must cover
  };
  const Case cases[] = {
      {1, 3, 6, 3, 1, 3, 7, 4},
      {6, 3, 1, 3, 1, 3, 7, 4},
      {2, 1, 2, 5, 2, 1, 3, 6},
      {0, 0, W - 1, 0, 0, 0, W, 1},
      {-2000000000, 4, 2000000000, 4, 0, 4, W, 5},
      {3, -2000000000, 3, 2000000000, 3, 0, 4, H},
      {0, H, W, H, 0, 0, 0, 0},
      {0, -1, W, -1, 0, 0, 0, 0},
      {W, 0, W, H, 0, 0, 0, 0},
  };
  for (SmoothingMode mode : kSmoothingModes)
    for (const Case& c : cases) {
      Scene scene{W, H};
      scene.Smooth(mode).Line(scene.NewPen(kFore), c.x1, c.y1, c.x2, c.y2);
      EXPECT_EQ(CoverageFaults(*DrawnByLibrary(scene), c.x0, c.y0, c.xe, c.ye, Opaque(kFore), Opaque(kBack)), "")
          << "line (" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << "), smoothing " << Name(mode);
    }
}

TEST(CairoGraphicsLine, SlantedAndZeroLengthLinesArePaintedAsCairoPaintsThem) {
  for (SmoothingMode mode : kSmoothingModes) {
    Scene scene{12, 10};
    const int pen = scene.NewPen(kGlassy);
    scene.Smooth(mode).Line(pen, 1, 1, 9, 7);
    scene.Fill(scene.Solid(kFore), 0, 0, 1, 1).Line(pen, 4, 8, 4, 8);
    scene.Fill(scene.Solid(kFore), 0, 0, 1, 1).Line(pen, 2, 2, 8, 2).Line(pen, 5, 0, 5, 9);  // one stroke
    EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 0, Name(mode)), "");
  }
}

// ---- Runs of calls and the order of what is drawn ----

TEST(CairoGraphicsRuns, OverlappingFillsBlendInCallOrderEvenWithOneBrush) {
  for (SmoothingMode mode : kSmoothingModes) {
    SCOPED_TRACE(Name(mode));
    Scene scene{10, 10};
    const int brush = scene.Solid(kGlassy);
    // The second box starts left of where the first ends: it is blended over the first.
    scene.Smooth(mode).Fill(brush, 1, 1, 4, 4).Fill(brush, 3, 3, 4, 4);
    const auto image = DrawnByLibrary(scene);
    EXPECT_NE(Word(*image, 3, 3), Word(*image, 1, 1)) << "overlapping fills were painted once, not blended";
    EXPECT_EQ(Differences(*image, *DrawnByCairo(scene), 0, std::string("overlap ") + Name(mode)), "");
  }
}

TEST(CairoGraphicsRuns, BoxesSideBySideInOneRunShareTheirEdge) {
  // Fractional edges touching: one run covers the shared pixel once, with no seam.
  Scene scene{10, 4};
  const int brush = scene.Solid(kFore);
  scene.Smooth(SmoothingMode::HighQuality).Fill(brush, 1, 0, 2.5f, 4).Fill(brush, 3.5f, 0, 3, 4);
  const auto image = DrawnByLibrary(scene);
  EXPECT_EQ(Word(*image, 3, 1), Opaque(kFore)) << "a seam shows where the two boxes meet";
  EXPECT_EQ(Differences(*image, *DrawnByCairo(scene), 0, "side by side"), "");
}

TEST(CairoGraphicsRuns, ALineBetweenTwoFillsLiesUnderTheSecond) {
  // As a bar, its peak line and the next bar: the line's last pixel, (3, 6), is under bar 2.
  Scene scene{8, 12};
  const int brush = scene.Gradient({0, 0, 8, 12}, kFore, Color::Transparent), pen = scene.NewPen(kFore);
  scene.Smooth(SmoothingMode::HighQuality).Fill(brush, 0, 7, 3, 5).Line(pen, 0, 6, 3, 6).Fill(brush, 3, 2, 3, 10);
  scene.Line(pen, 3, 1, 6, 1);
  const auto image = DrawnByLibrary(scene);
  EXPECT_NE(Word(*image, 3, 6), Opaque(kFore)) << "the line was drawn over the fill that came after it";
  EXPECT_EQ(Differences(*image, *DrawnByCairo(scene), 0, "line under bar"), "");
}

TEST(CairoGraphicsRuns, DirectAndCairoDrawingKeepTheirOrder) {
  Scene scene{16, 12};
  const int red = scene.Solid(Color::FromArgb(220, 30, 10));
  const int sideways = scene.Gradient({0, 0, 16, 12}, kGlassy, Color::FromArgb(90, 0, 0, 255),
                                      BrushSpec::Kind::Horizontal);
  const int glassy = scene.Solid(kGlassy), pen = scene.NewPen(Color::FromArgb(200, 0, 0, 0));
  scene.Smooth(SmoothingMode::HighQuality).Fill(red, 1, 1, 8, 8).Fill(sideways, 4, 2, 8, 8).Fill(glassy, 6, 0, 4, 12);
  scene.Line(pen, 0, 11, 15, 0).Line(scene.NewPen(kFore), 0, 5, 15, 5).Fill(sideways, 0, 4.5f, 16, 3);
  EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 0, "mixed"), "");
}

TEST(CairoGraphicsRuns, BrushesAndPensMayDieBeforeTheFlush) {
  Image image(8, 8);
  image.Clear(kBack);
  {
    CairoGraphics graphics(image);
    graphics.SmoothingMode(SmoothingMode::HighQuality);
    {
      const LinearGradientBrush brush({0, 0, 8, 8}, kFore, Color::Transparent, LinearGradientMode::Vertical);
      graphics.FillRectangle(brush, 0, 2, 4, 6);
    }
    {
      const Pen pen(Color::Black);
      graphics.DrawLine(pen, 0, 1, 7, 1);
    }
    {
      const SolidBrush brush(Color::Black);
      graphics.FillRectangle(brush, 5, 2.5f, 1, 1);
    }
    graphics.Flush();
  }
  EXPECT_EQ(Word(image, 7, 1), Opaque(Color::Black)) << "the line of a destroyed pen is missing";
  EXPECT_NE(Word(image, 0, 2), Opaque(kBack)) << "the fill of a destroyed gradient brush is missing";
  EXPECT_NE(Word(image, 5, 3), Opaque(kBack)) << "the fill of a destroyed solid brush is missing";
}

// ---- The drawing area's bounds ----

// Shapes reaching past every edge of a W × H area: huge and fractional fills, narrow columns,
// a gradient over everything, lines from far outside, lines just outside each edge, slants.
Scene PastTheEdges(int w, int h) {
  Scene scene{w, h};
  const int solid = scene.Solid(kGlassy), opaque = scene.Solid(kFore);
  const int gradient = scene.Gradient({0, 0, static_cast<float>(w), static_cast<float>(h)}, kFore, Color::Transparent);
  const int pen = scene.NewPen(kGlassy), dark = scene.NewPen(Color::Black);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  for (SmoothingMode mode : kSmoothingModes) {
    scene.Smooth(mode);
    scene.Fill(gradient, -2e9f, -2e9f, 4e9f, 4e9f);
    scene.Fill(opaque, -5, -5, 8, 8).Fill(opaque, fw - 3, fh - 3, 9, 9);
    scene.Fill(solid, -1.5f, 4.25f, 3.5f, 2.5f).Fill(solid, fw - 1.75f, 8.5f, 4.5f, 1.5f);
    scene.Fill(solid, 6.5f, -2.25f, 3, 4).Fill(solid, 12.25f, fh - 1.5f, 5, 7.75f);
    for (int x = 0; x < w; x += 3) scene.Fill(gradient, static_cast<float>(x), -4, 2, fh + 8);  // columns through
    scene.Line(pen, -2000000000, 3, 2000000000, 3).Line(pen, 5, -2000000000, 5, 2000000000);
    scene.Line(dark, -3, -1, w + 3, -1).Line(dark, -3, h, w + 3, h).Line(dark, -1, -3, -1, h + 3).Line(dark, w, -3, w, h + 3);
    scene.Line(pen, -10, -7, w + 10, h + 9).Line(pen, w + 4, -6, -6, h + 2);
  }
  return scene;
}

// A host that draws the control into part of a larger surface finds every other pixel as it
// was, on the direct pixel path and through Cairo alike.
TEST(CairoGraphicsClip, DrawingIntoTheMiddleOfALargerImageLeavesEveryOtherPixelAlone) {
  constexpr int kWidth = 90, kHeight = 64, kX = 25, kY = 17, W = 40, H = 30;
  const struct {
    const char* what;
    cairo_format_t format;
    int scale;
  } surfaces[] = {
      {"ARGB32 at a whole-pixel offset, written directly", CAIRO_FORMAT_ARGB32, 1},
      {"RGB24, drawn by Cairo", CAIRO_FORMAT_RGB24, 1},
      {"ARGB32 at a scale of 2, drawn by Cairo", CAIRO_FORMAT_ARGB32, 2},
  };
  const Scene scene = PastTheEdges(W, H);
  for (const auto& s : surfaces) {
    const int sw = kWidth * s.scale, sh = kHeight * s.scale;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(s.format, sw, sh), cairo_surface_destroy);
    const int stride = cairo_image_surface_get_stride(surface.get()) / 4;
    auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.get()));
    // Every pixel different from its neighbours, so any write shows.
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x)
        pixels[y * stride + x] = 0xff000000u | ((static_cast<std::uint32_t>(x) * 2654435761u) ^ (static_cast<std::uint32_t>(y) * 40503u)) >> 8;
    cairo_surface_mark_dirty(surface.get());
    const std::vector<std::uint32_t> before(pixels, pixels + static_cast<std::ptrdiff_t>(stride) * sh);
    cairo_surface_set_device_scale(surface.get(), s.scale, s.scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_translate(cr, kX, kY);
    {
      CairoGraphics graphics(cr, W, H);
      DrawWithGraphics(graphics, scene);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    int changed_inside = 0;
    std::string fault;
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        const bool inside = x >= kX * s.scale && x < (kX + W) * s.scale && y >= kY * s.scale && y < (kY + H) * s.scale;
        const std::uint32_t was = before[y * stride + x], now = pixels[y * stride + x];
        if (inside) {
          changed_inside += was != now;
        } else if (fault.empty() && ((was & 0xffffff) != (now & 0xffffff) || (s.format == CAIRO_FORMAT_ARGB32 && was != now))) {
          std::ostringstream out;
          out << "surface pixel (" << x << ", " << y << "), " << x / s.scale - kX << ", " << y / s.scale - kY
              << " in the area's coordinates, changed from " << Hex(was) << " to " << Hex(now);
          fault = out.str();
        }
      }
    EXPECT_EQ(fault, "") << s.what;
    EXPECT_GT(changed_inside, W * H * s.scale * s.scale / 2) << s.what << ": the area itself was hardly drawn";
  }
}

// ---- Whole frames: the same picture as plain Cairo ----

struct Colours {
  const char* what;
  Color fore, background;
};
constexpr Colours kColourCases[] = {
    {"opaque fore colour", kFore, kBack},
    {"semi-transparent fore colour", kGlassy, kBack},
    {"semi-transparent fore colour on a transparent background", kGlassy, Color::Transparent},
};

// Bars standing on the bottom edge under a gradient over the whole area, each with a peak
// line, in the painter's order: empty, full, cut off at the top, peaks on and above bars.
// Wider than 64 one-pixel bands, runs of bars cross the words the painter keeps them in.
Scene SpectrumLike(Color fore, Color background, int band_width, int W = 48) {
  constexpr int H = 32;
  Scene scene{W, H, background};
  const int brush = scene.Gradient({0, 0, static_cast<float>(W), H}, fore, Color::Transparent), pen = scene.NewPen(fore);
  scene.Smooth(SmoothingMode::HighQuality);
  const int bars[] = {0, 32, 40, 5, 12, 13, 30, 1, 20, 20, 7, 25, 2, 16, 31, 9};
  const int peaks[] = {0, 32, 45, 9, 12, 20, 31, 1, 26, 20, 15, 25, 8, 16, 33, 11};
  for (int b = 0, x = 0; x < W; ++b, x += band_width) {
    const int bar = bars[b % 16], peak = peaks[b % 16] + b / 16;
    scene.Fill(brush, static_cast<float>(x), static_cast<float>(H - bar), static_cast<float>(band_width),
               static_cast<float>(bar));
    scene.Line(pen, x, H - peak, x + band_width, H - peak);
  }
  return scene;
}

TEST(CairoGraphicsMatchesCairo, SpectrumLikeFrames) {
  for (const Colours& c : kColourCases)
    for (const auto& [band_width, width] : {std::pair{3, 48}, {1, 48}, {7, 48}, {1, 200}}) {
      const Scene scene = SpectrumLike(c.fore, c.background, band_width, width);
      const std::string what = std::string(c.what) + ", bands " + std::to_string(band_width) + " px wide in " +
                               std::to_string(width);
      EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 1, what), "");
    }
}

// One 1×1 dot per column and channel at a fractional row, right channel after the left:
// the channels first coincide, then overlap in part, then run apart; dots at -1 and +1
// land above the top edge and on the bottom row.
Scene ScopeLike(Color fore, Color background) {
  constexpr int W = 48, H = 32;
  Scene scene{W, H, background};
  const int brush = scene.Solid(fore);
  scene.Smooth(SmoothingMode::HighQuality);
  auto row = [](double sample) { return static_cast<float>((sample + 1.0) / 2.0 * H - 1.0); };
  auto left = [](int x) { return x == 5 ? -1.0 : x == 6 ? 1.0 : 0.8 * std::sin(x * 0.4); };
  auto right = [&](int x) { return x < 16 ? left(x) : x < 32 ? left(x) + 0.03 : 0.5 * std::cos(x * 0.3); };
  for (int x = 0; x < W; ++x) scene.Fill(brush, static_cast<float>(x), row(left(x)), 1, 1);
  for (int x = 0; x < W; ++x) scene.Fill(brush, static_cast<float>(x), row(right(x)), 1, 1);
  return scene;
}

TEST(CairoGraphicsMatchesCairo, ScopeLikeFrames) {
  for (const Colours& c : kColourCases) {
    const Scene scene = ScopeLike(c.fore, c.background);
    EXPECT_EQ(Differences(*DrawnByLibrary(scene), *DrawnByCairo(scene), 1, c.what), "");
  }
}

// Told that the image holds its background, whole-pixel shapes store what they are first to
// reach rather than blend: the pixels must come out exactly as without the claim, whatever
// drew before or between them (overlaps, lines under the next bar, a dot or a shape Cairo
// draws, which end the claim), and a claim made after drawing began is ignored.
TEST(CairoGraphicsCleared, AClearedImagePaintsTheSamePixels) {
  auto mixed = [](Color fore, Color background) {
    Scene scene{40, 24, background};
    const int glassy = scene.Solid(Color::FromArgb(120, fore.R, fore.G, fore.B));
    const int gradient = scene.Gradient({0, 0, 40, 24}, fore, Color::Transparent), pen = scene.NewPen(fore);
    scene.Fill(glassy, 2, 2, 10, 10).Fill(glassy, 6, 6, 10, 10).Line(pen, 0, 3, 39, 3).Fill(gradient, 20, 4, 5, 20);
    scene.Smooth(SmoothingMode::HighQuality).Fill(glassy, 30.5f, 2.25f, 1, 1).Fill(gradient, 28, 0, 6, 24);
    scene.Fill(glassy, 1.5f, 14.5f, 20, 3).Fill(gradient, 0, 18, 40, 6).Line(pen, 5, 20, 30, 20);
    return scene;
  };
  // A translucent background, which each clear may round its own way.
  std::vector<Colours> colours(std::begin(kColourCases), std::end(kColourCases));
  colours.push_back({"on a translucent background", kGlassy, Color::FromArgb(77, 201, 99, 43)});
  for (const Colours& c : colours) {
    const Scene scenes[] = {SpectrumLike(c.fore, c.background, 3), SpectrumLike(c.fore, c.background, 1),
                            SpectrumLike(c.fore, c.background, 1, 200), ScopeLike(c.fore, c.background),
                            mixed(c.fore, c.background)};
    int i = 0;
    for (const Scene& scene : scenes) {
      const std::string what = std::string(c.what) + ", scene " + std::to_string(i++);
      for (bool late : {false, true}) {
        const auto told = Blank(scene);
        {
          CairoGraphics graphics(*told);
          if (late) graphics.FillRectangle(SolidBrush(Color::FromArgb(200, 255, 0, 0)), 0, 0, 4, 4);
          graphics.Cleared();
          DrawWithGraphics(graphics, scene);
        }
        const auto plain = Blank(scene);
        {
          CairoGraphics graphics(*plain);
          if (late) graphics.FillRectangle(SolidBrush(Color::FromArgb(200, 255, 0, 0)), 0, 0, 4, 4);
          DrawWithGraphics(graphics, scene);
        }
        EXPECT_EQ(Differences(*told, *plain, 0, what + (late ? ", told late" : "")), "");
      }
    }
  }
}

// A context the library writes pixels through (translated by whole pixels, clipped to one
// rectangle) or leaves to Cairo (other transforms and clips), against plain Cairo clipped to
// the drawing area. One level of difference is Cairo's own: it paints a group it knows to be
// clear with other rounding.
TEST(CairoGraphicsMatchesCairo, OnTranslatedClippedAndScaledContexts) {
  struct Case {
    const char* what;
    void (*setup)(cairo_t*);
  };
  const Case cases[] = {
      {"translated by whole pixels", [](cairo_t* cr) { cairo_translate(cr, 5, 3); }},
      {"translated by whole pixels out of the surface", [](cairo_t* cr) { cairo_translate(cr, -7, -4); }},
      {"clipped to a rectangle",
       [](cairo_t* cr) {
         cairo_rectangle(cr, 2, 1, 20, 15);
         cairo_clip(cr);
       }},
      {"translated by half a pixel", [](cairo_t* cr) { cairo_translate(cr, 0.5, 0); }},
      {"scaled", [](cairo_t* cr) { cairo_scale(cr, 1.5, 1.5); }},
      {"clipped to two rectangles",
       [](cairo_t* cr) {
         cairo_rectangle(cr, 0, 0, 10, 10);
         cairo_rectangle(cr, 20, 12, 10, 10);
         cairo_clip(cr);
       }},
      {"drawing into a group", [](cairo_t* cr) { cairo_push_group(cr); }},
  };
  const std::pair<const char*, Scene> scenes[] = {{"spectrum", SpectrumLike(kGlassy, kBack, 3)},
                                                 {"scope", ScopeLike(kGlassy, kBack)}};
  for (const auto& [name, scene] : scenes)
    for (const Case& c : cases) {
      Image drawn(60, 44), cairo(60, 44);
      for (Image* image : {&drawn, &cairo}) {
        image->Clear(kBack);
        cairo_t* cr = cairo_create(image->NativeSurface());
        c.setup(cr);
        if (image == &drawn) {
          CairoGraphics graphics(cr, scene.width, scene.height);
          DrawWithGraphics(graphics, scene);
        } else {
          // Everything outside the drawing area is clipped.
          cairo_rectangle(cr, 0, 0, scene.width, scene.height);
          cairo_clip(cr);
          DrawWithCairo(cr, scene);
        }
        if (cairo_get_group_target(cr) != cairo_get_target(cr)) {
          cairo_pop_group_to_source(cr);
          cairo_paint(cr);
        }
        cairo_destroy(cr);
        cairo_surface_mark_dirty(image->NativeSurface());
      }
      EXPECT_EQ(Differences(drawn, cairo, 1, std::string(name) + " " + c.what), "");
    }
}

}  // namespace
}  // namespace ZembraFunctions::host
