// The CPU blending of the half-size particle layer: the sprite's shape and colour as the
// particle shader draws it, blending order and depth, stretched sprites and sprites that miss.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/render/SpriteSplat.h"

namespace glimora::render {
namespace {

// A round sprite of `radius` pixels centred at (cx, cy).
SplatSprite disc(float cx, float cy, float radius, float r, float g, float b, float a,
                 bool additive = true) {
  SplatSprite s;
  s.cx = cx;
  s.cy = cy;
  s.ux = s.vy = 1.0f / radius;
  s.r = r;
  s.g = g;
  s.b = b;
  s.a = a;
  s.additive = additive;
  return s;
}

struct Pixel {
  int r, g, b, a;
};

Pixel at(SpriteSplat& splat, const std::vector<std::uint8_t>& rgba, int x, int y) {
  const auto* p = rgba.data() + (static_cast<std::size_t>(y) * splat.width() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

TEST(SpriteSplat, AnAdditiveSpriteIsTheShadersSoftDiscWithAHotCore) {
  SpriteSplat splat;
  splat.begin(0, 0, 21, 21);
  // Centred on pixel (10, 10): its centre is at r = 0, where the core is white-hot.
  splat.add(disc(10.5f, 10.5f, 8.0f, 1.0f, 0.5f, 0.0f, 1.0f));
  const auto& img = splat.finish();
  Pixel c = at(splat, img, 10, 10);
  // soft = 1, core = 1: the colour moved 55% of the way to white.
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, std::lround((0.5f + 0.5f * 0.55f) * 255.0f));
  EXPECT_EQ(c.b, std::lround(0.55f * 255.0f));
  EXPECT_EQ(c.a, 0) << "additive light hides nothing behind it";
  // Half way out (r^2 = 1/4): soft = 9/16, past the core.
  Pixel half = at(splat, img, 14, 10);
  EXPECT_EQ(half.r, std::lround(9.0f / 16.0f * 255.0f));
  EXPECT_EQ(half.g, std::lround(9.0f / 32.0f * 255.0f));
  EXPECT_EQ(half.b, 0);
  // Outside the radius nothing; and the disc is round (the same value four ways).
  EXPECT_EQ(at(splat, img, 19, 10).r, 0);
  EXPECT_EQ(at(splat, img, 10, 1).r, 0);
  EXPECT_EQ(at(splat, img, 6, 10).r, half.r);
  EXPECT_EQ(at(splat, img, 10, 14).r, half.r);
  EXPECT_EQ(at(splat, img, 10, 6).r, half.r);
}

TEST(SpriteSplat, SpritesAddOrLayOverInOrderAndDepthHidesThem) {
  SpriteSplat splat;
  splat.begin(0, 0, 4, 1);
  // Pixel 0: two additive sprites add up (and saturate). Pixel 1: red, then half-opaque blue
  // over it. Pixel 2: blue, then red: the order shows. Pixel 3: behind the depth there.
  const float depth[4] = {1.0f, 1.0f, 1.0f, 0.25f};
  splat.setDepth(depth);
  auto tiny = [](float x, float r, float b, float a, bool additive, float d = 0.5f) {
    SplatSprite s = disc(x, 0.5f, 0.01f, r, 0.0f, b, a, additive);
    s.depth = d;
    return s;
  };
  // A sprite this small covers just its own pixel's centre, at r = 0 (white core 55%).
  splat.add(tiny(0.5f, 0.6f, 0.0f, 1.0f, true));
  splat.add(tiny(0.5f, 0.6f, 0.0f, 1.0f, true));
  splat.add(tiny(1.5f, 1.0f, 0.0f, 1.0f, false));
  splat.add(tiny(1.5f, 0.0f, 1.0f, 0.5f, false));
  splat.add(tiny(2.5f, 0.0f, 1.0f, 1.0f, false));
  splat.add(tiny(2.5f, 1.0f, 0.0f, 1.0f, false));
  splat.add(tiny(3.5f, 1.0f, 0.0f, 1.0f, false, 0.5f));
  const auto& img = splat.finish();
  EXPECT_EQ(at(splat, img, 0, 0).r, 255) << "two additive sprites saturate";
  EXPECT_EQ(at(splat, img, 0, 0).a, 0);
  const Pixel over = at(splat, img, 1, 0);
  // Red (1, 0.55, 0.55) then blue (0.55, 0.55, 1) at half alpha over it.
  EXPECT_EQ(over.r, std::lround((0.55f * 0.5f + 1.0f * 0.5f) * 255.0f));
  EXPECT_EQ(over.b, std::lround((1.0f * 0.5f + 0.55f * 0.5f) * 255.0f));
  EXPECT_EQ(over.a, 255);
  const Pixel last = at(splat, img, 2, 0);
  EXPECT_GT(last.r, last.b) << "the sprite added last is on top";
  const Pixel hidden = at(splat, img, 3, 0);
  EXPECT_EQ(hidden.r + hidden.g + hidden.b + hidden.a, 0) << "behind what is drawn there";
}

TEST(SpriteSplat, StretchedSpritesReachAlongTheirAxisAndBadOnesAreSkipped) {
  SpriteSplat splat;
  splat.begin(100, 50, 140, 90);  // a block away from the target's origin
  // Stretched along the diagonal: 12 pixels along (1, 1) / sqrt 2, 2 across.
  SplatSprite streak = disc(120.0f, 70.0f, 1.0f, 0.2f, 0.2f, 0.2f, 0.5f);
  const float k = std::sqrt(0.5f);
  streak.ux = -k / 2.0f;
  streak.uy = k / 2.0f;
  streak.vx = k / 12.0f;
  streak.vy = k / 12.0f;
  splat.add(streak);
  // Sprites that miss the block, or have no area or no position, change nothing.
  splat.add(disc(20.0f, 20.0f, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f));
  SplatSprite flat = disc(120.0f, 70.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  flat.ux = flat.uy = 0.0f;
  splat.add(flat);
  splat.add(disc(std::numeric_limits<float>::quiet_NaN(), 70.0f, 3.0f, 1.0f, 0.0f, 0.0f, 1.0f));
  // Partly outside the block: the part inside is drawn.
  splat.add(disc(100.0f, 50.0f, 3.0f, 0.0f, 1.0f, 0.0f, 1.0f));
  const auto& img = splat.finish();
  auto lit = [&](int x, int y) { return at(splat, img, x - 100, y - 50).r > 0; };
  EXPECT_TRUE(lit(126, 76)) << "along the axis, 9 pixels out";
  EXPECT_FALSE(lit(126, 64)) << "across it, as far out";
  EXPECT_FALSE(lit(133, 83)) << "past its end";
  const Pixel c = at(splat, img, 20, 20);
  EXPECT_EQ(c.r, c.b) << "the flat and the unplaced red sprites drew nothing";
  EXPECT_GT(at(splat, img, 0, 0).g, 0) << "the corner sprite's inside part";
  SpriteSplat empty;
  empty.begin(5, 5, 5, 9);
  empty.add(disc(5.0f, 6.0f, 3.0f, 1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_TRUE(empty.finish().empty());
}

}  // namespace
}  // namespace glimora::render
