/*
 * Paints the sky-shot pictures in plain software. A Canvas collects light as floats, rocket() adds
 * whatever one rocket shows at a given time, and rgb() turns the sum into bytes. Each frame is
 * computed from the style and the time alone, so frames can be drawn in any order and come out the
 * same on every run. The style table is keyed by the last part of a path, which gives an icon and
 * a clip with the same leaf the same colours. Icons reuse rocket() at one fixed instant.
 */
#include "content/ui/CatalogArt.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "carousel/FireworkSkyshotType.h"
#include "platform/fx/Rng.h"

namespace glimora::content {
namespace {

constexpr double PI = 3.14159265358979323846;

// The last part of a resource path: "Videos/MultiShot/Gold" -> "Gold".
std::string leaf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Star fields and spark jitter must be the same every run: drawn from a fixed integer hash.
double unit(std::uint32_t x) {
  // Keeps the low 24 bits and divides by 2^24, so the result is at least 0 and always below 1.
  // Multiplying it by a size therefore never reaches the size itself.
  return (fx::mix32(x) & 0xffffff) / double(0x1000000);
}

// A picture being drawn: floating-point RGB, added to (light adds up in the sky).
struct Canvas {
  int size;
  // Three floats per pixel, row by row from the top. Values may rise above 1 while drawing; only
  // rgb() limits them.
  std::vector<float> px;
  explicit Canvas(int s) : size(s), px(static_cast<std::size_t>(s) * s * 3, 0.0f) {}

  void sky(double glow) {
    for (int y = 0; y < size; ++y) {
      // Dividing by `size - 1` makes the last row exactly 1, so a canvas needs at least two rows.
      const float f = static_cast<float>(y) / static_cast<float>(size - 1);  // 0 top, 1 bottom
      const float r = 0.02f + 0.05f * f, g = 0.02f + 0.04f * f, b = 0.09f + 0.07f * f;
      for (int x = 0; x < size; ++x) {
        float* p = &px[(static_cast<std::size_t>(y) * size + x) * 3];
        // The sky is assigned, not added, so it has to be painted before any rocket or it would
        // wipe out the light already there.
        p[0] = r + static_cast<float>(glow) * 0.05f;
        p[1] = g + static_cast<float>(glow) * 0.04f;
        p[2] = b + static_cast<float>(glow) * 0.03f;
      }
    }
    // A few fixed stars in the upper sky.
    for (std::uint32_t i = 0; i < 18; ++i) {
      // The keys run from 1 to 36 without repeating, so no star shares a random number with
      // another. On a 256 canvas the rows stay within 0 to 153.
      int x = static_cast<int>(unit(i * 2 + 1) * size),
          y = static_cast<int>(unit(i * 2 + 2) * size * 0.6);
      dot(x, y, 0.8, {0.5f, 0.5f, 0.6f}, 1.0f);
    }
  }

  // A soft round dot of radius `r` pixels, its colour scaled by `intensity`.
  void dot(double cx, double cy, double r, Rgb c, float intensity) {
    // The box is cut to the canvas. For a dot wholly outside, the first index ends up past the
    // last and nothing is drawn, which the climbing rocket relies on while it is below the bottom
    // edge.
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - r - 1)));
    const int x1 = std::min(size - 1, static_cast<int>(std::ceil(cx + r + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - r - 1)));
    const int y1 = std::min(size - 1, static_cast<int>(std::ceil(cy + r + 1)));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Distance is measured from the pixel's centre as a share of `r + 0.5`; the extra half
        // pixel keeps the divisor above zero for tiny dots. Halfway out, the squared falloff
        // leaves a quarter of the light.
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / (r + 0.5);
        if (d >= 1.0) continue;
        const float k = intensity * static_cast<float>((1.0 - d) * (1.0 - d));
        float* p = &px[(static_cast<std::size_t>(y) * size + x) * 3];
        p[0] += c.r * k, p[1] += c.g * k, p[2] += c.b * k;
      }
  }

  std::vector<std::uint8_t> rgb() const {
    std::vector<std::uint8_t> out(px.size());
    // Clamping comes before scaling, because a spark of 1.4 would become 357 and not fit a byte;
    // clamped it gives 255.
    for (std::size_t i = 0; i < px.size(); ++i)
      out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255.0f));
    return out;
  }
};

