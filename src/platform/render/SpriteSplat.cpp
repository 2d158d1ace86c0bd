/*
 * Sums sprites into four float planes, three of premultiplied colour and one of how much of the
 * background still shows, then packs them into bytes. A block runs begin, then setDepth if wanted
 * (begin clears the depth pointer), then add for each sprite, then finish. add finds the sprite's
 * pixel rectangle, clips it to the block and walks it row by row, four pixels at a time with SSE2
 * and one at a time without. Both loops hold the same formula and must be changed together.
 */
#include "platform/render/SpriteSplat.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#define GLIMORA_SPLAT_SSE 1
#else
#define GLIMORA_SPLAT_SSE 0
#endif

namespace glimora::render {

// Reversed corners give an empty block instead of a negative size. The show-through plane restarts
// at 1, which finish turns into alpha 0.
void SpriteSplat::begin(int x0, int y0, int x1, int y1) {
  x0_ = x0;
  y0_ = y0;
  x1_ = std::max(x0, x1);
  y1_ = std::max(y0, y1);
  depth_ = nullptr;
  // Rows padded by a group of four pixels, which the vector loop may run into.
  stride_ = width() + 4;
  const std::size_t n = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height());
  red_.assign(n, 0.0f);
  green_.assign(n, 0.0f);
  blue_.assign(n, 0.0f);
  through_.assign(n, 1.0f);
}

void SpriteSplat::add(const SplatSprite& s) {
  // The ellipse's bounding box: the inverse of the rows (u; v) maps the unit disc onto it, and
  // a disc under a linear map A reaches sqrt(a11^2 + a12^2) along x.
  const float det = s.ux * s.vy - s.uy * s.vx;
  // The negated comparison also rejects a NaN determinant. A flat matrix has no inverse and would
  // divide by zero below.
  if (!(std::abs(det) > 1e-12f) || !std::isfinite(s.cx) || !std::isfinite(s.cy)) return;
  const float a11 = s.vy / det, a12 = -s.uy / det, a21 = -s.vx / det, a22 = s.ux / det;
  // With ux = 0.25, vy = 0.5 and the other two 0, det is 0.125, so a11 = 4 and a22 = 2: the sprite
  // reaches 4 pixels sideways and 2 up. At cx = 10 its columns run from ceil(5.5) = 6 to
  // floor(13.5) = 13.
  const float hx = std::sqrt(a11 * a11 + a12 * a12), hy = std::sqrt(a21 * a21 + a22 * a22);
  if (!std::isfinite(hx) || !std::isfinite(hy)) return;
  // Pixels whose centres (x + 0.5) can lie inside.
  const float fx0 = std::ceil(s.cx - hx - 0.5f), fx1 = std::floor(s.cx + hx - 0.5f);
  const float fy0 = std::ceil(s.cy - hy - 0.5f), fy1 = std::floor(s.cy + hy - 0.5f);
  if (fx1 < static_cast<float>(x0_) || fx0 >= static_cast<float>(x1_) ||
      fy1 < static_cast<float>(y0_) || fy0 >= static_cast<float>(y1_))
    return;
  // A sprite small enough to fall between two pixel centres ends with px0 above px1 and draws
  // nothing: cx = 10 with hx = 0.3 gives 10 to 9.
  const int px0 = std::max(x0_, static_cast<int>(fx0)),
            px1 = std::min(x1_ - 1, static_cast<int>(fx1));
  const int py0 = std::max(y0_, static_cast<int>(fy0)),
            py1 = std::min(y1_ - 1, static_cast<int>(fy1));
  // With alpha in 0..1 the factor 1 - a below stays in 0..1 as well, so covering a pixel can
  // neither amplify nor negate what it holds.
  const float alpha = std::clamp(s.a, 0.0f, 1.0f);
  const float r = std::clamp(s.r, 0.0f, 1.0f), g = std::clamp(s.g, 0.0f, 1.0f),
              b = std::clamp(s.b, 0.0f, 1.0f);
  const std::size_t stride = static_cast<std::size_t>(stride_);
  for (int y = py0; y <= py1; ++y) {
    const float dy = static_cast<float>(y) + 0.5f - s.cy;
    const std::size_t row = static_cast<std::size_t>(y - y0_) * stride;
    float* red = red_.data() + row;
    float* green = green_.data() + row;
    float* blue = blue_.data() + row;
    float* through = through_.data() + row;
    // Depth rows lie width() apart but plane rows lie stride_ apart, so the two need separate
    // offsets.
    const float* depth = depth_ ? depth_ + static_cast<std::size_t>(y - y0_) * width() : nullptr;
    int x = px0;
#if GLIMORA_SPLAT_SSE
    // Four pixels at a time; the rows are padded, so the last group may run past the span
    // (and the block) into pixels it leaves unchanged.
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 vr = _mm_set1_ps(r), vg = _mm_set1_ps(g), vb = _mm_set1_ps(b);
    const __m128 va = _mm_set1_ps(alpha), hotScale = _mm_set1_ps(0.55f), six = _mm_set1_ps(6.0f);
    const __m128 ux = _mm_set1_ps(s.ux), vx = _mm_set1_ps(s.vx);
    // dy is fixed along a row, so its share of s and t is worked out once here.
    const __m128 sy = _mm_set1_ps(dy * s.uy), ty = _mm_set1_ps(dy * s.vy);
    const __m128 steps = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    for (; x <= px1; x += 4) {
      const __m128 dx =
          _mm_sub_ps(_mm_add_ps(_mm_set1_ps(static_cast<float>(x)), steps), _mm_set1_ps(s.cx));
      const __m128 ss = _mm_add_ps(_mm_mul_ps(dx, ux), sy);
      const __m128 tt = _mm_add_ps(_mm_mul_ps(dx, vx), ty);
      const __m128 r2 = _mm_add_ps(_mm_mul_ps(ss, ss), _mm_mul_ps(tt, tt));
      const __m128 inside = _mm_max_ps(_mm_sub_ps(one, r2), zero);
      // The core fades out at r2 = 1/6, about 0.41 of the radius. At the centre hot is 0.55, which
      // lifts a channel of 0.2 to 0.2 + 0.8 * 0.55 = 0.64.
      const __m128 core = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(r2, six)), zero);
      const __m128 hot = _mm_mul_ps(_mm_mul_ps(core, core), hotScale);
      __m128 a = _mm_mul_ps(_mm_mul_ps(inside, inside), va);
      // Pixels past the span's end take nothing.
      const int left = px1 - x;
      // With left = 1, the value 2 is compared with lanes 0 to 3 and only lanes 0 and 1 pass. The
      // others get alpha 0, which adds nothing and keeps the old value times 1.
      if (left < 3) {
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        a = _mm_and_ps(a, _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(left + 1), lane)));
      }
      if (depth) {
        // Depth is kept per pixel of the block, unpadded: read only the lanes inside it.
        alignas(16) float d[4] = {2.0f, 2.0f, 2.0f, 2.0f};
        for (int k = 0; k < 4 && x + k <= px1; ++k)
          d[k] = depth[x - x0_ + k];
        a = _mm_and_ps(a, _mm_cmple_ps(_mm_set1_ps(s.depth), _mm_load_ps(d)));
      }
      const __m128 cr = _mm_mul_ps(_mm_add_ps(vr, _mm_mul_ps(_mm_sub_ps(one, vr), hot)), a);
      const __m128 cg = _mm_mul_ps(_mm_add_ps(vg, _mm_mul_ps(_mm_sub_ps(one, vg), hot)), a);
      const __m128 cb = _mm_mul_ps(_mm_add_ps(vb, _mm_mul_ps(_mm_sub_ps(one, vb), hot)), a);
      float* pr = red + (x - x0_);
      float* pg = green + (x - x0_);
      float* pb = blue + (x - x0_);
      if (s.additive) {
        _mm_storeu_ps(pr, _mm_add_ps(_mm_loadu_ps(pr), cr));
        _mm_storeu_ps(pg, _mm_add_ps(_mm_loadu_ps(pg), cg));
        _mm_storeu_ps(pb, _mm_add_ps(_mm_loadu_ps(pb), cb));
      } else {
        float* pt = through + (x - x0_);
        // What is already there is scaled before the new colour goes on, so a covering sprite also
        // dims additive light added earlier.
        const __m128 keep = _mm_sub_ps(one, a);
        _mm_storeu_ps(pr, _mm_add_ps(cr, _mm_mul_ps(_mm_loadu_ps(pr), keep)));
        _mm_storeu_ps(pg, _mm_add_ps(cg, _mm_mul_ps(_mm_loadu_ps(pg), keep)));
        _mm_storeu_ps(pb, _mm_add_ps(cb, _mm_mul_ps(_mm_loadu_ps(pb), keep)));
        _mm_storeu_ps(pt, _mm_mul_ps(_mm_loadu_ps(pt), keep));
      }
    }
