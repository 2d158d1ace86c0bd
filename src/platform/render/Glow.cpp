#include "platform/render/Glow.h"

#include <algorithm>

#include "platform/render/Gl.h"
#include "platform/render/Shaders.h"

namespace glimora::render {
namespace {

// One triangle covering the viewport.
const char* FULL_VS = R"(#version 330 core
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Half size to quarter size, keeping only what is above the knee: each quarter texel is the
// mean of four half texels, each weighed by how far past the knee its brightest channel is, so
// a small hot spark counts in full and a dim wall not at all.
const char* DOWN_FS = R"(#version 330 core
uniform sampler2D uSrc;
uniform ivec2 uSrcMax;
uniform vec2 uKnee;  // brightest channel: glow starts, glow is full
out vec4 fragColor;
vec3 bright(ivec2 at) {
  vec3 c = texelFetch(uSrc, min(at, uSrcMax), 0).rgb;
  float m = max(c.r, max(c.g, c.b));
  return c * smoothstep(uKnee.x, uKnee.y, m);
}
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy) * 2;
  vec3 sum = bright(at) + bright(at + ivec2(1, 0)) + bright(at + ivec2(0, 1)) +
             bright(at + ivec2(1, 1));
  fragColor = vec4(sum * 0.25, 1.0);
}
)";

// A nine-tap Gaussian along one axis in five bilinear fetches.
const char* BLUR_FS = R"(#version 330 core
uniform sampler2D uSrc;
uniform vec2 uTexel;  // one texel along the blur's axis, in texture coordinates, times the step
out vec4 fragColor;
void main() {
  vec2 uv = gl_FragCoord.xy / vec2(textureSize(uSrc, 0));
  vec3 c = texture(uSrc, uv).rgb * 0.2270270;
  c += texture(uSrc, uv + uTexel * 1.3846154).rgb * 0.3162162;
  c += texture(uSrc, uv - uTexel * 1.3846154).rgb * 0.3162162;
  c += texture(uSrc, uv + uTexel * 3.2307692).rgb * 0.0702703;
  c += texture(uSrc, uv - uTexel * 3.2307692).rgb * 0.0702703;
  fragColor = vec4(c, 1.0);
}
)";

// A tight halo and a wide one, mixed at a quarter of the size into one eight-bit layer: the
// first keeps a lone spark's glow close and clear, the second is the haze a whole burst lights
// around itself. The add over the frame then reads one texel a pixel, which on a software
// rasteriser is most of what the pass costs.
const char* MIX_FS = R"(#version 330 core
uniform sampler2D uNear;
uniform sampler2D uWide;
uniform vec2 uScale;  // layer pixels to texture coordinates
uniform vec2 uIntensity;  // near, wide
uniform float uCap;       // the most a halo adds
out vec4 fragColor;
void main() {
  vec2 uv = gl_FragCoord.xy * uScale;
  vec3 c = texture(uNear, uv).rgb * uIntensity.x + texture(uWide, uv).rgb * uIntensity.y;
  // The halo of a lone spark passes nearly as it is; where many overlap (a fire, a dense
  // burst) it levels off below uCap, hue kept, so their light does not wash out into white.
  float m = max(c.r, max(c.g, c.b));
  c *= m > 1e-4 ? uCap * (1.0 - exp(-m / uCap)) / m : 1.0;
  fragColor = vec4(c, 1.0);
}
)";

const char* ADD_FS = R"(#version 330 core
uniform sampler2D uGlow;
uniform vec2 uScale;  // target pixels to glow texture coordinates
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uGlow, gl_FragCoord.xy * uScale).rgb, 0.0);
}
)";

// Brightest channel where the glow starts and where it is full; how strongly each halo is
// added.
constexpr float KNEE_START = 0.66f, KNEE_FULL = 0.97f;
constexpr float NEAR_INTENSITY = 3.0f, WIDE_INTENSITY = 1.4f;
// The brightest a halo gets where many bright things crowd together.
constexpr float GLOW_CAP = 0.4f;
// Blur steps in quarter texels, one horizontal and one vertical pass each: the near halo, then
// the wide one blurred on from it.
constexpr float NEAR_STEP = 0.8f, WIDE_STEP = 2.4f;
constexpr int REACH = 64;  // target pixels: about three deviations of the blur

