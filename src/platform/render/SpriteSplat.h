// Soft round sprites blended into a block of pixels on the CPU, for the renderer's half-size
// particle layer on a software rasteriser.
//
// A software rasteriser pays a fixed price for every primitive on every one of its tiles that
// the primitive touches, however few pixels it covers: twenty thousand sparks of a few pixels
// each cost it several times what the same pixels cost blended here in one pass, and the
// layer is then uploaded as one texture. The sprite is the renderer's own (PARTICLE_FS): a
// disc whose alpha falls off as (1 - r^2)^2 with a white-hot core, premultiplied; additive
// sprites add their colour and leave the alpha alone, the others are laid over what came
// before, in the order they are added.
//
// No OpenGL here.
#pragma once

#include <cstdint>
#include <vector>

namespace glimora::render {

// A sprite on the target: its centre in pixels, and the rows of the matrix taking an offset
// from the centre to the sprite's own coordinates (s, t), in which it is the unit disc.
struct SplatSprite {
  float cx = 0, cy = 0;
  float ux = 0, uy = 0;  // s = offset . (ux, uy)
  float vx = 0, vy = 0;  // t = offset . (vx, vy)
  float depth = 0;       // window depth, 0 near .. 1 far
  float r = 1, g = 1, b = 1, a = 1;
  bool additive = true;
};

class SpriteSplat {
 public:
  // Starts a block of pixels [x0, x1) x [y0, y1) of the target, transparent black. Pixel
  // (x, y) is sampled at its centre (x + 0.5, y + 0.5). An empty block takes no sprite.
  void begin(int x0, int y0, int x1, int y1);
  // The target's depth over the block (row by row, (x1 - x0) x (y1 - y0) values), or null for
  // none: a sprite only shows where its depth is at most the depth there. Kept, not copied.
  void setDepth(const float* depth) { depth_ = depth; }
  // Blends one sprite in.
  void add(const SplatSprite& sprite);
  // The block as premultiplied RGBA, 8 bits a channel, rows bottom to top as OpenGL uploads
  // them; alpha is how much of what lies behind the layer it hides.
  const std::vector<std::uint8_t>& finish();

  int width() const { return x1_ - x0_; }
  int height() const { return y1_ - y0_; }

 private:
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, stride_ = 0;
  const float* depth_ = nullptr;
  // Colour sums and what shows through, one plane each.
  std::vector<float> red_, green_, blue_, through_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace glimora::render