// One rocket: climbs from the bottom to (bx, by), then bursts at `burstAt` seconds.
void rocket(Canvas& c, const BurstStyle& s, double t, double launch, double bx, double by,
            double scale, std::uint32_t seed) {
  // A rocket shows for 1.8 seconds after `launch`: 0.4 climbing, then 1.4 fading. Launched at
  // 0.05, it bursts at 0.45 and is gone after 1.85.
  const double climb = 0.4, life = 1.4;
  const double since = t - launch;
  if (since < 0.0) return;
  const double n = c.size;
  if (since < climb) {
    // The climb slows towards the top: at half the time `e` is already 0.75. It starts 4 pixels
    // below the picture and ends exactly at `by`, where the burst takes over.
    const double f = since / climb, e = 1.0 - (1.0 - f) * (1.0 - f);
    const double x = bx, y = n + 4.0 + (by - n - 4.0) * e;
    c.dot(x, y, 2.2 * scale, {1.0f, 0.85f, 0.55f}, 1.0f);
    for (int k = 1; k <= 4; ++k)
      c.dot(x, y + k * 5.0 * scale, 1.5 * scale, {0.9f, 0.5f, 0.2f}, 0.5f / k);
    return;
  }
  const double b = since - climb;
  // Leaving here also keeps the base of the power below from going negative, which would give NaN.
  if (b > life) return;
  const double fade = std::pow(1.0 - b / life, 1.3);
  // Opens fast, then levels off towards 40% of the picture. With n = 256 and scale 1, after 0.3
  // seconds it is about 72 of at most 102 pixels.
  const double spread = n * 0.40 * scale * (1.0 - std::exp(-4.0 * b));
  const double droop = n * 0.12 * scale * b * b;
  // The flash of the burst.
  if (b < 0.15) c.dot(bx, by, n * 0.12 * scale * (1.0 - b / 0.15), {1.0f, 0.95f, 0.8f}, 1.2f);
  // Two shells of sparks, each spark a bright head with a streak back towards the centre
  // (longer for trailing kinds, which also leave falling embers).
  const int streak = s.trails ? 7 : 4;
  for (int shell = 0; shell < 2; ++shell) {
    const double shellRadius = shell == 0 ? 1.0 : 0.55;
    const int count = shell == 0 ? s.sparks : s.sparks * 2 / 3;
    for (int i = 0; i < count; ++i) {
      // The inner shell's keys start 1000 higher, so its jitter does not copy the outer shell's.
      const std::uint32_t key = seed + static_cast<std::uint32_t>(shell * 1000 + i);
      // Sparks are evenly spaced, the inner shell turned by half a step to fall between regular
      // positions, and each is nudged by up to 0.15 radians.
      const double a = 2.0 * PI * (i + 0.5 * shell) / count + unit(key) * 0.15;
      const double rr = spread * shellRadius * (0.9 + 0.1 * unit(key + 97));
      const Rgb col = s.colours[static_cast<std::size_t>(i + shell) % s.colours.size()];
      const double dx = std::cos(a), dy = -std::sin(a);
      // Only styles with more than 30 sparks twinkle. One spark in four is dimmed, and the choice
      // moves on 24 times a second: at b = 0.25 the shift is 6, which dims sparks 2, 6, 10 and so
      // on.
      const bool glitterOff = s.sparks > 30 && ((i + static_cast<int>(b * 24)) % 4 == 0);
      const float head = static_cast<float>(fade) * (glitterOff ? 0.35f : 1.0f);
      // Drawn from the tail inwards to the head. Seven steps reach back to 51% of the radius and
      // four to 72%, with the farthest dot the faintest.
      for (int k = streak; k >= 1; --k) {
        const double back = rr * (1.0 - 0.07 * k);
        c.dot(bx + dx * back, by + dy * back + droop * (1.0 - 0.1 * k), 1.6 * scale, col,
              head * 0.55f * (1.0f - static_cast<float>(k) / (streak + 1)));
      }
      const double x = bx + dx * rr, y = by + dy * rr + droop;
      c.dot(x, y, 4.2 * scale, col, head * 1.4f);
      c.dot(x, y, 1.8 * scale, {1.0f, 1.0f, 0.95f}, head * 0.6f);
      if (s.trails && b > 0.5) {
        const double fall = (b - 0.5) * n * 0.25 * scale;
        c.dot(x, y + fall * 0.5, 1.3 * scale, col, head * 0.5f);
        c.dot(x, y + fall, 1.1 * scale, col, head * 0.3f);
      }
    }
  }
}

