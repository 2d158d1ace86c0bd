/*
 * Paints procedural pictures on the CPU and turns blocks of pixels into OpenGL textures. The
 * pictures take nothing but a size and are built from hashed noise and formulas, written texel by
 * texel. The cache maps an engine texture's address to its GL name and holds the source only
 * weakly. Calling beginFrame once before a frame's lookups frees the names whose source is gone
 * and lets live textures upload again; uploading and freeing need the GL context current.
 */
#include "platform/render/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/fx/Rng.h"
#include "platform/render/Gl.h"

namespace glimora::render {
namespace {

// Keeps the low 24 bits, which a float holds exactly, so the result runs from 0 to 1 with both
// ends possible; code scaling it to an index must allow for 1.
float noise01(std::uint32_t x) {
  return static_cast<float>(fx::mix32(x) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth value noise on a periodic lattice of `period` cells.
float valueNoise(float x, float y, int period, std::uint32_t salt) {
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int i, int j) {
    // The second modulo brings negative cells into range: with period 6, cell -1 becomes 5 and
    // cell 6 becomes 0, so opposite edges share lattice values and tiles join.
    i = ((i % period) + period) % period;
    j = ((j % period) + period) % period;
    return noise01(static_cast<std::uint32_t>(i * 7919 + j * 104729) ^ salt);
  };
  // Smoothstep weights have zero slope at the lattice points, which hides creases between cells; a
  // fraction of 0.25 becomes about 0.156.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

std::uint8_t byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

engine::Texture blank(const char* name, int w, int h) {
  engine::Texture t{name, w, h, {}};
  t.rgba.assign(static_cast<std::size_t>(w) * h * 4, 255);
  return t;
}

// No bounds check: x and y must lie inside the texture. Row 0 is uploaded first, so it is the
// bottom row in OpenGL.
void put(engine::Texture& t, int x, int y, float r, float g, float b, float a = 1.0f) {
  auto i = (static_cast<std::size_t>(y) * t.width + x) * 4;
  t.rgba[i] = byte(r);
  t.rgba[i + 1] = byte(g);
  t.rgba[i + 2] = byte(b);
  t.rgba[i + 3] = byte(a);
}

}  // namespace

// The caller owns the returned name, and the texture stays bound on the active unit. `rgba` must
// hold width x height x 4 bytes.
unsigned makeTexture(const engine::Texture& pixels, bool repeat) {
  unsigned id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.rgba.data());
  if (repeat) {
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // The default minifying filter expects mipmaps; without this line a texture lacking them would
    // be incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return id;
}

engine::Texture whitePixels() {
  return blank("white", 1, 1);
}

engine::Texture particleSprite(int size) {
  engine::Texture t = blank("particle", size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
      float r2 = dx * dx + dy * dy;
      float edge = std::clamp(1.0f - r2, 0.0f, 1.0f);
      float disc = std::exp(-r2 * 4.0f) * edge;
      float core = std::exp(-r2 * 28.0f);
      // The channels carry data, not a colour: red is the soft disc, forced to zero at the rim by
      // `edge`, and green is the much narrower core.
      put(t, x, y, disc, core, 0.0f);
    }
  }
  return t;
}

engine::Texture woodFloor(int size) {
  // Eight planks across, staggered joints, grain along the plank.
  engine::Texture t = blank("wood", size, size);
  const int planks = 8;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float u = static_cast<float>(x) / static_cast<float>(size) * planks;
      int plank = static_cast<int>(u);
      float along = static_cast<float>(y) / static_cast<float>(size) * 2.0f +
                    noise01(static_cast<std::uint32_t>(plank) * 31U);
      int segment = static_cast<int>(std::floor(along));
      // One id per board seeds both its tone and its grain. Planks stop at 7, and 7 * 17 = 119 is
      // below 131, so no two boards share an id.
      std::uint32_t id = static_cast<std::uint32_t>(plank * 17 + segment * 131);
      float tone = 0.8f + 0.35f * noise01(id);
      float grain = valueNoise(u * 3.0f, along * 40.0f, 1 << 20, id) * 0.5f +
                    valueNoise(u * 12.0f, along * 6.0f, 1 << 20, id + 7) * 0.5f;
      // Seven light and dark cycles cross each plank, and the grain shifts them by up to 1.25
      // cycles so the lines waver.
      float rings = 0.5f + 0.5f * std::sin((u * 14.0f + grain * 2.5f) * 3.14159f);
      float shade = tone * (0.9f + 0.1f * rings) * (0.92f + 0.08f * grain);
      float fu = u - static_cast<float>(plank), fa = along - static_cast<float>(segment);
      if (fu < 0.03f || fu > 0.97f || fa < 0.01f) shade *= 0.45f;  // the gaps between planks
      put(t, x, y, 0.55f * shade, 0.34f * shade, 0.20f * shade);
    }
  }
  return t;
}

