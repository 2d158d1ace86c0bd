/*
 * Paints the icons in software, with no image files. A name is looked up in a table of drawing
 * functions, the chosen function lays shapes onto a float canvas in unit coordinates, and the
 * canvas is then converted to an 8-bit texture. Shapes cover what was painted before them, so the
 * order of calls inside a drawing function decides what lies in front. Because positions are
 * fractions of the canvas, one function serves both the 128 and the 256 pixel size. Finished
 * sprites are kept in the engine's resources, so a name is painted once and then found there.
 */
#include "content/ui/IconArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/engine/Resources.h"

namespace glimora::content {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Rgb {
  float r, g, b;
};
// Linear blend from a to b: t = 0 gives a and t = 1 gives b. t is not clamped, so callers pass 0
// to 1.
Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Scales brightness: k below 1 darkens, above 1 lightens. Channels stop at 1, so a strong k also
// shifts the hue: RED by 1.6 gives (1.0, 0.22, 0.16) and not 1.41 in red.
Rgb shade(Rgb c, float k) {
  return {std::min(1.0f, c.r * k), std::min(1.0f, c.g * k), std::min(1.0f, c.b * k)};
}

// WHITE is slightly warm and serves for highlights inside pictures. Shapes that an image tints
// need WHITE_FULL, whose equal channels leave the tint's hue unchanged.
const Rgb GOLD{1.0f, 0.78f, 0.22f}, WHITE{1.0f, 0.97f, 0.9f}, RED{0.88f, 0.14f, 0.1f},
    DARK_RED{0.5f, 0.08f, 0.06f}, GREEN{0.2f, 0.8f, 0.3f}, BLUE{0.28f, 0.5f, 1.0f},
    VIOLET{0.66f, 0.32f, 1.0f}, SILVER{0.85f, 0.88f, 0.95f}, BROWN{0.55f, 0.3f, 0.12f},
    ORANGE{1.0f, 0.5f, 0.1f}, PINK{1.0f, 0.4f, 0.62f}, CREAM{0.98f, 0.92f, 0.78f},
    GREY{0.55f, 0.56f, 0.6f}, CYAN{0.3f, 0.9f, 1.0f}, CLAY{0.72f, 0.36f, 0.16f},
    WHITE_FULL{1.0f, 1.0f, 1.0f};

// A picture in unit coordinates (0..1, y down), drawn with coverage-weighted "over" and, for
// light, added on top. Edge pixels are sampled 3 x 3 times, so edges are smooth.
class Painter {
 public:
  // Four floats per pixel, starting at zero, which is fully transparent black. The size is widened
  // before multiplying so the product is computed as size_t.
  explicit Painter(int size) : n_(size), px_(static_cast<std::size_t>(size) * size * 4, 0.0f) {}

  // Any shape given as an inside test over unit coordinates, within a bounding box.
  template <typename Inside>
  void fill(double x0, double y0, double x1, double y1, Rgb c, float alpha, const Inside& inside) {
    // The box is widened by a pixel on each side so rounding cannot cut off an edge, then clamped
    // to the canvas, which lets shapes reach past the border. With x0 = 0.25 and 128 pixels the
    // scan starts at column 31.
    const int px0 = std::max(0, static_cast<int>(std::floor(x0 * n_)) - 1);
    const int px1 = std::min(n_ - 1, static_cast<int>(std::ceil(x1 * n_)) + 1);
    const int py0 = std::max(0, static_cast<int>(std::floor(y0 * n_)) - 1);
    const int py1 = std::min(n_ - 1, static_cast<int>(std::ceil(y1 * n_)) + 1);
    for (int y = py0; y <= py1; ++y)
      for (int x = px0; x <= px1; ++x) {
        // A pixel whose corners and centre agree is wholly in or out; only edges are sampled.
        const double l = double(x) / n_, r = double(x + 1) / n_, t = double(y) / n_,
                     b = double(y + 1) / n_;
        // The bools add up to 0 to 5 probes inside. The probes are about a pixel apart, so strokes
        // should stay at least a pixel wide to be caught: 1/128 is 0.0078, and the candle's wick
        // at 0.008 is just above that.
        const int corners = inside(l, t) + inside(r, t) + inside(l, b) + inside(r, b) +
                            inside((l + r) / 2, (t + b) / 2);
        if (corners == 0) continue;
        if (corners == 5) {
          over(x, y, c, alpha);
          continue;
        }
        // An edge pixel is tested at the centres of nine equal cells, and the share of hits scales
        // the opacity: 4 hits at alpha 0.9 blend with 0.4.
        int hits = 0;
        for (int sy = 0; sy < 3; ++sy)
          for (int sx = 0; sx < 3; ++sx)
            hits += inside((x + (sx + 0.5) / 3.0) / n_, (y + (sy + 0.5) / 3.0) / n_);
        if (hits) over(x, y, c, alpha * static_cast<float>(hits) / 9.0f);
      }
  }