// Built on the first call and kept for the rest of the run, so iterators into it stay valid. Each
// entry lists colours, rings, sparks and trails in the order of BurstStyle's fields.
const std::map<std::string, BurstStyle>& styles() {
  static const std::map<std::string, BurstStyle> table = [] {
    const Rgb red{1.0f, 0.15f, 0.12f}, gold{1.0f, 0.78f, 0.2f}, white{1.0f, 0.97f, 0.9f},
        green{0.2f, 0.95f, 0.3f}, blue{0.3f, 0.55f, 1.0f}, cyan{0.3f, 0.95f, 1.0f},
        violet{0.7f, 0.3f, 1.0f}, orange{1.0f, 0.5f, 0.1f}, pink{1.0f, 0.45f, 0.7f},
        olive{0.6f, 0.7f, 0.2f}, yellow{1.0f, 0.95f, 0.3f}, magenta{1.0f, 0.25f, 0.85f};
    std::map<std::string, BurstStyle> m;
    m["skyshot_07"] = {{gold, cyan, gold}, 2, 24, false};       // Double Trouble
    m["skyshot_14"] = {{red, orange, red}, 1, 28, false};       // Scarlet Burst
    m["skyshot_27"] = {{green, red, white}, 1, 30, false};      // Christmas Invasion
    m["skyshot_red"] = {{red, pink, white}, 1, 36, false};      // Sparkling Red
    m["skyshot_09"] = {{orange, yellow, white}, 1, 32, true};   // Solar Flare
    m["skyshot_05"] = {{violet, white, violet}, 1, 24, false};  // Violet Hint
    m["skyshot_12"] = {{white, gold, cyan}, 1, 20, false};      // Star Explosion
    m["skyshot_13"] = {{blue, white, blue}, 1, 22, true};       // Meteor Shower
    m["skyshot_16"] = {{magenta, yellow, cyan}, 1, 25, false};  // High Five
    m["skyshot_22"] = {{olive, gold, white}, 1, 36, false};     // Glittering Olive
    m["Rainbow"] = {{red, green, blue}, 3, 24, false};          // Butterfly Effect
    m["Gold"] = {{gold, yellow, gold}, 3, 28, false};           // Blazing Yellow
    m["Crossover"] = {{blue, red, white}, 2, 26, false};        // Star Collision
    m["Minion"] = {{yellow, white, yellow}, 3, 20, false};      // Eternal Thunderclap
    m["Osier"] = {{orange, white, orange}, 2, 24, true};        // Asteroid Display
    m["Violet"] = {{violet, pink, violet}, 3, 22, true};        // Purple Rain
    m["RedPion"] = {{red, red, white}, 3, 24, false};           // Ruby Flare
    m["Pion"] = {{green, green, white}, 3, 24, false};          // Bursting Green
    m["Bees"] = {{gold, white, gold}, 3, 36, false};            // Golden Brigade
    m["Palm"] = {{gold, green, gold}, 2, 16, true};             // Palm Spectre
    m["us_stripes"] = {{red, white, blue}, 2, 28, false};       // Stars and Stripes
    m["us_torch"] = {{green, orange, white}, 1, 30, true};      // Liberty Torch
    m["us_eagle"] = {{gold, red, white}, 2, 32, false};         // Golden Eagle
    return m;
  }();
  return table;
}

}  // namespace

// An unlisted path still gets a look: three warm colours with the header's defaults of one burst,
// 24 sparks and no trails. The result is a copy, so callers may change it.
BurstStyle burstStyleFor(const std::string& path) {
  auto it = styles().find(leaf(path));
  if (it != styles().end()) return it->second;
  BurstStyle plain;
  plain.colours = {Rgb{1.0f, 0.8f, 0.3f}, Rgb{1.0f, 1.0f, 1.0f}, Rgb{1.0f, 0.4f, 0.2f}};
  return plain;
}

std::vector<std::uint8_t> previewFrame(const BurstStyle& style, double t) {
  Canvas c(PREVIEW_SIZE);
  const double n = PREVIEW_SIZE;
  c.sky(0.0);
  if (style.rings <= 1) {
    rocket(c, style, t, 0.05, n * 0.5, n * 0.38, 1.0, 11);
  } else {
    // Multi shots: the bursts follow one another across the sky.
    for (int i = 0; i < style.rings; ++i) {
      // For three rings the bursts fall near x = 128, 181 and 74 on the 256 canvas, with the
      // middle one 20 pixels lower.
      const double x = n * (0.5 + 0.24 * std::sin(i * 2.1)), y = n * (0.34 + 0.08 * (i % 2));
      rocket(c, style, t, 0.05 + i * 0.28, x, y, 0.75, 31u * (i + 1));
    }
  }
  return c.rgb();
}

