// The glow pass: light bleeding around what is bright in a frame (sparks, hot embers, emissive
// surfaces), as a camera's lens and the eye see it at night.
//
// It reads the frame back at a quarter of its width and height (two halvings, so every frame
// pixel counts), keeps what is above a brightness knee, blurs that with a few separable passes
// and adds it over the frame. Everything after the first halving runs on a sixteenth of the
// pixels, and the final add only covers the part of the frame the caller says may be bright,
// which keeps it cheap on a software rasteriser.
//
// Needs the GL context it was made in, current. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace glimora::render {

struct GlowRegion {
  // Target pixels (origin bottom left) that may hold something bright; the glow spreads a
  // little beyond them.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class GlowPass {
 public:
  // Null with the reason when its shaders do not build.
  static std::unique_ptr<GlowPass> create(std::string* whyNot = nullptr);
  ~GlowPass();
  GlowPass(const GlowPass&) = delete;
  GlowPass& operator=(const GlowPass&) = delete;

  // Adds the glow of `target` (a framebuffer object, or 0 for the window's) over itself, within
  // `region`. Leaves `target` bound with the full viewport, blending off, depth test on.
  // False when the pass's layers cannot be made at this size (the frame is left as it was).
  bool apply(unsigned target, int width, int height, const GlowRegion& region);

  // How far the glow reaches beyond a bright pixel, in target pixels.
  static int reach();

 private:
  GlowPass() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimora::render