engine::Texture plasterWall(int size) {
  engine::Texture t = blank("plaster", size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float fx = static_cast<float>(x) / static_cast<float>(size) * 16.0f;
      float fy = static_cast<float>(y) / static_cast<float>(size) * 16.0f;
      // Each period equals the number of cells across the texture (16, then 64), so both layers
      // wrap at the edges. The weights add up to 1, keeping the shade between 0.9 and 1.
      float n = valueNoise(fx, fy, 16, 99) * 0.6f + valueNoise(fx * 4, fy * 4, 64, 5) * 0.4f;
      float v = 0.9f + 0.1f * n;
      put(t, x, y, v, v, v);
    }
  }
  return t;
}

engine::Texture starField(int size) {
  engine::Texture t = blank("star_field", size, size);
  const float s = static_cast<float>(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Thin haze (the Milky Way's suggestion), periodic so the tiles join.
      float haze =
          valueNoise(static_cast<float>(x) / s * 6.0f, static_cast<float>(y) / s * 6.0f, 6, 11U);
      put(t, x, y, 0.015f + 0.02f * haze, 0.022f + 0.025f * haze, 0.075f + 0.045f * haze);
    }
  }
  // Stars: most a single faint texel, a few brighter ones with a cross of neighbours.
  const int count = size * size / 350;
  for (int i = 0; i < count; ++i) {
    const auto u = static_cast<std::uint32_t>(i);
    // The modulo folds a noise value of exactly 1 back to column 0. Separate multipliers and
    // offsets keep place, brightness and tint from following one another.
    const int x = static_cast<int>(noise01(u * 2654435761U + 1U) * s) % size;
    const int y = static_cast<int>(noise01(u * 2246822519U + 7U) * s) % size;
    // Cubing favours faint stars: noise 0.5 gives about 0.43, and only noise above roughly 0.81
    // passes the 0.7 needed for a cross.
    const float b = 0.35f + 0.65f * std::pow(noise01(u * 3266489917U + 3U), 3.0f);
    const float tint = noise01(u * 668265263U + 5U);
    const float r = b * (tint < 0.2f ? 1.0f : 0.85f), g = b * 0.9f,
                bl = b * (tint > 0.8f ? 1.0f : 0.92f);
    put(t, x, y, r, g, bl);
    if (b > 0.7f) {
      const float h = 0.4f;
      // Neighbours wrap round the edges so a cross continues on the next tile; adding size - 1
      // steps back without going negative at 0.
      put(t, (x + 1) % size, y, r * h, g * h, bl * h);
      put(t, (x + size - 1) % size, y, r * h, g * h, bl * h);
      put(t, x, (y + 1) % size, r * h, g * h, bl * h);
      put(t, x, (y + size - 1) % size, r * h, g * h, bl * h);
    }
  }
  return t;
}