std::vector<std::uint8_t> fireShowFrame(double t) {
  Canvas c(PREVIEW_SIZE);
  const double n = PREVIEW_SIZE;
  c.sky(0.3);
  static const char* shells[] = {"skyshot_14", "Gold",       "skyshot_27",
                                 "Rainbow",    "skyshot_05", "Pion"};
  for (int i = 0; i < 6; ++i) {
    // Only the colours, sparks and trails matter here: rocket() does not read `rings`, so each of
    // the six shells bursts once, the last at 1.5 seconds.
    BurstStyle s = burstStyleFor(shells[i]);
    const double x = n * (0.2 + 0.6 * unit(300 + i)), y = n * (0.25 + 0.2 * unit(400 + i));
    rocket(c, s, t, i * 0.22, x, y, 0.6, 71u * (i + 1));
  }
  return c.rgb();
}

engine::Texture iconTexture(const BurstStyle& style, const std::string& name) {
  // The burst at its widest, on a round night-sky badge.
  Canvas c(ICON_SIZE);
  BurstStyle big = style;
  big.rings = 1;
  // Drawn twice over (the canvas adds light), so the small picture reads as bright as the sky.
  for (int pass = 0; pass < 2; ++pass)
    rocket(c, big, 0.4 + 0.3, 0.0, ICON_SIZE * 0.5, ICON_SIZE * 0.5, 1.25, 5);
  // The burst's own flash lasts 0.15 seconds and the icon shows 0.3 seconds after bursting, so the
  // bright middle is added by hand.
  c.dot(ICON_SIZE * 0.5, ICON_SIZE * 0.5, ICON_SIZE * 0.1, {1.0f, 0.9f, 0.7f}, 0.5f);
  engine::Texture t{name, ICON_SIZE, ICON_SIZE, {}};
  t.rgba.assign(static_cast<std::size_t>(ICON_SIZE) * ICON_SIZE * 4, 0);
  auto rgb = c.rgb();
  const double mid = (ICON_SIZE - 1) / 2.0;
  for (int y = 0; y < ICON_SIZE; ++y)
    for (int x = 0; x < ICON_SIZE; ++x) {
      const double d = std::hypot(x - mid, y - mid) / (ICON_SIZE / 2.0);
      if (d > 1.0) continue;
      const std::size_t src = (static_cast<std::size_t>(y) * ICON_SIZE + x) * 3;
      // The canvas has its top row first and the texture its bottom row first, so row 0 goes to
      // row 127.
      const std::size_t dst = (static_cast<std::size_t>(ICON_SIZE - 1 - y) * ICON_SIZE + x) * 4;
      // Opaque up to eleven twelfths of the radius, then fading: at d = 0.95 alpha is 0.6, or 153.
      // Pixels beyond the disc keep the zeros they were given.
      const float edge = static_cast<float>(std::clamp((1.0 - d) * 12.0, 0.0, 1.0));
      const float base[3] = {0.08f, 0.06f, 0.2f};
      for (int k = 0; k < 3; ++k) {
        float v = std::max(rgb[src + k] / 255.0f, base[k]);
        t.rgba[dst + k] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
      }
      t.rgba[dst + 3] = static_cast<std::uint8_t>(std::lround(edge * 255.0f));
    }
  return t;
}

std::vector<PreviewClip> previewClips() {
  std::vector<PreviewClip> clips;
  for (auto type : {FireworkType::SingleShotSkyRocket, FireworkType::MultiShotSkyRocket,
                    FireworkType::UsSkyRocket})
    for (const auto& shot : FireworkSkyshotType::GetAllRocketOfType(type))
      clips.push_back({shot.VideoPath, shot.VideoPath + ".mp4", false});
  // This path is spelled out again here, so it must change together with FIRE_SHOW_VIDEO_PATH in
  // Catalog.h.
  clips.push_back({"Videos/FireShow/FireShow", "Videos/FireShow/FireShow.mp4", true});
  return clips;
}

}  // namespace glimora::content