  void circle(double cx, double cy, double r, Rgb c, float alpha = 1.0f) {
    fill(cx - r, cy - r, cx + r, cy + r, c, alpha,
         [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; });
  }
  // An ellipse turned by `angle` radians.
  void ellipse(double cx, double cy, double rx, double ry, double angle, Rgb c,
               float alpha = 1.0f) {
    // The box uses the larger radius in both directions, so it holds the ellipse at any angle.
    const double ca = std::cos(angle), sa = std::sin(angle), r = std::max(rx, ry);
    fill(cx - r, cy - r, cx + r, cy + r, c, alpha, [=](double x, double y) {
      // The point is turned into the ellipse's own axes and divided by the radii, which must not
      // be zero. As y points down, a positive angle turns the shape clockwise on screen.
      const double u = ((x - cx) * ca + (y - cy) * sa) / rx;
      const double v = (-(x - cx) * sa + (y - cy) * ca) / ry;
      return u * u + v * v <= 1.0;
    });
  }
  void rect(double x0, double y0, double x1, double y1, Rgb c, float alpha = 1.0f) {
    fill(x0, y0, x1, y1, c, alpha,
         [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; });
  }
  // A polygon by the even-odd rule.
  void polygon(const std::vector<std::array<double, 2>>& pts, Rgb c, float alpha = 1.0f) {
    // The box starts inside out so that the first point sets both ends. This relies on points
    // lying within 0 to 1. With no points it stays inverted and nothing is painted.
    double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    for (const auto& p : pts) {
      x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
      y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    }
    fill(x0, y0, x1, y1, c, alpha, [&pts](double x, double y) {
      bool in = false;
      for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto& a = pts[i];
        const auto& b = pts[j];
        // An edge counts when exactly one of its ends lies below y. A vertex shared by two edges
        // is therefore not counted twice on a passing ray, and a horizontal edge is skipped, which
        // keeps the division away from zero.
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
          in = !in;
      }
      return in;
    });
  }
  // A line with round ends, `w` wide.
  void line(double ax, double ay, double bx, double by, double w, Rgb c, float alpha = 1.0f) {
    const double h = w / 2;
    fill(std::min(ax, bx) - h, std::min(ay, by) - h, std::max(ax, bx) + h, std::max(ay, by) + h, c,
         alpha, [=](double x, double y) {
           const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
           // t is the place along the segment nearest to the point. Clamping it to the ends is
           // what makes the caps round, and a segment of zero length becomes a dot of diameter w.
           double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0.0;
           t = std::clamp(t, 0.0, 1.0);
           const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
           return ex * ex + ey * ey <= h * h;
         });
  }
  // A soft light of radius `r`, added (it brightens what is under it).
  void glow(double cx, double cy, double r, Rgb c, float intensity) {
    const int px0 = std::max(0, static_cast<int>((cx - r) * n_));
    const int px1 = std::min(n_ - 1, static_cast<int>((cx + r) * n_) + 1);
    const int py0 = std::max(0, static_cast<int>((cy - r) * n_));
    const int py1 = std::min(n_ - 1, static_cast<int>((cy + r) * n_) + 1);
    for (int y = py0; y <= py1; ++y)
      for (int x = px0; x <= px1; ++x) {
        // Distance as a fraction of the radius, measured from the pixel's centre. The light falls
        // off with the square of what remains: at half the radius it is a quarter of the
        // intensity. r must be above zero.
        const double d = std::hypot((x + 0.5) / n_ - cx, (y + 0.5) / n_ - cy) / r;
        if (d >= 1.0) continue;
        const float k = intensity * static_cast<float>((1.0 - d) * (1.0 - d));
        float* p = at(x, y);
        // Sums may pass 1 where lights overlap. They are kept that way here and clamped when the
        // texture is written, so a later translucent shape blends with the unclamped value.
        p[0] += c.r * k, p[1] += c.g * k, p[2] += c.b * k;
        // Alpha is raised to the light's strength, not added to. Over an opaque badge it stays 1,
        // while on an empty canvas the glow fades out to transparent.
        p[3] = std::max(p[3], std::min(1.0f, k));
      }
  }
  // A spark: a short bright streak from the centre outwards with a white-hot head.
  void spark(double cx, double cy, double angle, double from, double to, Rgb c) {
    // Both distances count from the centre, so a `from` above zero leaves a gap there for a core
    // drawn separately.
    const double dx = std::cos(angle), dy = std::sin(angle);
    line(cx + dx * from, cy + dy * from, cx + dx * to, cy + dy * to, 0.018, c, 0.9f);
    glow(cx + dx * to, cy + dy * to, 0.035, mix(c, WHITE, 0.5f), 0.9f);
  }
  void star(double cx, double cy, double outer, double inner, int points, double turn, Rgb c) {
    std::vector<std::array<double, 2>> pts;
    // Even corners lie on the outer radius and odd ones on the inner. Five points give ten corners
    // 36 degrees apart, and the quarter turn subtracted from the angle puts the first tip at the
    // top when turn is 0.
    for (int i = 0; i < points * 2; ++i) {
      const double r = i % 2 ? inner : outer;
      const double a = turn - PI / 2 + PI * i / points;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygon(pts, c);
  }

  // The round badge every icon sits on: a night-sky disc with a thin golden rim.
  void badge() {
    // The smaller disc covers the middle of the larger one and leaves a rim 0.03 wide, about 4
    // pixels at 128. Both are opaque, so the badge has to be painted before the picture.
    circle(0.5, 0.5, 0.49, {0.85f, 0.62f, 0.2f});
    circle(0.5, 0.5, 0.46, {0.09f, 0.07f, 0.23f});
  }

  engine::Texture texture(const std::string& name) const {
    engine::Texture t{name, n_, n_, {}};
    t.rgba.assign(static_cast<std::size_t>(n_) * n_ * 4, 0);
    for (int y = 0; y < n_; ++y)
      for (int x = 0; x < n_; ++x) {
        const float* p = &px_[(static_cast<std::size_t>(y) * n_ + x) * 4];
        // The canvas has its top row first and the texture its bottom row first, so rows are
        // mirrored: at 128 pixels, row 0 goes to row 127.
        const std::size_t dst = (static_cast<std::size_t>(n_ - 1 - y) * n_ + x) * 4;
        // Clamping comes before the conversion because added light can exceed 1, which would not
        // fit a byte.
        for (int k = 0; k < 4; ++k)
          t.rgba[dst + k] =
              static_cast<std::uint8_t>(std::lround(std::clamp(p[k], 0.0f, 1.0f) * 255.0f));
      }
    return t;
  }

 private:
  // There is no bounds check: fill and glow clamp their loops to the canvas before they come here.
  float* at(int x, int y) { return &px_[(static_cast<std::size_t>(y) * n_ + x) * 4]; }
  // Blends by weight a, with an empty pixel counting as black. The stored colour is thus already
  // scaled by coverage: pure white at 4/9 on an empty pixel gives 0.44 in all four channels, 113
  // as a byte.
  void over(int x, int y, Rgb c, float a) {
    float* p = at(x, y);
    p[0] = p[0] * (1 - a) + c.r * a;
    p[1] = p[1] * (1 - a) + c.g * a;
    p[2] = p[2] * (1 - a) + c.b * a;
    p[3] = p[3] + (1 - p[3]) * a;
  }

  int n_;
  std::vector<float> px_;  // RGBA, rows top to bottom
};

// ---- The items ----

void sparkler(Painter& p, Rgb fire, bool wand) {
  // The burning tip, shared by both forms. The wand form returns early and does not draw the wire
  // or the rays.
  const double tx = 0.66, ty = 0.33;
  if (wand) {
    p.line(0.28, 0.8, tx - 0.03, ty + 0.04, 0.06, shade(fire, 0.45f));
    p.line(0.28, 0.8, 0.38, 0.67, 0.065, GOLD);
    p.glow(tx, ty, 0.26, fire, 0.9f);
    p.star(tx, ty, 0.13, 0.055, 5, 0.2, WHITE);
    for (int i = 0; i < 6; ++i) {
      // 1.05 radians is about 60 degrees, so six small stars close a ring around the tip.
      const double a = i * 1.05 + 0.4;
      p.star(tx + 0.2 * std::cos(a), ty + 0.2 * std::sin(a), 0.03, 0.012, 4, a,
             mix(fire, WHITE, 0.5f));
    }
    return;
  }
  p.line(0.26, 0.82, tx, ty, 0.025, GREY);
  p.line(0.26, 0.82, 0.36, 0.7, 0.04, shade(GREY, 0.6f));
  p.glow(tx, ty, 0.3, fire, 0.8f);
  // Fourteen rays, about 26 degrees apart, alternate between 0.26 and 0.2 long. The white glow
  // follows them so that it brightens their inner ends.
  for (int i = 0; i < 14; ++i) {
    const double a = i * 2 * PI / 14 + 0.1;
    p.spark(tx, ty, a, 0.03, i % 2 ? 0.2 : 0.26, mix(fire, WHITE, 0.3f));
  }
  p.glow(tx, ty, 0.09, WHITE, 1.0f);
}

// Offsets, radii and stroke widths all scale with s around (cx, cy), so a smaller bomb can share
// an icon with something else. `crack` picks a flattened body with cracks in place of the ball and
// its fuse.
void bomb(Painter& p, Rgb body, bool crack, double cx = 0.5, double cy = 0.58, double s = 1.0) {
  const double r = 0.25 * s;
  if (crack) {
    p.ellipse(cx, cy + 0.06 * s, r * 1.1, r * 0.75, 0, body);
    p.ellipse(cx - 0.08 * s, cy - 0.02 * s, r * 0.35, r * 0.2, -0.4, shade(body, 1.6f), 0.7f);
    for (int i = 0; i < 5; ++i) {
      // Five cracks fan out around straight up, about 26 degrees apart, reaching some 52 degrees
      // to either side.
      const double a = -PI / 2 + (i - 2) * 0.45;
      p.line(cx, cy + 0.04 * s, cx + std::cos(a) * r * 0.9, cy + 0.04 * s + std::sin(a) * r * 0.6,
             0.02 * s, GOLD);
    }
    p.glow(cx, cy, r * 1.4, ORANGE, 0.6f);
    return;
  }
  p.circle(cx, cy, r, body);
  p.rect(cx - r, cy - 0.035 * s, cx + r, cy + 0.035 * s, GOLD, 0.9f);
  p.ellipse(cx - r * 0.38, cy - r * 0.42, r * 0.32, r * 0.2, -0.6, shade(body, 1.8f), 0.6f);
  // The fuse and its spark.
  p.line(cx, cy - r, cx + 0.06 * s, cy - r - 0.1 * s, 0.025 * s, CREAM);
  p.glow(cx + 0.07 * s, cy - r - 0.12 * s, 0.12 * s, ORANGE, 1.0f);
  p.glow(cx + 0.07 * s, cy - r - 0.12 * s, 0.04 * s, WHITE, 1.0f);
}

void wheel(Painter& p, Rgb body, Rgb fire) {
  const double cx = 0.5, cy = 0.52;
  for (int i = 0; i < 16; ++i) {
    const double a = i * 2 * PI / 16;
    // Sparks fly off the rim along its turn.
    const double rx = cx + 0.24 * std::cos(a), ry = cy + 0.24 * std::sin(a);
    // The streak leaves at 1.2 radians, about 69 degrees, from the outward direction. It runs
    // mostly along the rim, which makes the wheel seem to spin clockwise.
    p.line(rx, ry, rx + 0.13 * std::cos(a + 1.2), ry + 0.13 * std::sin(a + 1.2), 0.02, fire, 0.8f);
    p.glow(rx + 0.13 * std::cos(a + 1.2), ry + 0.13 * std::sin(a + 1.2), 0.03, WHITE, 0.8f);
  }
  p.circle(cx, cy, 0.22, body);
  // The coiled tube, drawn as a spiral of short strokes.
  double px = cx, py = cy;
  for (int i = 1; i <= 60; ++i) {
    // The spiral makes three turns while its radius grows evenly to 0.2, so its arms lie about
    // 0.067 apart and stay within the disc of 0.22.
    const double t = i / 60.0, a = t * 6 * PI, r = 0.2 * t;
    const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    p.line(px, py, x, y, 0.022, shade(body, 0.55f));
    px = x, py = y;
  }
  p.circle(cx, cy, 0.045, GOLD);
  p.glow(cx, cy, 0.4, fire, 0.35f);
}

void fountain(Painter& p, Rgb body, Rgb fire, bool parachute) {
  const double top = 0.52;
  for (int i = 0; i < 26; ++i) {
    // Sparks rise from the mouth and fall away in arcs on both sides.
    const double side = (i % 2 ? 1 : -1) * (0.05 + 0.012 * (i / 2));
    double px = 0.5, py = top;
    for (int k = 1; k <= 6; ++k) {
      const double t = k / 6.0;
      // The pull downwards grows with the square of t and with the sideways reach. The innermost
      // pair (side 0.05) ends high at y = 0.295, while the outermost (side 0.194) falls back to
      // about 0.506, nearly level with the mouth at 0.52.
      const double x = 0.5 + side * t * 1.6,
                   y = top - 0.42 * t + 0.3 * t * t * (0.6 + side * side * 20);
      p.line(px, py, x, y, 0.012, mix(fire, WHITE, static_cast<float>(1 - t) * 0.5f), 0.7f);
      px = x, py = y;
    }
    p.glow(px, py, 0.025, fire, 0.8f);
  }
  p.glow(0.5, top - 0.05, 0.22, mix(fire, WHITE, 0.4f), 0.9f);
  // The tube follows the glow, which reaches down to y = 0.69 and would otherwise lighten it.
  p.polygon({{0.33, 0.84}, {0.67, 0.84}, {0.55, top}, {0.45, top}}, body);
  p.polygon({{0.36, 0.76}, {0.64, 0.76}, {0.62, 0.71}, {0.38, 0.71}}, GOLD);
  p.ellipse(0.5, 0.84, 0.17, 0.035, 0, shade(body, 0.6f));
  if (parachute) {
    p.ellipse(0.27, 0.26, 0.11, 0.07, 0, mix(fire, WHITE, 0.3f));
    // This rectangle, close to the badge's night colour, hides the lower half of the ellipse and
    // leaves a dome. It works on a badge; without one it would show as a dark box.
    p.rect(0.16, 0.26, 0.38, 0.33, {0.07f, 0.06f, 0.21f});
    p.line(0.17, 0.26, 0.27, 0.38, 0.01, CREAM);
    p.line(0.37, 0.26, 0.27, 0.38, 0.01, CREAM);
    p.circle(0.27, 0.39, 0.02, GOLD);
  }
}

void burst(Painter& p, double cx, double cy, double r, Rgb a, Rgb b, int sparks) {
  p.glow(cx, cy, r * 1.2, a, 0.5f);
  for (int i = 0; i < sparks; ++i) {
    // Rays alternate in length and colour, so `sparks` should be even. With an odd count the first
    // and last rays, which are neighbours, would both be long and of colour a.
    const double ang = i * 2 * PI / sparks;
    p.spark(cx, cy, ang, r * 0.25, r * (i % 2 ? 0.8 : 1.0), i % 2 ? b : a);
  }
  p.glow(cx, cy, r * 0.25, WHITE, 1.0f);
}

void rocket(Painter& p, double cx, double cy, double s, Rgb body) {
  const double w = 0.06 * s, h = 0.26 * s;
  // The stick goes first, so the body covers its upper end, from 0.4 h to 0.5 h below the centre.
  p.line(cx + w * 0.6, cy + h * 0.4, cx + w * 0.6, cy + h * 1.35, 0.016 * s, BROWN);
  p.rect(cx - w, cy - h / 2, cx + w, cy + h / 2, body);
  p.rect(cx - w, cy - 0.02 * s, cx + w, cy + 0.02 * s, GOLD);
  p.polygon({{cx - w * 1.2, cy - h / 2}, {cx + w * 1.2, cy - h / 2}, {cx, cy - h / 2 - 0.09 * s}},
            GOLD);
  p.glow(cx, cy + h / 2 + 0.02 * s, 0.08 * s, ORANGE, 0.9f);
}

void skyRocket(Painter& p, Rgb a, Rgb b, bool special) {
  // The special form has a wider burst, with 18 rays 20 degrees apart in place of 12 at 30
  // degrees. The rocket is painted last and stands in front of the light.
  burst(p, 0.36, 0.32, special ? 0.24 : 0.19, a, b, special ? 18 : 12);
  if (special) p.star(0.36, 0.32, 0.06, 0.025, 5, 0.0, WHITE);
  rocket(p, 0.64, 0.6, 1.0, RED);
}

void multiShot(Painter& p) {
  burst(p, 0.3, 0.3, 0.14, GOLD, RED, 10);
  burst(p, 0.55, 0.22, 0.13, GREEN, WHITE, 10);
  burst(p, 0.73, 0.38, 0.12, VIOLET, CYAN, 10);
  // The cake of tubes.
  p.rect(0.3, 0.6, 0.7, 0.82, RED);
  for (int i = 0; i < 4; ++i) {
    const double x = 0.35 + i * 0.1;
    // The tube mouths are centred on the box's upper edge, so half of each shows above it.
    p.ellipse(x, 0.6, 0.04, 0.016, 0, shade(RED, 0.4f));
  }
  p.rect(0.3, 0.68, 0.7, 0.72, GOLD);
}

void rangoli(Painter& p) {
  const double cx = 0.5, cy = 0.5;
  for (int i = 0; i < 8; ++i) {
    const double a = i * PI / 4;
    // Turning each petal by its own angle points its long axis outwards. No background is filled
    // anywhere in this function, which is what keeps the gaps clear when it is drawn without a
    // badge.
    p.ellipse(cx + 0.25 * std::cos(a), cy + 0.25 * std::sin(a), 0.13, 0.06, a, PINK);
  }
  for (int i = 0; i < 8; ++i) {
    // Shifted by half a step, 22.5 degrees, so these petals fall between the outer ones and
    // overlap their inner ends.
    const double a = i * PI / 4 + PI / 8;
    p.ellipse(cx + 0.17 * std::cos(a), cy + 0.17 * std::sin(a), 0.09, 0.045, a, GOLD);
  }
  p.circle(cx, cy, 0.11, BLUE);
  p.star(cx, cy, 0.085, 0.04, 8, 0.0, WHITE);
  p.circle(cx, cy, 0.03, RED);
  for (int i = 0; i < 16; ++i) {
    const double a = i * PI / 8;
    p.circle(cx + 0.39 * std::cos(a), cy + 0.39 * std::sin(a), 0.018, i % 2 ? GREEN : GOLD);
  }
}

void flame(Painter& p, double cx, double base, double s) {
  p.glow(cx, base - 0.06 * s, 0.22 * s, ORANGE, 0.8f);
  // The flame reaches 0.025 s below `base`. What is painted after it can cover that foot, as the
  // lamp's bowl and the candle's body do; the lantern paints its flame last, so it stays in front.
  p.ellipse(cx, base - 0.05 * s, 0.035 * s, 0.075 * s, 0, GOLD);
  p.ellipse(cx, base - 0.035 * s, 0.018 * s, 0.04 * s, 0, WHITE);
}

void diya(Painter& p) {
  flame(p, 0.62, 0.5, 1.3);
  p.fill(0.2, 0.5, 0.8, 0.78, CLAY, 1.0f, [](double x, double y) {
    // The lower half of an ellipse centred at (0.5, 0.52): requiring v >= 0 cuts it flat at the
    // top, and it ends at y = 0.76.
    const double u = (x - 0.5) / 0.3, v = (y - 0.52) / 0.24;
    return v >= 0 && u * u + v * v <= 1.0;
  });
  p.polygon({{0.68, 0.52}, {0.8, 0.5}, {0.72, 0.58}}, CLAY);
  p.ellipse(0.5, 0.52, 0.3, 0.05, 0, shade(CLAY, 0.55f));
  for (int i = 0; i < 5; ++i)
    p.circle(0.32 + i * 0.09, 0.62, 0.018, GOLD);
}

void candle(Painter& p, double cx, double top, double s) {
  flame(p, cx, top - 0.015, s);
  // s changes the width and the flame but not the foot, which stays at 0.82, so candles of
  // different heights stand on one level.
  p.rect(cx - 0.06 * s, top, cx + 0.06 * s, 0.82, CREAM);
  p.rect(cx + 0.02 * s, top, cx + 0.06 * s, 0.82, shade(CREAM, 0.8f));
  p.ellipse(cx, top, 0.06 * s, 0.015 * s, 0, shade(CREAM, 1.05f));
  p.line(cx, top, cx, top - 0.025, 0.008, {0.2f, 0.15f, 0.1f});
}

void lantern(Painter& p, Rgb paper) {
  p.glow(0.5, 0.5, 0.42, mix(paper, GOLD, 0.5f), 0.55f);
  p.polygon({{0.33, 0.24}, {0.67, 0.24}, {0.6, 0.74}, {0.4, 0.74}}, paper);
  // The lighter panel is translucent, so the paper's colour still shows through the lit middle.
  p.polygon({{0.42, 0.3}, {0.58, 0.3}, {0.55, 0.66}, {0.45, 0.66}}, mix(paper, WHITE, 0.55f), 0.8f);
  p.rect(0.31, 0.21, 0.69, 0.25, GOLD);
  p.rect(0.39, 0.73, 0.61, 0.77, GOLD);
  flame(p, 0.5, 0.8, 0.7);
}

void coin(Painter& p) {
  p.circle(0.5, 0.5, 0.34, {0.8f, 0.55f, 0.1f});
  p.circle(0.5, 0.5, 0.29, {1.0f, 0.8f, 0.25f});
  p.star(0.5, 0.5, 0.15, 0.065, 5, 0.0, {0.85f, 0.58f, 0.12f});
  p.ellipse(0.4, 0.36, 0.09, 0.04, -0.7, WHITE, 0.45f);
}

void gift(Painter& p) {
  p.rect(0.27, 0.45, 0.73, 0.8, RED);
  p.rect(0.24, 0.36, 0.76, 0.46, shade(RED, 1.2f));
  // The ribbon follows box and lid so that it runs across both.
  p.rect(0.46, 0.36, 0.54, 0.8, GOLD);
  p.ellipse(0.41, 0.31, 0.09, 0.05, 0.5, GOLD);
  p.ellipse(0.59, 0.31, 0.09, 0.05, -0.5, GOLD);
  p.glow(0.5, 0.3, 0.25, GOLD, 0.4f);
}

void plane(Painter& p) {
  // A floor in perspective with a target ring where the item will stand.
  p.polygon({{0.14, 0.78}, {0.86, 0.78}, {0.7, 0.46}, {0.3, 0.46}}, {0.25f, 0.55f, 0.85f}, 0.45f);
  for (int i = 0; i <= 4; ++i) {
    const double t = i / 4.0;
    p.line(0.14 + 0.72 * t, 0.78, 0.3 + 0.4 * t, 0.46, 0.01, CYAN, 0.8f);
    // The half width grows from 0.2 at the far edge to 0.36 at the near one, matching the floor's
    // slanted sides, so the cross lines end exactly on them.
    const double y = 0.46 + 0.32 * t, half = 0.2 + 0.16 * t;
    p.line(0.5 - half, y, 0.5 + half, y, 0.01, CYAN, 0.8f);
  }
  p.ellipse(0.5, 0.62, 0.13, 0.055, 0, WHITE, 0.9f);
  // Covering the middle of the white ellipse leaves a ring, flattened to match the floor's
  // perspective.
  p.ellipse(0.5, 0.62, 0.1, 0.035, 0, {0.15f, 0.35f, 0.6f});
  p.line(0.5, 0.6, 0.5, 0.26, 0.02, WHITE);
  p.polygon({{0.44, 0.3}, {0.56, 0.3}, {0.5, 0.22}}, WHITE);
}

void friends(Painter& p) {
  burst(p, 0.5, 0.27, 0.15, GOLD, CYAN, 12);
  for (double cx : {0.33, 0.67}) {
    p.circle(cx, 0.5, 0.07, CREAM);
    p.fill(cx - 0.13, 0.6, cx + 0.13, 0.84, cx < 0.5 ? BLUE : GREEN, 1.0f,
           [cx](double x, double y) {
             const double u = (x - cx) / 0.13, v = (y - 0.84) / 0.22;
             // Keeps the upper half of an ellipse centred on the box's bottom edge: shoulders that
             // begin at y = 0.62, just under the head, which ends at 0.57.
             return v <= 0 && u * u + v * v <= 1.0;
           });
  }
}

using Draw = std::function<void(Painter&)>;

// The table is built on the first call and kept for the life of the program. Keys match exactly,
// including capitals and spaces, and several names may share one drawing. A new entry draws on top
// of the badge unless its name starts with "shape_" or "floor_".
const std::map<std::string, Draw>& pictures() {
  static const std::map<std::string, Draw> table = [] {
    std::map<std::string, Draw> m;
    auto phooljhadi = [](Painter& p) { sparkler(p, GOLD, false); };
    auto bombs = [](Painter& p) { bomb(p, RED, false); };
    auto chakri = [](Painter& p) { wheel(p, GREEN, GOLD); };
    auto anar = [](Painter& p) { fountain(p, BROWN, GOLD, false); };
    auto single = [](Painter& p) { skyRocket(p, GOLD, RED, false); };
    auto special = [](Painter& p) { skyRocket(p, BLUE, GREEN, true); };
    auto lanterns = [](Painter& p) { lantern(p, RED); };
    // Feature and hub icons.
    m["icon_phooljhadi_bomb"] = [](Painter& p) {
      bomb(p, RED, false, 0.38, 0.62, 0.75);
      p.line(0.58, 0.8, 0.72, 0.36, 0.022, GREY);
      p.glow(0.73, 0.32, 0.2, GOLD, 0.8f);
      for (int i = 0; i < 10; ++i)
        p.spark(0.73, 0.32, i * 2 * PI / 10, 0.02, 0.15, mix(GOLD, WHITE, 0.3f));
    };
    m["icon_chakri"] = chakri;
    m["icon_anar"] = anar;
    m["icon_multishot"] = multiShot;
    m["icon_diwali_special_rocket"] = special;
    m["icon_rangoli"] = rangoli;
    m["icon_shared_experience"] = friends;
    m["icon_sky_lanterns"] = lanterns;
    m["icon_coins"] = coin;
    m["icon_login_bonus"] = gift;
    m["icon_detect_plane"] = plane;
    // The tooltip over a placed cracker: light me.
    m["tooltip_light"] = [](Painter& p) {
      // Three layers from large to small, orange, gold and white. The outer two join an ellipse to
      // a triangle whose base lies inside the ellipse, so no seam shows.
      p.glow(0.5, 0.55, 0.42, ORANGE, 0.6f);
      p.ellipse(0.5, 0.6, 0.16, 0.26, 0, ORANGE);
      p.polygon({{0.36, 0.55}, {0.64, 0.55}, {0.5, 0.14}}, ORANGE);
      p.ellipse(0.5, 0.66, 0.09, 0.15, 0, GOLD);
      p.polygon({{0.42, 0.63}, {0.58, 0.63}, {0.5, 0.36}}, GOLD);
      p.ellipse(0.5, 0.72, 0.045, 0.07, 0, WHITE);
    };
    // The carousel's items and their variants.
    m["item_Phooljhadi"] = m["variant_Phooljhadi"] = phooljhadi;
    m["variant_Magic Wand"] = [](Painter& p) { sparkler(p, VIOLET, true); };
    m["item_Bomb"] = m["variant_Bomb"] = bombs;
    m["variant_Ground Crack"] = [](Painter& p) { bomb(p, DARK_RED, true); };
    m["item_Chakri"] = m["variant_Chakri"] = chakri;
    m["variant_Twin Sparks"] = [](Painter& p) { wheel(p, BLUE, SILVER); };
    m["variant_Deer Chakri"] = [](Painter& p) { wheel(p, BROWN, GOLD); };
    m["variant_Fire Tornado"] = [](Painter& p) { wheel(p, RED, ORANGE); };
    m["item_Anar"] = m["variant_Anar"] = anar;
    m["variant_Magic Anar"] = [](Painter& p) { fountain(p, {0.4f, 0.15f, 0.5f}, VIOLET, false); };
    m["variant_Sparkle Anar"] = [](Painter& p) { fountain(p, {0.2f, 0.3f, 0.6f}, SILVER, false); };
    m["variant_Parachute Anar"] = [](Painter& p) { fountain(p, {0.2f, 0.5f, 0.2f}, GREEN, true); };
    m["item_Single Shot Rocket"] = single;
    m["item_Multi Shot Rocket"] = multiShot;
    m["item_Diwali Special Rocket"] = m["variant_Festival Peacock"] = special;
    m["variant_Festival Diya"] = [](Painter& p) { skyRocket(p, GOLD, ORANGE, true); };
    m["variant_Festival Star"] = [](Painter& p) { skyRocket(p, SILVER, GOLD, true); };
    m["item_Rangoli"] = m["variant_Rangoli"] = rangoli;
    // The pattern alone, as it is laid on the floor: clear around and between its shapes.
    m["floor_rangoli"] = rangoli;
    m["variant_Diya"] = diya;
    m["variant_Single Candle"] = [](Painter& p) { candle(p, 0.5, 0.42, 1.2); };
    m["variant_Candles"] = [](Painter& p) {
      candle(p, 0.3, 0.5, 0.8);
      candle(p, 0.7, 0.54, 0.8);
      candle(p, 0.5, 0.4, 0.9);
    };
    m["item_Sky Lantern"] = m["variant_Red Lantern"] = lanterns;
    m["variant_Golden Lantern"] = [](Painter& p) { lantern(p, GOLD); };
    // Plain white shapes for controls, tinted by the image that shows them, and the coin shown
    // beside prices (no badge: their names start with "shape_").
    m["shape_disc"] = [](Painter& p) { p.circle(0.5, 0.5, 0.49, WHITE_FULL); };
    m["shape_coin"] = [](Painter& p) {
      p.circle(0.5, 0.5, 0.49, {0.8f, 0.55f, 0.1f});
      p.circle(0.5, 0.5, 0.42, {1.0f, 0.8f, 0.25f});
      p.star(0.5, 0.5, 0.24, 0.1, 5, 0.0, {0.85f, 0.58f, 0.12f});
      p.ellipse(0.36, 0.3, 0.13, 0.06, -0.7, WHITE, 0.45f);
    };
    m["shape_ring"] = [](Painter& p) {
      p.fill(0, 0, 1, 1, WHITE_FULL, 1.0f, [](double x, double y) {
        const double d = (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5);
        // Squared distances are compared with squared radii, which avoids a root: the ring runs
        // from 0.41 to 0.49, about 10 pixels wide at 128.
        return d <= 0.49 * 0.49 && d >= 0.41 * 0.41;
      });
    };
    // A person: the sign-in button's picture.
    m["shape_person"] = [](Painter& p) {
      p.circle(0.5, 0.32, 0.17, WHITE_FULL);
      p.fill(0.14, 0.55, 0.86, 0.95, WHITE_FULL, 1.0f, [](double x, double y) {
        const double u = (x - 0.5) / 0.34, v = (y - 0.95) / 0.4;
        return v <= 0 && u * u + v * v <= 1.0;
      });
    };
    // An arrow pointing on: the "Continue" button's picture.
    m["shape_arrow"] = [](Painter& p) {
      // The shaft runs 0.08 into the head so that no gap opens between them; both are opaque, so
      // the overlap is invisible.
      p.rect(0.14, 0.42, 0.6, 0.58, WHITE_FULL);
      p.polygon({{0.52, 0.2}, {0.88, 0.5}, {0.52, 0.8}}, WHITE_FULL);
    };
    // A close symbol: a cross.
    m["shape_close"] = [](Painter& p) {
      p.line(0.25, 0.25, 0.75, 0.75, 0.1, WHITE_FULL);
      p.line(0.25, 0.75, 0.75, 0.25, 0.1, WHITE_FULL);
    };
    // A play symbol: a triangle in a ring, over a video's still.
    m["shape_play"] = [](Painter& p) {
      p.fill(0.02, 0.02, 0.98, 0.98, WHITE_FULL, 1.0f, [](double x, double y) {
        const double r = std::hypot(x - 0.5, y - 0.5);
        return r <= 0.48 && r >= 0.41;
      });
      // The corners' x values average (0.38 + 0.74 + 0.38) / 3 = 0.5, so the triangle looks
      // centred in the ring although its tip reaches further right than its base reaches left.
      p.polygon({{0.38, 0.27}, {0.74, 0.5}, {0.38, 0.73}}, WHITE_FULL);
    };
    return m;
  }();
  return table;
}

}  // namespace