#endif
    // After the vector loop x is already past px1, so this loop does work only in builds without
    // SSE2.
    for (; x <= px1; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - s.cx;
      const float ss = dx * s.ux + dy * s.uy, tt = dx * s.vx + dy * s.vy;
      const float r2 = ss * ss + tt * tt;
      const float inside = std::max(1.0f - r2, 0.0f);
      const float core = std::max(1.0f - r2 * 6.0f, 0.0f);
      const float hot = core * core * 0.55f;  // towards white
      float a = inside * inside * alpha;
      if (depth && s.depth > depth[x - x0_]) a = 0.0f;
      const std::size_t i = static_cast<std::size_t>(x - x0_);
      const float cr = (r + (1.0f - r) * hot) * a, cg = (g + (1.0f - g) * hot) * a,
                  cb = (b + (1.0f - b) * hot) * a;
      if (s.additive) {
        red[i] += cr;
        green[i] += cg;
        blue[i] += cb;
      } else {
        const float keep = 1.0f - a;
        red[i] = cr + red[i] * keep;
        green[i] = cg + green[i] * keep;
        blue[i] = cb + blue[i] * keep;
        through[i] *= keep;
      }
    }
  }
}

const std::vector<std::uint8_t>& SpriteSplat::finish() {
  const std::size_t w = static_cast<std::size_t>(width()), h = static_cast<std::size_t>(height());
  rgba_.resize(w * h * 4);
  // Only the upper end needs a limit: additive sums can pass 1, while clamped inputs keep the
  // planes from going below 0.
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::min(v, 1.0f) * 255.0f + 0.5f); };
  std::uint8_t* out = rgba_.data();
  for (std::size_t y = 0; y < h; ++y) {
    const std::size_t row = y * static_cast<std::size_t>(stride_);
    for (std::size_t x = 0; x < w; ++x, out += 4) {
      out[0] = byte(red_[row + x]);
      out[1] = byte(green_[row + x]);
      out[2] = byte(blue_[row + x]);
      // Two covering sprites of alpha 0.5 leave 0.25 showing through, so the alpha stored is 0.75,
      // or 191.
      out[3] = byte(1.0f - through_[row + x]);
    }
  }
  // The buffer belongs to this object and the next finish overwrites it.
  return rgba_;
}

}  // namespace glimora::render