// A colour texture to draw into, sampled bilinearly and clamped at its edges. The blurred
// layers are half floats: a lone spark's halo spreads to less than one level of eight bits.
struct Layer {
  unsigned fbo = 0, color = 0;
  int width = 0, height = 0;
  bool complete = false;
  bool wide = false;

  bool ensure(int w, int h) {
    if (fbo && w == width && h == height) return complete;
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenTextures(1, &color);
    }
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, wide ? GL_RGBA16F : GL_RGBA8, w, h, 0, GL_RGBA,
                 wide ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width = w;
    height = h;
    return complete;
  }

  void release() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    fbo = color = 0;
  }
};

}  // namespace

struct GlowPass::Impl {
  unsigned down = 0, blur = 0, mix = 0, add = 0, vao = 0;
  GLint downSrc = -1, downSrcMax = -1, downKnee = -1, blurSrc = -1, blurTexel = -1, mixNear = -1,
        mixWide = -1, mixScale = -1, mixIntensity = -1, mixCap = -1, addGlow = -1, addScale = -1;
  Layer half, a{.wide = true}, b{.wide = true}, near{.wide = true}, glow;

  ~Impl() {
    half.release();
    near.release();
    glow.release();
    a.release();
    b.release();
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(down);
    glDeleteProgram(blur);
    glDeleteProgram(mix);
    glDeleteProgram(add);
  }
};

std::unique_ptr<GlowPass> GlowPass::create(std::string* whyNot) {
  std::unique_ptr<GlowPass> pass(new GlowPass());
  pass->impl_ = std::make_unique<Impl>();
  auto& s = *pass->impl_;
  std::string error;
  s.down = linkProgram(FULL_VS, DOWN_FS, error);
  if (s.down) s.blur = linkProgram(FULL_VS, BLUR_FS, error);
  if (s.blur) s.mix = linkProgram(FULL_VS, MIX_FS, error);
  if (s.mix) s.add = linkProgram(FULL_VS, ADD_FS, error);
  if (!s.add) {
    if (whyNot) *whyNot = "the glow pass's shaders do not build: " + error;
    return nullptr;
  }
  s.downSrc = glGetUniformLocation(s.down, "uSrc");
  s.downSrcMax = glGetUniformLocation(s.down, "uSrcMax");
  s.downKnee = glGetUniformLocation(s.down, "uKnee");
  s.blurSrc = glGetUniformLocation(s.blur, "uSrc");
  s.blurTexel = glGetUniformLocation(s.blur, "uTexel");
  s.mixNear = glGetUniformLocation(s.mix, "uNear");
  s.mixWide = glGetUniformLocation(s.mix, "uWide");
  s.mixScale = glGetUniformLocation(s.mix, "uScale");
  s.mixIntensity = glGetUniformLocation(s.mix, "uIntensity");
  s.mixCap = glGetUniformLocation(s.mix, "uCap");
  s.addGlow = glGetUniformLocation(s.add, "uGlow");
  s.addScale = glGetUniformLocation(s.add, "uScale");
  glGenVertexArrays(1, &s.vao);
  return pass;
}

GlowPass::~GlowPass() = default;

int GlowPass::reach() {
  return REACH;
}