std::optional<engine::Texture> iconArt(const std::string& name) {
  auto it = pictures().find(name);
  // An unknown name ends here, before a canvas is allocated.
  if (it == pictures().end()) return std::nullopt;
  const bool floor = name.starts_with("floor_");
  Painter p(floor ? FLOOR_ART_SIZE : ICON_ART_SIZE);
  // The badge must come before the drawing, which it would otherwise cover.
  if (!name.starts_with("shape_") && !floor) p.badge();
  it->second(p);
  return p.texture(name);
}

std::shared_ptr<engine::Sprite> iconSprite(const std::string& name) {
  const std::string path = "Sprites/UI/" + name;
  // Whatever sprite is already registered under this path is returned as it is, so one added
  // earlier takes the place of the drawn picture.
  if (auto existing = engine::Resources::load<engine::Sprite>(path)) return existing;
  auto art = iconArt(name);
  // Nothing is registered for a name without a picture, so callers must handle null, and a
  // repeated request goes through the lookup again.
  if (!art) return nullptr;
  auto sprite = engine::Sprite::whole(std::make_shared<engine::Texture>(std::move(*art)), name);
  // Registering the sprite lets later calls return this same object without painting it again.
  engine::Resources::add(path, sprite);
  return sprite;
}

}  // namespace glimora::content