// Layers are painted back to front for each texel: gradient, stars, moon or halo, then rooftops,
// which replace whatever is behind them. Row 0 is the horizon side.
engine::Texture nightSky(int width, int height) {
  engine::Texture t = blank("night_sky", width, height);
  const float moonX = 0.72f * static_cast<float>(width), moonY = 0.72f * static_cast<float>(height);
  const float moonR = 0.055f * static_cast<float>(height);
  for (int y = 0; y < height; ++y) {
    float v = static_cast<float>(y) / static_cast<float>(height);
    // Deep blue overhead, a warm city glow near the horizon.
    float r = 0.02f + 0.14f * std::pow(1.0f - v, 3.0f);
    float g = 0.03f + 0.07f * std::pow(1.0f - v, 3.0f);
    float b = 0.09f + 0.10f * (1.0f - v);
    for (int x = 0; x < width; ++x) {
      float cr = r, cg = g, cb = b;
      std::uint32_t id = static_cast<std::uint32_t>(y * width + x);
      float star = noise01(id * 2654435761U);
      // About 0.15% of texels pass, and the excess over the threshold sets brightness from 0.5 to
      // 1. The height limit of 0.3 lies just above the tallest roof, 0.12 + 0.16 = 0.28.
      if (star > 0.9985f && v > 0.3f) {
        float s = (star - 0.9985f) / 0.0015f;
        cr = cg = cb = 0.5f + 0.5f * s;
      }
      float dx = static_cast<float>(x) - moonX, dy = static_cast<float>(y) - moonY;
      float d = std::sqrt(dx * dx + dy * dy);
      if (d < moonR) {
        float crater = valueNoise(dx / moonR * 3 + 10, dy / moonR * 3 + 10, 64, 3);
        // Bright, but under the glow pass's knee: the moon does not flare up each time a
        // spark is near it on the frame.
        float m = 0.62f + 0.1f * crater;
        cr = 0.95f * m, cg = 0.93f * m, cb = 0.82f * m;
      } else if (d < moonR * 4.0f) {
        // Fades from 0.08 at the moon's rim to 0 at four radii (0.04 at 2.5 radii). It is added,
        // so stars inside it still show.
        float halo = 0.08f * (1.0f - (d - moonR) / (moonR * 3.0f));
        cr += halo, cg += halo, cb += halo * 0.9f;
      }
      // Rooftops of the city across the street, with a few lit windows.
      float fx = static_cast<float>(x) / static_cast<float>(width);
      int block = static_cast<int>(fx * 14.0f);
      float roof = 0.12f + 0.16f * noise01(static_cast<std::uint32_t>(block) * 977U);
      if (v < roof) {
        cr = 0.015f, cg = 0.015f, cb = 0.03f;
        int wx = x / 10, wy = y / 14;
        // Each 10 x 14 cell has a window 6 wide and 8 high. The noise depends on the cell alone,
        // so a window is wholly lit or wholly dark, about 22% of them lit.
        if (x % 10 > 3 && y % 14 > 5 &&
            noise01(static_cast<std::uint32_t>(wx * 733 + wy * 9973)) > 0.78f) {
          cr = 0.95f, cg = 0.72f, cb = 0.35f;
        }
      }
      put(t, x, y, cr, cg, cb);
    }
  }
  return t;
}

TextureCache::~TextureCache() {
  for (auto& [key, e] : entries_)
    glDeleteTextures(1, &e.id);
}

void TextureCache::beginFrame() {
  ++frame_;
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Dropping dead entries here bounds the cache to textures still alive, plus those that die
    // before the next call.
    if (it->second.source.expired()) {
      glDeleteTextures(1, &it->second.id);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

unsigned TextureCache::get(const std::shared_ptr<engine::Texture>& texture, unsigned fallback,
                           bool live) {
  // The length must match exactly, because the upload reads width x height x 4 bytes: a 4 x 4
  // texture needs 64. Anything else gets the fallback and no entry.
  if (!texture || texture->width <= 0 || texture->height <= 0 ||
      texture->rgba.size() != static_cast<std::size_t>(texture->width) * texture->height * 4) {
    return fallback;
  }
  auto& e = entries_[texture.get()];
  // A new texture can be allocated at a dead one's address before beginFrame removes the entry.
  // Comparing the owner catches that, and also sets up a newly inserted entry.
  if (e.source.lock() != texture) {
    if (e.id) glDeleteTextures(1, &e.id);
    e = Entry{texture, 0, 0, 0, 0};
  }
  if (!e.id) {
    e.id = makeTexture(*texture, true);
    e.width = texture->width;
    e.height = texture->height;
    e.uploadedFrame = frame_;
  } else if (live && e.uploadedFrame != frame_) {
    glBindTexture(GL_TEXTURE_2D, e.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (e.width == texture->width && e.height == texture->height) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, GL_RGBA,
                      GL_UNSIGNED_BYTE, texture->rgba.data());
    } else {
      // A changed size needs new storage, but the GL name stays the same, so names already handed
      // out remain usable.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, texture->rgba.data());
      e.width = texture->width;
      e.height = texture->height;
    }
    // The smaller levels must be rebuilt too, or the texture would show its previous picture when
    // drawn reduced.
    glGenerateMipmap(GL_TEXTURE_2D);
    e.uploadedFrame = frame_;
  }
  return e.id;
}

}  // namespace glimora::render