bool GlowPass::apply(unsigned target, int width, int height, const GlowRegion& region) {
  auto& s = *impl_;
  if (width < 8 || height < 8) return false;
  const int hw = (width + 1) / 2, hh = (height + 1) / 2;
  const int qw = (width + 3) / 4, qh = (height + 3) / 4;
  auto restore = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
  };
  if (!s.half.ensure(hw, hh) || !s.a.ensure(qw, qh) || !s.b.ensure(qw, qh) ||
      !s.near.ensure(qw, qh) || !s.glow.ensure(qw, qh)) {
    restore();
    return false;
  }
  // The part of the frame the glow can reach, on whole quarter texels.
  const int x0 = std::clamp((region.x0 - REACH) / 4 * 4, 0, width);
  const int y0 = std::clamp((region.y0 - REACH) / 4 * 4, 0, height);
  const int x1 = std::clamp((region.x1 + REACH + 3) / 4 * 4, x0, width);
  const int y1 = std::clamp((region.y1 + REACH + 3) / 4 * 4, y0, height);
  if (x1 - x0 < 4 || y1 - y0 < 4) {
    restore();
    return true;
  }
  const int qx0 = x0 / 4, qy0 = y0 / 4, qx1 = (x1 + 3) / 4, qy1 = (y1 + 3) / 4;

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  // What lies outside the reach reads as black to the blur.
  for (Layer* l : {&s.a, &s.b, &s.near, &s.glow}) {
    glBindFramebuffer(GL_FRAMEBUFFER, l->fbo);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Halving with bilinear filtering averages each two by two block.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.half.fbo);
  glBlitFramebuffer(x0, y0, x1, y1, x0 / 2, y0 / 2, (x1 + 1) / 2, (y1 + 1) / 2, GL_COLOR_BUFFER_BIT,
                    GL_LINEAR);

  glEnable(GL_SCISSOR_TEST);
  glScissor(qx0, qy0, qx1 - qx0, qy1 - qy0);
  glViewport(0, 0, qw, qh);
  glBindVertexArray(s.vao);
  glActiveTexture(GL_TEXTURE0);

  glBindFramebuffer(GL_FRAMEBUFFER, s.a.fbo);
  glUseProgram(s.down);
  glUniform1i(s.downSrc, 0);
  glUniform2i(s.downSrcMax, hw - 1, hh - 1);
  glUniform2f(s.downKnee, KNEE_START, KNEE_FULL);
  glBindTexture(GL_TEXTURE_2D, s.half.color);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  glUseProgram(s.blur);
  glUniform1i(s.blurSrc, 0);
  auto blur = [&](Layer& from, Layer& to, float step) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.b.fbo);
    glBindTexture(GL_TEXTURE_2D, from.color);
    glUniform2f(s.blurTexel, step / static_cast<float>(qw), 0.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, to.fbo);
    glBindTexture(GL_TEXTURE_2D, s.b.color);
    glUniform2f(s.blurTexel, 0.0f, step / static_cast<float>(qh));
    glDrawArrays(GL_TRIANGLES, 0, 3);
  };
  blur(s.a, s.near, NEAR_STEP);
  blur(s.near, s.a, WIDE_STEP);

  glBindFramebuffer(GL_FRAMEBUFFER, s.glow.fbo);
  glUseProgram(s.mix);
  glUniform1i(s.mixNear, 0);
  glUniform1i(s.mixWide, 1);
  glUniform2f(s.mixScale, 1.0f / static_cast<float>(qw), 1.0f / static_cast<float>(qh));
  glUniform2f(s.mixIntensity, NEAR_INTENSITY, WIDE_INTENSITY);
  glUniform1f(s.mixCap, GLOW_CAP);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.a.color);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.near.color);
  glDrawArrays(GL_TRIANGLES, 0, 3);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, width, height);
  glScissor(x0, y0, x1 - x0, y1 - y0);
  glEnable(GL_BLEND);
  // Screen blending: the glow lights the dark around a spark in full, but adds less and less
  // over what is already bright, so a dense fire keeps its colours instead of going white.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
  glUseProgram(s.add);
  glUniform1i(s.addGlow, 0);
  glUniform2f(s.addScale, 1.0f / (4.0f * static_cast<float>(qw)),
              1.0f / (4.0f * static_cast<float>(qh)));
  glBindTexture(GL_TEXTURE_2D, s.glow.color);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  restore();
  return true;
}

}  // namespace glimora::render
