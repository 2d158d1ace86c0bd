#include "platform/render/SceneRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>
#include <map>
#include <set>

#include "platform/ar/ARDevice.h"
#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Camera.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/render/Font.h"
#include "platform/render/Gl.h"
#include "platform/render/Glow.h"
#include "platform/render/Meshes.h"
#include "platform/render/Shaders.h"
#include "platform/render/SpriteSplat.h"
#include "platform/render/Textures.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace glimora::render {

using engine::Mat4;
using engine::Vec2;
using engine::Vec3;
using engine::Vec4;

namespace {

constexpr int MAX_LIGHTS = 8;
// How many seconds of its motion a fast spark's streak spans.
constexpr float STRETCH_SECONDS = 0.03f;
// Sprites covering more than this many targets' worth of pixels are drawn at half size.
constexpr double HALF_LAYER_COVERAGE = 2.0;

// --- Shaders -----------------------------------------------------------------------------------

const char* MESH_VS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec4 uUvTransform;  // scale xy, offset zw
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv * uUvTransform.xy + uUvTransform.zw;
  gl_Position = uViewProj * w;
}
)";

const char* MESH_FS = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uUnlit;
uniform int uLightCount;
uniform vec4 uLightPos[8];    // xyz position (or direction to the light), w range (0: directional)
uniform vec4 uLightColor[8];  // rgb emitted, w: 1 for a spot light
uniform vec4 uLightDir[8];    // spot: xyz direction, w cosine of the half angle
out vec4 fragColor;
void main() {
  vec4 base = texture(uTex, vUv) * uColor;
  if (uUnlit != 0) {
    fragColor = vec4(base.rgb + uEmission, base.a);
    return;
  }
  vec3 n = normalize(vNormal);
  vec3 toEye = uCameraPos - vWorld;
  // Meshes are drawn from both sides; light the side the camera sees.
  if (dot(n, toEye) < 0.0) n = -n;
  // A little sky from above and bounce from below keep shapes readable in a dim room.
  vec3 light = uAmbient * (0.75 + 0.25 * n.y);
  for (int i = 0; i < uLightCount; ++i) {
    vec3 L;
    float att = 1.0;
    if (uLightPos[i].w > 0.0) {
      L = uLightPos[i].xyz - vWorld;
      float d = length(L);
      L /= max(d, 1e-4);
      float x = clamp(d / uLightPos[i].w, 0.0, 1.0);
      att = (1.0 - x * x) * (1.0 - x * x) / (1.0 + 4.0 * d * d);
      if (uLightColor[i].w > 0.5) {
        float c = dot(-L, uLightDir[i].xyz);
        att *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.2), c);
      }
    } else {
      L = normalize(uLightPos[i].xyz);
    }
    float diffuse = max(dot(n, L), 0.0) * 0.85 + 0.15;
    light += uLightColor[i].rgb * diffuse * att;
  }
  fragColor = vec4(base.rgb * light + uEmission, base.a);
}
)";

// Fast sparks: quads stretched along their motion, built on the CPU in world space and drawn
// as plain indexed triangles. A software rasteriser runs an instanced draw's vertex work
// instance by instance, which made a few thousand streaks cost more than all the round points.
const char* STREAK_VS = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Slow particles are round points: one primitive each instead of two triangles, which is what
// a software rasteriser spends most of its time setting up.
// One light on the floor (normal +y): no loop and no arrays, which a software rasteriser runs
// far faster over the many pixels a light's reach covers.
const char* FLOOR_LIGHT_FS = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D uTex;
uniform int uTextured;     // 0: the light alone, for the floor's light layer
uniform vec4 uLightPos;    // xyz, w range
uniform vec4 uLightColor;  // rgb, w: 1 for a spot light
uniform vec4 uLightDir;    // spot: direction, cosine of the half angle
out vec4 fragColor;
void main() {
  vec3 L = uLightPos.xyz - vWorld;
  float d = length(L);
  L /= max(d, 1e-4);
  float x = clamp(d / uLightPos.w, 0.0, 1.0);
  float att = (1.0 - x * x) * (1.0 - x * x) / (1.0 + 4.0 * d * d);
  if (uLightColor.w > 0.5) att *= smoothstep(uLightDir.w, mix(uLightDir.w, 1.0, 0.2), dot(-L, uLightDir.xyz));
  float diffuse = max(L.y, 0.0) * 0.85 + 0.15;
  vec3 light = uLightColor.rgb * diffuse * att;
  fragColor = vec4(uTextured != 0 ? texture(uTex, vUv).rgb * light : light, 1.0);
}
)";

// The floor's planks under the light gathered in the floor's light layer (a quarter of the
// target's width and height: light on a floor changes slowly across it), one pass however many
// lights there are.
const char* FLOOR_LIT_FS = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform sampler2D uTex;
uniform sampler2D uLight;
uniform vec2 uTarget;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uTex, vUv).rgb * texture(uLight, gl_FragCoord.xy / uTarget).rgb, 1.0);
}
)";

const char* POINT_VS = R"(#version 330 core
layout(location = 0) in vec3 iCenter;
layout(location = 1) in float iSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform float uPointScale;  // pixels per unit of size at distance 1
out vec4 vColor;
void main() {
  gl_Position = uViewProj * vec4(iCenter, 1.0);
  gl_PointSize = iSize * uPointScale / max(gl_Position.w, 1e-3);
  vColor = iColor;
}
)";

const char* POINT_FS = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec2 d = gl_PointCoord * 2.0 - 1.0;
  float r2 = dot(d, d);
  if (r2 >= 1.0) discard;
  float soft = (1.0 - r2) * (1.0 - r2);
  float core = max(1.0 - r2 * 6.0, 0.0);
  float a = soft * vColor.a;
  vec3 rgb = mix(vColor.rgb, vec3(1.0), core * core * 0.55);
  fragColor = vec4(rgb * a, a);
}
)";

const char* PARTICLE_FS = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  // A soft round sprite with a hot centre, computed rather than sampled: software rasterisers
  // fill thousands of these a frame, and arithmetic is cheaper for them than a texture fetch.
  vec2 d = vUv * 2.0 - 1.0;
  float r2 = dot(d, d);
  if (r2 >= 1.0) discard;
  float soft = (1.0 - r2) * (1.0 - r2);
  float core = max(1.0 - r2 * 6.0, 0.0);
  float a = soft * vColor.a;
  vec3 rgb = mix(vColor.rgb, vec3(1.0), core * core * 0.55);
  fragColor = vec4(rgb * a, a);  // premultiplied: additive and alpha blending share it
}
)";

// The particle layer drawn at half size, laid over the frame: one triangle covering the target,
// the layer's premultiplied colour sampled with bilinear filtering.
const char* COMPOSITE_VS = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* COMPOSITE_FS = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uLayer;
out vec4 fragColor;
void main() {
  fragColor = texture(uLayer, vUv);
}
)";

const char* UI_VS = R"(#version 330 core
layout(location = 0) in vec2 aPos;    // target pixels
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aLocal;  // 0..1 across the element
layout(location = 3) in vec4 aColor;
uniform vec2 uTarget;
out vec2 vUv;
out vec2 vLocal;
out vec4 vColor;
void main() {
  vUv = aUv;
  vLocal = aLocal;
  vColor = aColor;
  gl_Position = vec4(aPos / uTarget * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* UI_FS = R"(#version 330 core
in vec2 vUv;
in vec2 vLocal;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uMode;         // 0 picture, 1 glyphs (coverage in red)
uniform int uFillMethod;   // -1 none, 0 horizontal, 1 vertical, 2 radial 90, 3 radial 180, 4 radial 360
uniform float uFillAmount;
uniform int uFillOrigin;
uniform int uFillClockwise;
out vec4 fragColor;
const float PI = 3.14159265;
void main() {
  if (uFillMethod == 0) {
    float u = uFillOrigin == 1 ? 1.0 - vLocal.x : vLocal.x;
    if (u > uFillAmount) discard;
  } else if (uFillMethod == 1) {
    float v = uFillOrigin == 1 ? 1.0 - vLocal.y : vLocal.y;
    if (v > uFillAmount) discard;
  } else if (uFillMethod >= 2) {
    vec2 centre = vec2(0.5);
    float span = 2.0 * PI;
    vec2 start = vec2(0.0, -1.0);
    if (uFillMethod == 4) {
      if (uFillOrigin == 1) start = vec2(1.0, 0.0);
      if (uFillOrigin == 2) start = vec2(0.0, 1.0);
      if (uFillOrigin == 3) start = vec2(-1.0, 0.0);
    } else if (uFillMethod == 3) {
      span = PI;
      centre = vec2(0.5, 0.0);
      start = vec2(-1.0, 0.0);
    } else {
      span = 0.5 * PI;
      centre = vec2(0.0);
      start = vec2(0.0, 1.0);
    }
    vec2 d = vLocal - centre;
    float a = atan(start.x * d.y - start.y * d.x, dot(start, d));  // counter-clockwise from start
    if (uFillClockwise != 0) a = -a;
    if (a < 0.0) a += 2.0 * PI;
    if (a > uFillAmount * span) discard;
  }
  vec4 t = texture(uTex, vUv);
  if (uMode == 1) t = vec4(1.0, 1.0, 1.0, t.r);
  vec4 c = t * vColor;
  fragColor = vec4(c.rgb * c.a, c.a);
}
)";

struct Program {
  unsigned id = 0;
  std::map<std::string, int> locations;
  int at(const char* name) {
    auto it = locations.find(name);
    if (it != locations.end()) return it->second;
    return locations[name] = glGetUniformLocation(id, name);
  }
};

struct LightData {
  Vec4 position;  // w: range, 0 for directional
  Vec4 color;     // w: 1 spot
  Vec4 direction;
};

struct MeshDraw {
  const GpuMeshes::Mesh* mesh;
  Mat4 model;
  Vec4 color;
  Vec3 emission;
  unsigned texture;
  Vec4 uvTransform;
  bool additive;
  float distance;
  // Order among the see-through meshes, lowest first (a material's "_Queue"): what lies flat on
  // the floor, like the plane's dots and the pictures laid over them, goes under everything
  // standing on it.
  float queue = 0.0f;
};

Vec3 rgb(const Vec4& c) {
  return {c.r, c.g, c.b};
}

// A texture drawn into off screen and laid over the frame (the floor's light, the half-size
// particle layer), with a depth buffer when asked for; remade when the size changes.
struct OffscreenLayer {
  unsigned fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
  bool complete = false;

  // True when the layer can be drawn into at w x h.
  bool ensure(int w, int h, GLint format, GLenum type, bool withDepth) {
    if (fbo && w == width && h == height) return complete;
    if (!fbo) {
      glGenFramebuffers(1, &fbo);
      glGenTextures(1, &color);
      if (withDepth) glGenRenderbuffers(1, &depth);
    }
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, GL_RGBA, type, nullptr);
    // Sampled bilinearly and not repeated.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (depth) {
      glBindRenderbuffer(GL_RENDERBUFFER, depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    if (depth) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width = w;
    height = h;
    return complete;
  }

  void release() {
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &color);
    glDeleteRenderbuffers(1, &depth);
  }
};

}  // namespace

RenderTarget::~RenderTarget() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool RenderTarget::resize(int width, int height) {
  if (fbo_ && width == width_ && height == height_) return true;
  if (!fbo_) {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &color_);
    glGenRenderbuffers(1, &depth_);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(previous));
  width_ = width;
  height_ = height;
  return complete;
}

CameraPose defaultCameraPose() {
  CameraPose pose;
  pose.position = {0.0f, 1.2f, 0.0f};
  pose.rotation = engine::euler(20.0f, 0.0f, 0.0f);
  return pose;
}

CameraPose cameraPoseOf(const engine::Scene& scene) {
  const fx::Camera* camera = fx::Camera::mainOf(scene);
  return camera ? cameraPoseOf(*camera) : defaultCameraPose();
}

CameraPose cameraPoseOf(const fx::Camera& camera) {
  CameraPose pose;
  pose.position = camera.transform().position();
  pose.rotation = camera.transform().rotation();
  pose.fieldOfView = camera.fieldOfView;
  pose.nearClip = camera.nearClipPlane;
  pose.farClip = camera.farClipPlane;
  return pose;
}

struct SceneRenderer::Impl {
  // One playing system's sprites for this frame.
  struct ParticleBatch {
    std::vector<float> points;  // round sprites: centre, size, colour
    std::vector<float> quads;   // streaks: four vertices each
    // Streaks again, for blending on the CPU: centre, half the width and half the length as
    // vectors, colour (13 floats each).
    std::vector<float> streaks;
    bool additive = true;
  };

  Program mesh, particle, point, ui, floorLight, floorLit, composite;
  GpuMeshes meshes;
  TextureCache textures;
  unsigned white = 0, sprite = 0, wood = 0, plaster = 0, sky = 0, stars = 0;
  bool lightsOff = false;
  // The room under ambient light, kept while the camera, size and brightness stay the same:
  // it is most of the pixels of a frame, and a software rasteriser pays for every one.
  struct RoomKey {
    Vec3 position{0.0f};
    engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fov = 0, brightness = -1;
    int width = 0, height = 0;
    bool operator==(const RoomKey&) const = default;
  };
  RoomKey roomKey;
  RenderTarget roomCache;
  unsigned particleVao = 0, particleVbo = 0, pointVao = 0, pointVbo = 0;
  float pointScale = 1.0f;
  std::vector<float> points;
  unsigned uiVao = 0, uiVbo = 0;
  std::unique_ptr<Font> font;
  std::set<std::string> unknownMeshes;
  std::vector<fx::Particle> scratch;
  unsigned streakIbo = 0;
  std::size_t quadIndexCapacity = 0;
  std::vector<ParticleBatch> batches;  // reused frame to frame; the first batchCount are live
  std::size_t batchCount = 0;
  // The light of the scene's lamps on the floor, at a quarter of the target's width and height
  // (RGBA16F: lights add up past 1).
  OffscreenLayer lightLayer;
  // The half-size particle layer.
  OffscreenLayer particleLayer;
  unsigned compositeVao = 0;
  // On a software rasteriser the layer's sprites are blended on the CPU (SpriteSplat).
  bool splatOnCpu = false;
  SpriteSplat splat;
  std::vector<float> layerDepthValues;
  // The target pixels the sprites of this frame reach; a sprite behind the camera may reach
  // anywhere.
  Vec2 spriteMin{0.0f}, spriteMax{0.0f};
  bool spritesBehind = false;
  std::vector<float> uiVertices;
  std::unique_ptr<GlowPass> glowPass;
  // A mesh with an emissive colour was drawn this frame (it may glow anywhere on the frame).
  bool emissiveDrawn = false;

  // Per frame.
  Mat4 viewProj{1.0f};
  Mat4 skyViewProj{1.0f};  // the same view with a far plane past the sky overhead
  Vec3 cameraPos{0.0f}, camRight{1, 0, 0}, camUp{0, 1, 0}, camForward{0, 0, 1};
  Vec3 ambient{0.0f};
  std::vector<LightData> lights;
  std::vector<Vec3> lightPositions;  // for nearest-first selection
  FrameStats stats;
  int width = 0, height = 0;

  ~Impl() {
    unsigned own[] = {white, sprite, wood, plaster, sky, stars};
    glDeleteTextures(6, own);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleVbo);
    glDeleteBuffers(1, &streakIbo);
    particleLayer.release();
    glDeleteVertexArrays(1, &compositeVao);
    glDeleteProgram(composite.id);
    glDeleteVertexArrays(1, &pointVao);
    glDeleteBuffers(1, &pointVbo);
    glDeleteProgram(point.id);
    glDeleteProgram(floorLight.id);
    glDeleteProgram(floorLit.id);
    lightLayer.release();
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteProgram(mesh.id);
    glDeleteProgram(particle.id);
    glDeleteProgram(ui.id);
  }

  void setLightsFor(const Vec3& where) {
    // Nearest first, up to the limit; directional lights count as nearest.
    std::vector<std::pair<float, std::size_t>> order;
    for (std::size_t i = 0; i < lights.size(); ++i) {
      float d = lights[i].position.w > 0.0f ? glm::length(lightPositions[i] - where) : -1.0f;
      order.push_back({d, i});
    }
    std::sort(order.begin(), order.end());
    int n = std::min<int>(MAX_LIGHTS, static_cast<int>(order.size()));
    Vec4 pos[MAX_LIGHTS], col[MAX_LIGHTS], dir[MAX_LIGHTS];
    for (int k = 0; k < n; ++k) {
      const auto& l = lights[order[static_cast<std::size_t>(k)].second];
      pos[k] = l.position;
      col[k] = l.color;
      dir[k] = l.direction;
    }
    glUniform1i(mesh.at("uLightCount"), n);
    if (n > 0) {
      glUniform4fv(mesh.at("uLightPos[0]"), n, glm::value_ptr(pos[0]));
      glUniform4fv(mesh.at("uLightColor[0]"), n, glm::value_ptr(col[0]));
      glUniform4fv(mesh.at("uLightDir[0]"), n, glm::value_ptr(dir[0]));
    }
  }

  void drawMesh(const GpuMeshes::Mesh& m, const Mat4& model, const Vec4& color,
                const Vec3& emission, unsigned texture, const Vec4& uvTransform, bool unlit) {
    glUniformMatrix4fv(mesh.at("uModel"), 1, GL_FALSE, glm::value_ptr(model));
    glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix3fv(mesh.at("uNormalMat"), 1, GL_FALSE, glm::value_ptr(normal));
    glUniform4fv(mesh.at("uColor"), 1, glm::value_ptr(color));
    glUniform3fv(mesh.at("uEmission"), 1, glm::value_ptr(emission));
    glUniform4fv(mesh.at("uUvTransform"), 1, glm::value_ptr(uvTransform));
    glUniform1i(mesh.at("uUnlit"), unlit ? 1 : 0);
    if (emission.r + emission.g + emission.b > 0.05f) emissiveDrawn = true;
    if (!unlit) {
      if (lightsOff) {
        glUniform1i(mesh.at("uLightCount"), 0);
      } else {
        setLightsFor(Vec3(model[3]));
      }
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(m.vao);
    glDrawElements(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
  }

  void beginMeshPass() {
    glUseProgram(mesh.id);
    glUniformMatrix4fv(mesh.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(mesh.at("uAmbient"), 1, glm::value_ptr(ambient));
    glUniform3fv(mesh.at("uCameraPos"), 1, glm::value_ptr(cameraPos));
    glUniform1i(mesh.at("uTex"), 0);
  }

  void drawRoom(float brightness) {
    const auto* cube = meshes.get("cube");
    const auto* quad = meshes.get("quad");
    const auto* plane = meshes.get("plane");
    auto box = [](Vec3 centre, Vec3 size) {
      return glm::scale(glm::translate(Mat4(1.0f), centre), size);
    };
    const Vec4 none{1.0f, 1.0f, 0.0f, 0.0f};
    const Vec3 dark{0.0f};
    // The room is open to the night: above the walls, the stars, far enough up that they do
    // not slide across the view as the phone moves about the room. Unlit, like the window's,
    // drawn first without depth and with a far plane of its own, so a camera that clips the
    // world near still sees the sky; the walls and the floor draw over it.
    {
      const float skyH = 60.0f, skySpan = 800.0f, tile = 50.0f;
      glUniformMatrix4fv(mesh.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(skyViewProj));
      glDepthMask(GL_FALSE);
      drawMesh(*plane, box({0.0f, skyH, 1.5f}, {skySpan, 1.0f, skySpan}), Vec4(1.0f), dark, stars,
               {skySpan / tile, skySpan / tile, 0.0f, 0.0f}, true);
      glDepthMask(GL_TRUE);
      glUniformMatrix4fv(mesh.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    }
    // Floor: 7 x 9 m of planks, the texture covering 1.5 m.
    drawMesh(*plane, box({0.0f, 0.0f, 1.5f}, {7.0f, 1.0f, 9.0f}), Vec4(1.0f), dark, wood,
             {7.0f / 1.5f, 9.0f / 1.5f, 0.0f, 0.0f}, false);
    // Walls; the back wall leaves a hole for the window.
    const float backZ = 6.0f, wallH = 2.8f;
    const float winL = -1.1f, winR = 1.1f, winB = 0.9f, winT = 2.1f;
    const Vec4 wallColor{0.72f, 0.62f, 0.52f, 1.0f};
    auto wall = [&](Vec3 centre, Vec3 size) {
      drawMesh(*cube, box(centre, size), wallColor, dark, plaster,
               {std::max(size.x, size.z) / 2.0f, size.y / 2.0f, 0.0f, 0.0f}, false);
    };
    wall({0.0f, winB * 0.5f, backZ}, {7.0f, winB, 0.1f});
    wall({0.0f, (winT + wallH) * 0.5f, backZ}, {7.0f, wallH - winT, 0.1f});
    wall({(winL - 3.5f) * 0.5f, (winB + winT) * 0.5f, backZ}, {winL + 3.5f, winT - winB, 0.1f});
    wall({(winR + 3.5f) * 0.5f, (winB + winT) * 0.5f, backZ}, {3.5f - winR, winT - winB, 0.1f});
    wall({-3.5f, wallH * 0.5f, 1.5f}, {0.1f, wallH, 9.0f});
    wall({3.5f, wallH * 0.5f, 1.5f}, {0.1f, wallH, 9.0f});
    wall({0.0f, wallH * 0.5f, -3.0f}, {7.0f, wallH, 0.1f});
    // Skirting boards.
    const Vec4 skirting{0.35f, 0.22f, 0.14f, 1.0f};
    drawMesh(*cube, box({0.0f, 0.05f, backZ - 0.06f}, {7.0f, 0.1f, 0.03f}), skirting, dark, white,
             none, false);
    drawMesh(*cube, box({-3.44f, 0.05f, 1.5f}, {0.03f, 0.1f, 9.0f}), skirting, dark, white, none,
             false);
    drawMesh(*cube, box({3.44f, 0.05f, 1.5f}, {0.03f, 0.1f, 9.0f}), skirting, dark, white, none,
             false);
    // The night outside: it does not dim with the room.
    drawMesh(*quad,
             box({0.0f, (winB + winT) * 0.5f, backZ + 0.3f},
                 {winR - winL + 0.6f, winT - winB + 0.6f, 1.0f}),
             Vec4(1.0f), dark, sky, none, true);
    // Window frame and cross bars.
    const Vec4 frame{0.85f, 0.82f, 0.76f, 1.0f};
    const float t = 0.06f;
    drawMesh(*cube, box({0.0f, winB, backZ - 0.03f}, {winR - winL + t, t * 1.5f, 0.16f}), frame,
             dark, white, none, false);
    drawMesh(*cube, box({0.0f, winT, backZ - 0.03f}, {winR - winL + t, t, 0.12f}), frame, dark,
             white, none, false);
    drawMesh(*cube, box({winL, (winB + winT) * 0.5f, backZ - 0.03f}, {t, winT - winB, 0.12f}),
             frame, dark, white, none, false);
    drawMesh(*cube, box({winR, (winB + winT) * 0.5f, backZ - 0.03f}, {t, winT - winB, 0.12f}),
             frame, dark, white, none, false);
    drawMesh(*cube,
             box({0.0f, (winB + winT) * 0.5f, backZ - 0.02f}, {t * 0.6f, winT - winB, 0.06f}),
             frame, dark, white, none, false);
    drawMesh(*cube,
             box({0.0f, (winB + winT) * 0.5f, backZ - 0.02f}, {winR - winL, t * 0.6f, 0.06f}),
             frame, dark, white, none, false);
    (void)brightness;
  }

  bool ensureLightLayer(int w, int h) {
    return lightLayer.ensure(w, h, GL_RGBA16F, GL_FLOAT, false);
  }

  // The scene's lights on the floor, added over the cached room in `target`: one quad per light
  // covering its reach, gathered at a quarter of the size into the light layer, then the planks
  // under that light in one pass over the part of the floor the lights reach. A software
  // rasteriser pays for every pixel of every light's quad, and a scene has several lights
  // reaching most of the floor. Where the layer cannot be made, each light's quad is drawn
  // over the frame directly.
  void drawFloorLights(unsigned target) {
    if (lights.empty()) return;
    struct Patch {
      std::size_t light;
      float x0, x1, z0, z1;
    };
    std::vector<Patch> patches;
    float ux0 = 3.5f, ux1 = -3.5f, uz0 = 6.0f, uz1 = -3.0f;
    for (std::size_t i = 0; i < lights.size(); ++i) {
      const auto& l = lights[i];
      if (l.position.w <= 0.0f) continue;  // directional lights are not splatted
      const float r = l.position.w;
      const Vec3 at = lightPositions[i];
      if (at.y > r) continue;
      const float x0 = std::max(at.x - r, -3.5f), x1 = std::min(at.x + r, 3.5f);
      const float z0 = std::max(at.z - r, -3.0f), z1 = std::min(at.z + r, 6.0f);
      if (x0 >= x1 || z0 >= z1) continue;
      patches.push_back({i, x0, x1, z0, z1});
      ux0 = std::min(ux0, x0);
      ux1 = std::max(ux1, x1);
      uz0 = std::min(uz0, z0);
      uz1 = std::max(uz1, z1);
    }
    if (patches.empty()) return;
    const auto* plane = meshes.get("plane");
    // The floor's own placement: 1.5 m per tile of the planks from its corner at (-3.5, -3).
    auto floorPatch = [&](Program& program, float x0, float x1, float z0, float z1) {
      Mat4 model =
          glm::scale(glm::translate(Mat4(1.0f), {(x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f}),
                     {x1 - x0, 1.0f, z1 - z0});
      Vec4 uv{(x1 - x0) / 1.5f, (z1 - z0) / 1.5f, (x0 + 3.5f) / 1.5f, (z0 + 3.0f) / 1.5f};
      glUniformMatrix4fv(program.at("uModel"), 1, GL_FALSE, glm::value_ptr(model));
      glm::mat3 normal(1.0f);
      glUniformMatrix3fv(program.at("uNormalMat"), 1, GL_FALSE, glm::value_ptr(normal));
      glUniform4fv(program.at("uUvTransform"), 1, glm::value_ptr(uv));
    };
    const int lw = std::max(1, (width + 2) / 4), lh = std::max(1, (height + 2) / 4);
    const bool layered = ensureLightLayer(lw, lh);
    glBindFramebuffer(GL_FRAMEBUFFER, layered ? lightLayer.fbo : target);
    glUseProgram(floorLight.id);
    glUniformMatrix4fv(floorLight.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1i(floorLight.at("uTex"), 0);
    glUniform1i(floorLight.at("uTextured"), layered ? 0 : 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, wood);
    glBindVertexArray(plane->vao);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    if (layered) {
      // Light on the floor's plane wherever it projects; the pass over the frame keeps it to
      // the floor that is seen.
      glViewport(0, 0, lw, lh);
      glDisable(GL_DEPTH_TEST);
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    } else {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -4.0f);
    }
    for (const Patch& p : patches) {
      const auto& l = lights[p.light];
      floorPatch(floorLight, p.x0, p.x1, p.z0, p.z1);
      glUniform4fv(floorLight.at("uLightPos"), 1, glm::value_ptr(l.position));
      glUniform4fv(floorLight.at("uLightColor"), 1, glm::value_ptr(l.color));
      glUniform4fv(floorLight.at("uLightDir"), 1, glm::value_ptr(l.direction));
      glDrawElements(GL_TRIANGLES, plane->indexCount, GL_UNSIGNED_INT, nullptr);
      ++stats.drawCalls;
    }
    if (layered) {
      glBindFramebuffer(GL_FRAMEBUFFER, target);
      glViewport(0, 0, width, height);
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -4.0f);
      glUseProgram(floorLit.id);
      glUniformMatrix4fv(floorLit.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
      glUniform1i(floorLit.at("uTex"), 0);
      glUniform1i(floorLit.at("uLight"), 1);
      glUniform2f(floorLit.at("uTarget"), static_cast<float>(width), static_cast<float>(height));
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, lightLayer.color);
      glActiveTexture(GL_TEXTURE0);
      floorPatch(floorLit, ux0, ux1, uz0, uz1);
      glDrawElements(GL_TRIANGLES, plane->indexCount, GL_UNSIGNED_INT, nullptr);
      ++stats.drawCalls;
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    beginMeshPass();
  }

  void drawCachedRoom(unsigned target, const CameraPose& pose, float brightness) {
    RoomKey key{pose.position, pose.rotation, pose.fieldOfView, brightness, width, height};
    if (!(key == roomKey) || !roomCache.id()) {
      roomCache.resize(width, height);
      glBindFramebuffer(GL_FRAMEBUFFER, roomCache.id());
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      lightsOff = true;
      drawRoom(brightness);
      lightsOff = false;
      roomKey = key;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, roomCache.id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height,
                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    ++stats.drawCalls;
    drawFloorLights(target);
  }

  void collectLights(engine::Scene& scene) {
    lights.clear();
    lightPositions.clear();
    for (fx::Light* l : scene.findObjectsOfType<fx::Light>()) {
      if (!l->isActiveAndEnabled()) continue;
      Vec4 c = l->emitted();
      if (c.r + c.g + c.b <= 0.0f) continue;
      LightData d;
      Vec3 pos = l->transform().position();
      Vec3 fwd = l->transform().forward();
      if (l->type() == fx::LightType::Directional) {
        d.position = Vec4(-fwd, 0.0f);
      } else {
        d.position = Vec4(pos, std::max(l->range(), 0.01f));
      }
      d.color = Vec4(rgb(c), l->type() == fx::LightType::Spot ? 1.0f : 0.0f);
      d.direction = Vec4(fwd, std::cos(glm::radians(l->spotAngle() * 0.5f)));
      lights.push_back(d);
      lightPositions.push_back(pos);
    }
  }

  void drawSceneMeshes(engine::Scene& scene) {
    std::vector<MeshDraw> opaque, transparent;
    for (fx::MeshRenderer* r : scene.findObjectsOfType<fx::MeshRenderer>()) {
      if (!r->isActiveAndEnabled() || r->mesh.empty()) continue;
      const auto& material = r->sharedMaterial();
      fx::Material fallback;
      const fx::Material& m = material ? *material : fallback;
      Vec4 color = m.mainColor();
      if (m.hasProperty("_TexTintColor")) color *= m.color("_TexTintColor");
      Vec3 emission = m.hasProperty("_EmissionColor") ? rgb(m.color("_EmissionColor")) : Vec3(0.0f);
      unsigned tex = textures.get(m.mainTexture(), white);
      Vec2 scale = m.textureScale(fx::Material::MAIN_TEXTURE);
      Vec2 offset = m.mainTextureOffset();
      bool blend = color.a < 0.999f || m.getFloat("_Mode") >= 2.0f;
      bool additive = m.getFloat("_Additive") > 0.0f;
      const float queue = m.getFloat("_Queue");
      Mat4 world = r->transform().localToWorld();
      auto add = [&](const GpuMeshes::Mesh* gm, const Mat4& model, const Vec4& tint, float glow) {
        if (!gm) return;
        MeshDraw d{gm,   model,           color * tint, emission + rgb(color * tint) * glow,
                   tex,  {scale, offset}, additive,     glm::length(Vec3(model[3]) - cameraPos),
                   queue};
        (blend || additive || d.color.a < 0.999f ? transparent : opaque).push_back(d);
      };
      if (fx::MeshLibrary::isPrimitive(r->mesh)) {
        add(meshes.get(r->mesh), world, Vec4(1.0f), 0.0f);
      } else if (const auto* parts = fx::MeshLibrary::find(r->mesh)) {
        for (const auto& p : *parts)
          add(meshes.get(p.primitive), world * p.transform, p.tint, p.emission);
      } else if (unknownMeshes.insert(r->mesh).second) {
        engine::Log::line("render: no mesh named '" + r->mesh + "' (" + r->object().path() +
                          " is not drawn)");
      }
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    for (auto& d : opaque) {
      drawMesh(*d.mesh, d.model, d.color, d.emission, d.texture, d.uvTransform, false);
      ++stats.meshes;
    }
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const MeshDraw& a, const MeshDraw& b) {
                       if (a.queue != b.queue) return a.queue < b.queue;
                       return a.distance > b.distance;
                     });
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (auto& d : transparent) {
      if (d.additive) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      drawMesh(*d.mesh, d.model, d.color, d.emission, d.texture, d.uvTransform, false);
      ++stats.meshes;
    }
    glDepthMask(GL_TRUE);
  }

  // Four corners of a sprite, as vertices of position, texture coordinate and colour.
  static void pushQuad(std::vector<float>& out, const Vec3& centre, const Vec3& across,
                       const Vec3& along, const fx::Color& c) {
    const float corner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (const auto& k : corner) {
      Vec3 at = centre + across * k[0] + along * k[1];
      out.insert(out.end(), {at.x, at.y, at.z, k[0] + 0.5f, k[1] + 0.5f, c.r, c.g, c.b, c.a});
    }
  }

  // The shared index buffer covers at least `count` quads (two triangles each). Needs the
  // streaks' vertex array bound: it keeps the binding.
  void reserveQuadIndices(std::size_t count) {
    if (count <= quadIndexCapacity) return;
    std::size_t capacity = std::max<std::size_t>(count, quadIndexCapacity * 2);
    std::vector<unsigned> indices;
    indices.reserve(capacity * 6);
    for (unsigned q = 0; q < capacity; ++q) {
      const unsigned v = q * 4;
      indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streakIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)), indices.data(),
                 GL_STATIC_DRAW);
    quadIndexCapacity = capacity;
  }

  // Replaces a stream buffer's contents: the old storage is orphaned, so the driver never waits
  // for the previous frame's draw to finish with it.
  static void streamInto(unsigned buffer, const std::vector<float>& data) {
    const auto bytes = static_cast<GLsizeiptr>(data.size() * sizeof(float));
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data.data());
  }

  // Builds every live system's sprites; returns roughly how many pixels of the target they
  // cover, overlaps counted each time.
  double collectParticles(engine::Scene& scene) {
    batchCount = 0;
    double coverage = 0.0;
    spriteMin = Vec2(std::numeric_limits<float>::max());
    spriteMax = Vec2(std::numeric_limits<float>::lowest());
    spritesBehind = false;
    for (fx::ParticleSystem* ps : scene.findObjectsOfType<fx::ParticleSystem>()) {
      if (!ps->isActiveAndEnabled() || ps->particleCount() == 0) continue;
      ps->getParticles(scratch);
      if (batches.size() <= batchCount) batches.emplace_back();
      ParticleBatch& batch = batches[batchCount++];
      batch.points.clear();
      batch.quads.clear();
      batch.streaks.clear();
      Mat4 toWorld(1.0f);
      glm::mat3 dirToWorld(1.0f);
      if (ps->main.simulationSpace == fx::SimulationSpace::Local) {
        toWorld = engine::trs(ps->transform().position(), ps->transform().rotation(), Vec3(1.0f));
        dirToWorld = glm::mat3_cast(ps->transform().rotation());
      }
      const bool floorCollides = ps->floorCollision.enabled;
      const float floorY = ps->floorCollision.height;
      for (const auto& p : scratch) {
        Vec3 pos = Vec3(toWorld * Vec4(p.position, 1.0f));
        Vec3 vel = dirToWorld * p.totalVelocity;
        Vec3 across = vel - glm::dot(vel, camForward) * camForward;
        const float speed = glm::length(across);
        float streak = speed * STRETCH_SECONDS;
        // A spark on a system that meets the floor is not drawn through it: a streak reaching
        // below the floor is shortened to end there (just after a bounce, the half behind a
        // spark would point down into the planks).
        if (floorCollides && speed > 0.0f) {
          const float down = std::abs(across.y) / speed;
          const float room = std::max(pos.y - floorY, 0.0f);
          if ((p.size + streak) * 0.5f * down > room)
            streak = std::max(0.0f, 2.0f * room / std::max(down, 1e-6f) - p.size);
        }
        const float depth = glm::dot(pos - cameraPos, camForward);
        const float pixels = depth > 1e-3f ? p.size * pointScale / depth : 0.0f;
        // Where on the target it lands, for the part of the half-size layer that is used.
        const Vec4 clip = viewProj * Vec4(pos, 1.0f);
        if (clip.w > 1e-3f) {
          const Vec2 at = (Vec2(clip) / clip.w * 0.5f + 0.5f) * Vec2(width, height);
          const float reach = pixels * (1.0f + streak / std::max(p.size, 1e-6f));
          spriteMin = glm::min(spriteMin, at - reach);
          spriteMax = glm::max(spriteMax, at + reach);
        } else {
          spritesBehind = true;
        }
        // Fast sparks streak along their motion; the rest are round.
        if (streak > p.size * 0.75f) {
          const Vec3 axis = across / speed;
          const Vec3 side = glm::normalize(glm::cross(camForward, axis));
          pushQuad(batch.quads, pos, side * p.size, axis * (p.size + streak), p.color);
          const Vec3 across2 = side * (p.size * 0.5f), along2 = axis * ((p.size + streak) * 0.5f);
          batch.streaks.insert(batch.streaks.end(),
                               {pos.x, pos.y, pos.z, across2.x, across2.y, across2.z, along2.x,
                                along2.y, along2.z, p.color.r, p.color.g, p.color.b, p.color.a});
          coverage += static_cast<double>(pixels) * pixels * (1.0 + streak / p.size);
        } else {
          batch.points.insert(batch.points.end(), {pos.x, pos.y, pos.z, p.size, p.color.r,
                                                   p.color.g, p.color.b, p.color.a});
          coverage += static_cast<double>(pixels) * pixels;
        }
      }
      batch.additive = true;
      if (auto* r = ps->object().getComponent<fx::Renderer>()) {
        if (const auto& m = r->sharedMaterial(); m && m->hasProperty("_Additive")) {
          batch.additive = m->getFloat("_Additive") > 0.0f;
        }
      }
      ++stats.particleSystems;
      stats.particles += static_cast<int>(scratch.size());
    }
    return coverage;
  }

  // Draws the collected sprites into the bound framebuffer. Into the half-size layer an
  // additive sprite leaves the layer's alpha alone, so laying the layer over the frame adds it
  // and lets the frame show through, as drawing it directly would.
  void drawParticleBatches(float scale, bool intoLayer) {
    glUseProgram(particle.id);
    glUniformMatrix4fv(particle.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUseProgram(point.id);
    glUniformMatrix4fv(point.at("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform1f(point.at("uPointScale"), pointScale * scale);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    for (std::size_t i = 0; i < batchCount; ++i) {
      const ParticleBatch& batch = batches[i];
      if (!batch.additive) {
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else if (intoLayer) {
        glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
      } else {
        glBlendFunc(GL_ONE, GL_ONE);
      }
      if (!batch.points.empty()) {
        glUseProgram(point.id);
        glBindVertexArray(pointVao);
        streamInto(pointVbo, batch.points);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(batch.points.size() / 8));
        ++stats.drawCalls;
      }
      if (!batch.quads.empty()) {
        const std::size_t count = batch.quads.size() / 36;
        glUseProgram(particle.id);
        glBindVertexArray(particleVao);
        reserveQuadIndices(count);
        streamInto(particleVbo, batch.quads);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_INT, nullptr);
        ++stats.drawCalls;
      }
    }
    glDisable(GL_PROGRAM_POINT_SIZE);
    glDepthMask(GL_TRUE);
  }

  // Sprites are soft, so where they would cover the target several times over they are drawn
  // into a layer of half the width and height and laid over the frame: a software rasteriser
  // pays for every pixel a sprite touches, and a dense burst costs a quarter as much.
  bool ensureParticleLayer(int w, int h) {
    return particleLayer.ensure(w, h, GL_RGBA8, GL_UNSIGNED_BYTE, true);
  }

  // Blends this frame's sprites into the block [x0, x1) x [y0, y1) of the half-size layer
  // (lw x lh, sprites at `scale` of their full size) on the CPU, in the order they would be
  // drawn, and uploads it into the layer. `depth` is the frame's depth over the block, or null
  // where nothing was drawn in front of the far plane.
  void splatSprites(int lw, int lh, float scale, int x0, int y0, int x1, int y1,
                    const float* depth) {
    splat.begin(x0, y0, x1, y1);
    splat.setDepth(depth);
    const Vec2 layer(static_cast<float>(lw), static_cast<float>(lh));
    // Where a world point lands in layer pixels, its clip w and its window depth; false behind
    // the camera or beyond the near and far planes (where a point is clipped away).
    auto project = [&](const Vec3& at, Vec2& pixel, float& w, float& z) {
      const Vec4 c = viewProj * Vec4(at, 1.0f);
      if (c.w <= 1e-3f || c.z < -c.w || c.z > c.w) return false;
      pixel = (Vec2(c) / c.w * 0.5f + 0.5f) * layer;
      w = c.w;
      z = c.z / c.w * 0.5f + 0.5f;
      return true;
    };
    for (std::size_t i = 0; i < batchCount; ++i) {
      const ParticleBatch& batch = batches[i];
      SplatSprite sp;
      sp.additive = batch.additive;
      Vec2 at;
      float w = 0.0f;
      for (std::size_t k = 0; k < batch.points.size(); k += 8) {
        const float* p = &batch.points[k];
        if (!project({p[0], p[1], p[2]}, at, w, sp.depth)) continue;
        // A point is a square of gl_PointSize pixels; the sprite is the disc inside it.
        const float radius = 0.5f * p[3] * pointScale * scale / w;
        if (!(radius > 0.0f)) continue;
        sp.cx = at.x;
        sp.cy = at.y;
        sp.ux = 1.0f / radius;
        sp.uy = 0.0f;
        sp.vx = 0.0f;
        sp.vy = 1.0f / radius;
        sp.r = p[4];
        sp.g = p[5];
        sp.b = p[6];
        sp.a = p[7];
        splat.add(sp);
      }
      for (std::size_t k = 0; k < batch.streaks.size(); k += 13) {
        const float* q = &batch.streaks[k];
        const Vec3 centre{q[0], q[1], q[2]}, across{q[3], q[4], q[5]}, along{q[6], q[7], q[8]};
        Vec2 side, tip;
        float unused = 0.0f;
        if (!project(centre, at, w, sp.depth) || !project(centre + across, side, w, unused) ||
            !project(centre + along, tip, w, unused))
          continue;
        // The streak's quad on the layer, near enough a parallelogram over a few pixels: an
        // offset from its centre is s * (side - at) + t * (tip - at), inside where |(s, t)| < 1.
        const Vec2 a = side - at, b = tip - at;
        const float det = a.x * b.y - b.x * a.y;
        if (!(std::abs(det) > 1e-12f)) continue;
        sp.cx = at.x;
        sp.cy = at.y;
        sp.ux = b.y / det;
        sp.uy = -b.x / det;
        sp.vx = -a.y / det;
        sp.vy = a.x / det;
        sp.r = q[9];
        sp.g = q[10];
        sp.b = q[11];
        sp.a = q[12];
        splat.add(sp);
      }
    }
    const auto& pixels = splat.finish();
    glBindTexture(GL_TEXTURE_2D, particleLayer.color);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels.data());
  }

  void drawParticles(engine::Scene& scene, unsigned target, bool allowHalf) {
    const double coverage = collectParticles(scene);
    const double area = static_cast<double>(width) * height;
    const int lw = (width + 1) / 2, lh = (height + 1) / 2;
    // The window's own framebuffer (0) has no depth buffer the layer could copy.
    const bool half =
        allowHalf && target != 0 && coverage > area * HALF_LAYER_COVERAGE && lw >= 8 && lh >= 8;
    if (!half || !ensureParticleLayer(lw, lh)) {
      if (half) glBindFramebuffer(GL_FRAMEBUFFER, target);
      drawParticleBatches(1.0f, false);
      return;
    }
    // Only the part of the layer the sprites reach is cleared and laid over the frame, with a
    // border of two texels so the filtering at its edge reads cleared texels.
    int x0 = 0, y0 = 0, x1 = lw, y1 = lh;
    if (!spritesBehind) {
      x0 = std::clamp(static_cast<int>(std::floor(spriteMin.x * 0.5f)) - 2, 0, lw);
      y0 = std::clamp(static_cast<int>(std::floor(spriteMin.y * 0.5f)) - 2, 0, lh);
      x1 = std::clamp(static_cast<int>(std::ceil(spriteMax.x * 0.5f)) + 2, x0, lw);
      y1 = std::clamp(static_cast<int>(std::ceil(spriteMax.y * 0.5f)) + 2, y0, lh);
    }
    if (x0 >= x1 || y0 >= y1) return;  // every sprite is off the target
    stats.halfSizeParticles = true;
    const float scale = static_cast<float>(lh) / static_cast<float>(height);
    const bool cpu = splatOnCpu;
    // The layer takes the frame's depth, so meshes still hide the sparks behind them. With no
    // mesh drawn this frame the depth is the cleared far plane everywhere, and the sprites
    // blended on the CPU need none.
    const bool depthNeeded = !cpu || stats.meshes > 0;
    if (depthNeeded) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, particleLayer.fbo);
      glBlitFramebuffer(0, 0, width, height, 0, 0, lw, lh, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, particleLayer.fbo);
    glViewport(0, 0, lw, lh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    if (cpu) {
      const float* depth = nullptr;
      if (depthNeeded) {
        layerDepthValues.resize(static_cast<std::size_t>(x1 - x0) * (y1 - y0));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_DEPTH_COMPONENT, GL_FLOAT,
                     layerDepthValues.data());
        depth = layerDepthValues.data();
      }
      // The rasteriser's threads draw what is queued (the room) while the CPU blends.
      glFlush();
      stats.spritesOnCpu = true;
      splatSprites(lw, lh, scale, x0, y0, x1, y1, depth);
    } else {
      glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      drawParticleBatches(scale, true);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, width, height);
    // Inside the cleared part, one texel in from its edge.
    const int cx0 = x0 > 0 ? (x0 + 1) * 2 : 0, cy0 = y0 > 0 ? (y0 + 1) * 2 : 0;
    const int cx1 = x1 < lw ? (x1 - 1) * 2 : width, cy1 = y1 < lh ? (y1 - 1) * 2 : height;
    glScissor(cx0, cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0));
    glUseProgram(composite.id);
    glUniform1i(composite.at("uLayer"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, particleLayer.color);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(compositeVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
  }

  // The glow of this frame's sparks and emissive meshes, over the part of the frame they reach.
  void drawGlow(unsigned target) {
    if (!glowPass || (stats.particles == 0 && !emissiveDrawn)) return;
    GlowRegion region{0, 0, width, height};
    if (!emissiveDrawn && !spritesBehind) {
      region = {static_cast<int>(std::floor(spriteMin.x)),
                static_cast<int>(std::floor(spriteMin.y)), static_cast<int>(std::ceil(spriteMax.x)),
                static_cast<int>(std::ceil(spriteMax.y))};
    }
    if (glowPass->apply(target, width, height, region)) ++stats.drawCalls;
  }

  // --- Interface -------------------------------------------------------------------------------

  bool recordElements = false;

  struct Clip {
    bool on = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // target pixels
  };

  void uiQuad(const std::array<Vec2, 4>& corners, const Vec4& uv, const Vec4& color) {
    // corners: bottom left, top left, top right, bottom right (screen pixels).
    const Vec2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
    const Vec2 locals[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int k : order) {
      Vec2 p = toTarget(corners[static_cast<std::size_t>(k)]);
      uiVertices.insert(uiVertices.end(), {p.x, p.y, uvs[k].x, uvs[k].y, locals[k].x, locals[k].y,
                                           color.r, color.g, color.b, color.a});
    }
  }

  Vec2 screenScale() const {
    return {static_cast<float>(width) / std::max(1, engine::Screen::width()),
            static_cast<float>(height) / std::max(1, engine::Screen::height())};
  }
  Vec2 toTarget(Vec2 p) const { return p * screenScale(); }

  void flushUi(unsigned texture, int mode, const ui::Image* fill) {
    if (uiVertices.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(float)),
                 uiVertices.data(), GL_STREAM_DRAW);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(ui.at("uMode"), mode);
    int method = -1;
    if (fill && fill->type() == ui::Image::Type::Filled)
      method = static_cast<int>(fill->fillMethod());
    glUniform1i(ui.at("uFillMethod"), method);
    glUniform1f(ui.at("uFillAmount"), fill ? fill->fillAmount() : 1.0f);
    glUniform1i(ui.at("uFillOrigin"), fill ? fill->fillOrigin() : 0);
    glUniform1i(ui.at("uFillClockwise"), fill && fill->fillClockwise() ? 1 : 0);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size() / 10));
    ++stats.drawCalls;
    uiVertices.clear();
  }

  void applyClip(const Clip& clip) {
    if (!clip.on) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    glEnable(GL_SCISSOR_TEST);
    int x0 = static_cast<int>(std::floor(clip.x0)), y0 = static_cast<int>(std::floor(clip.y0));
    int x1 = static_cast<int>(std::ceil(clip.x1)), y1 = static_cast<int>(std::ceil(clip.y1));
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
  }

  // Set while the interface is drawn: elements before it in draw order are hidden under it.
  const engine::SceneObject* skipUntil = nullptr;

  void drawElement(engine::SceneObject& obj, Clip clip) {
    if (!obj.activeInHierarchy()) return;
    if (&obj == skipUntil) skipUntil = nullptr;
    auto* rect = obj.getComponent<ui::RectTransform>();
    if (rect) {
      if (auto* g = rect->graphic();
          g && !skipUntil && g->isActiveAndEnabled() && g->color().a > 0.0f) {
        drawGraphic(*g, *rect, clip);
      }
      if (auto* mask = rect->mask(); mask && mask->isActiveAndEnabled()) {
        ui::Rect r = rect->worldRect();
        Vec2 lo = toTarget(r.min()), hi = toTarget(r.max());
        if (clip.on) {
          lo = glm::max(lo, Vec2(clip.x0, clip.y0));
          hi = glm::min(hi, Vec2(clip.x1, clip.y1));
        }
        clip = {true, lo.x, lo.y, std::max(lo.x, hi.x), std::max(lo.y, hi.y)};
      }
    }
    for (engine::Transform* child : obj.transform().children())
      drawElement(child->object(), clip);
  }

  // What a layout check needs of a drawn element: its box as clipped, and what it is.
  void record(ui::Graphic& g, DrawnElement::Kind kind, Vec2 lo, Vec2 hi, const Clip& clip,
              std::string text = {}) {
    if (clip.on) {
      lo = glm::max(lo, Vec2(clip.x0, clip.y0));
      hi = glm::min(hi, Vec2(clip.x1, clip.y1));
      if (hi.x <= lo.x || hi.y <= lo.y) return;  // scrolled out of its view
    }
    engine::SceneObject& obj = g.object();
    DrawnElement e;
    e.object = obj.handle();
    e.path = obj.path();
    e.kind = kind;
    e.text = std::move(text);
    e.control = obj.getComponent<ui::Selectable>() != nullptr;
    e.raycastTarget = g.raycastTarget();
    e.alpha = g.color().a;
    e.min = lo;
    e.max = hi;
    stats.elements.push_back(std::move(e));
  }

  void drawGraphic(ui::Graphic& g, ui::RectTransform& rect, const Clip& clip) {
    auto corners = rect.worldCorners();
    // An element scaled flat (a tag folded away, a mark waiting to pop) shows nothing; a text
    // in it would still lay out its glyphs at some size.
    {
      const Vec2 lo = toTarget(corners[0]), hi = toTarget(corners[2]);
      if (std::abs(hi.x - lo.x) < 0.5f || std::abs(hi.y - lo.y) < 0.5f) return;
    }
    applyClip(clip);
    ++stats.uiElements;
    if (recordElements && !dynamic_cast<ui::Text*>(&g)) {
      Vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
      for (const Vec2& c : corners) {
        lo = glm::min(lo, toTarget(c));
        hi = glm::max(hi, toTarget(c));
      }
      record(g, DrawnElement::Kind::Image, lo, hi, clip);
    }
    if (auto* text = dynamic_cast<ui::Text*>(&g)) {
      if (!font) return;
      auto layout = rect.computeLayout();
      float unitScale =
          std::sqrt(layout.toScreen.a * layout.toScreen.a + layout.toScreen.b * layout.toScreen.b);
      Vec2 s = screenScale();
      Vec2 lo = toTarget(corners[0]), hi = toTarget(corners[2]);
      auto quads = font->layout(text->runs(), text->alignment(), glm::min(lo, hi),
                                glm::abs(hi - lo), unitScale * s.y, 1.0f, text->overflow());
      if (recordElements && !quads.empty()) {
        Vec2 inkMin = quads.front().min, inkMax = quads.front().max;
        for (const auto& q : quads) {
          inkMin = glm::min(inkMin, glm::min(q.min, q.max));
          inkMax = glm::max(inkMax, glm::max(q.min, q.max));
        }
        record(g, DrawnElement::Kind::Text, inkMin, inkMax, clip, text->plainText());
      }
      for (const auto& q : quads) {
        // Glyph quads are already in target pixels; push them through the same vertex path.
        const Vec2 uvs[4] = {{q.uvMin.x, q.uvMin.y},
                             {q.uvMin.x, q.uvMax.y},
                             {q.uvMax.x, q.uvMax.y},
                             {q.uvMax.x, q.uvMin.y}};
        const Vec2 ps[4] = {
            {q.min.x, q.min.y}, {q.min.x, q.max.y}, {q.max.x, q.max.y}, {q.max.x, q.min.y}};
        for (int k : {0, 1, 2, 0, 2, 3}) {
          uiVertices.insert(uiVertices.end(), {ps[k].x, ps[k].y, uvs[k].x, uvs[k].y, 0.5f, 0.5f,
                                               q.color.r, q.color.g, q.color.b, q.color.a});
        }
      }
      flushUi(font->atlasTexture(), 1, nullptr);
      return;
    }
    if (auto* image = dynamic_cast<ui::Image*>(&g)) {
      unsigned tex = white;
      Vec4 uv{0, 0, 1, 1};
      if (const auto& sp = image->sprite(); sp && sp->texture) {
        tex = textures.get(sp->texture, white);
        if (sp->texture->width > 0 && sp->texture->height > 0 && sp->width > 0 && sp->height > 0) {
          float w = static_cast<float>(sp->texture->width),
                h = static_cast<float>(sp->texture->height);
          uv = {sp->x / w, sp->y / h, (sp->x + sp->width) / w, (sp->y + sp->height) / h};
        }
      }
      uiQuad(corners, uv, g.color());
      flushUi(tex, 0, image);
      return;
    }
    if (auto* raw = dynamic_cast<ui::RawImage*>(&g)) {
      unsigned tex = raw->texture() ? textures.get(raw->texture(), white, true) : white;
      const auto& r = raw->uvRect();
      uiQuad(corners, {r.x, r.y, r.x + r.width, r.y + r.height}, g.color());
      flushUi(tex, 0, nullptr);
      return;
    }
    uiQuad(corners, {0, 0, 1, 1}, g.color());
    flushUi(white, 0, nullptr);
  }

  // Visits every active interface element of the canvases `which` asks for, in draw order,
  // with whether a mask above it clips it.
  void forEachElement(
      engine::Scene& scene, RenderView::Interface which,
      const std::function<void(engine::SceneObject&, ui::RectTransform&, bool)>& visit) {
    if (which == RenderView::Interface::None) return;
    std::function<void(engine::SceneObject&, bool)> walk = [&](engine::SceneObject& obj,
                                                               bool masked) {
      if (!obj.activeInHierarchy()) return;
      if (auto* rect = obj.getComponent<ui::RectTransform>()) {
        visit(obj, *rect, masked);
        if (auto* mask = rect->mask(); mask && mask->isActiveAndEnabled()) masked = true;
      }
      for (engine::Transform* child : obj.transform().children())
        walk(child->object(), masked);
    };
    for (ui::Canvas* canvas : ui::Canvas::inDrawOrder(scene)) {
      if (which == RenderView::Interface::CameraPicture && !canvas->inCameraPicture()) continue;
      walk(canvas->object(), false);
    }
  }

  // The last plain, opaque image in draw order that covers the whole target (a full-screen
  // page, a splash): nothing under it can be seen, so neither the world nor the interface drawn
  // before it needs drawing. Only unrotated, unmasked elements count.
  const engine::SceneObject* opaqueCover(engine::Scene& scene, RenderView::Interface which) {
    const engine::SceneObject* cover = nullptr;
    forEachElement(scene, which,
                   [&](engine::SceneObject& obj, ui::RectTransform& rect, bool masked) {
                     auto* image = dynamic_cast<ui::Image*>(rect.graphic());
                     if (masked || !image || !image->isActiveAndEnabled() || image->sprite() ||
                         image->color().a < 0.999f)
                       return;
                     const auto c = rect.worldCorners();
                     const Vec2 lo = toTarget(c[0]), hi = toTarget(c[2]);
                     const bool upright = c[0].x == c[1].x && c[0].y == c[3].y;
                     if (upright && lo.x <= 0.0f && lo.y <= 0.0f &&
                         hi.x >= static_cast<float>(width) && hi.y >= static_cast<float>(height)) {
                       cover = &obj;
                     }
                   });
    return cover;
  }

  // What a covered frame shows, as a number (see SceneRenderer::stillPicture).
  std::uint64_t signature(engine::Scene& scene, RenderView::Interface which,
                          const engine::SceneObject* cover) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(data);
      for (std::size_t i = 0; i < n; ++i)
        h = (h ^ b[i]) * 1099511628211ull;
    };
    bool still = true;
    const engine::SceneObject* skip = cover;
    forEachElement(scene, which, [&](engine::SceneObject& obj, ui::RectTransform& rect, bool) {
      if (&obj == skip) skip = nullptr;
      auto* g = rect.graphic();
      if (!still || skip || !g || !g->isActiveAndEnabled() || g->color().a <= 0.0f) return;
      if (dynamic_cast<ui::RawImage*>(g)) still = false;  // a video plays on
      const auto c = rect.worldCorners();
      const Vec4 colour = g->color();
      const void* who = &obj;
      mix(&who, sizeof who);
      mix(c.data(), sizeof c);
      mix(&colour, sizeof colour);
      if (auto* text = dynamic_cast<ui::Text*>(g)) {
        mix(text->text().data(), text->text().size());
        const float size = text->fontSize();
        mix(&size, sizeof size);
      } else if (auto* image = dynamic_cast<ui::Image*>(g)) {
        const void* sprite = image->sprite().get();
        mix(&sprite, sizeof sprite);
      }
    });
    return still ? (h == 0 ? 1 : h) : 0;
  }

  void drawInterface(engine::Scene& scene, RenderView::Interface which,
                     const engine::SceneObject* cover) {
    if (which == RenderView::Interface::None) return;
    skipUntil = cover;
    glUseProgram(ui.id);
    glUniform2f(ui.at("uTarget"), static_cast<float>(width), static_cast<float>(height));
    glUniform1i(ui.at("uTex"), 0);
    glBindVertexArray(uiVao);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    for (ui::Canvas* canvas : ui::Canvas::inDrawOrder(scene)) {
      if (which == RenderView::Interface::CameraPicture && !canvas->inCameraPicture()) continue;
      drawElement(canvas->object(), {});
    }
    skipUntil = nullptr;
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
  }
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}
SceneRenderer::~SceneRenderer() = default;

std::unique_ptr<SceneRenderer> SceneRenderer::create(std::string* whyNot) {
  std::unique_ptr<SceneRenderer> r(new SceneRenderer());
  auto& s = *r->impl_;
  std::string error;
  s.mesh.id = linkProgram(MESH_VS, MESH_FS, error);
  if (s.mesh.id) s.particle.id = linkProgram(STREAK_VS, PARTICLE_FS, error);
  if (s.particle.id) s.point.id = linkProgram(POINT_VS, POINT_FS, error);
  if (s.point.id) s.composite.id = linkProgram(COMPOSITE_VS, COMPOSITE_FS, error);
  if (s.composite.id) s.floorLight.id = linkProgram(MESH_VS, FLOOR_LIGHT_FS, error);
  if (s.floorLight.id) s.floorLit.id = linkProgram(MESH_VS, FLOOR_LIT_FS, error);
  if (s.floorLit.id) s.ui.id = linkProgram(UI_VS, UI_FS, error);
  if (!s.ui.id) {
    if (whyNot) *whyNot = "the renderer's shaders do not build: " + error;
    return nullptr;
  }
  {
    // Software rasterisers (Mesa's llvmpipe and softpipe) pay per primitive; the half-size
    // layer's sprites are blended on the CPU there.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = name ? name : "";
    s.splatOnCpu = renderer.find("llvmpipe") != std::string::npos ||
                   renderer.find("softpipe") != std::string::npos;
  }
  s.glowPass = GlowPass::create(&error);
  if (!s.glowPass) {
    if (whyNot) *whyNot = error;
    return nullptr;
  }
  s.font = Font::load(&error);
  if (!s.font) {
    if (whyNot) *whyNot = error;
    return nullptr;
  }
  s.white = makeTexture(whitePixels(), false);
  s.sprite = makeTexture(particleSprite(64), false);
  s.wood = makeTexture(woodFloor(512), true);
  s.plaster = makeTexture(plasterWall(256), true);
  s.sky = makeTexture(nightSky(1024, 512), false);
  s.stars = makeTexture(starField(512), true);

  glGenVertexArrays(1, &s.particleVao);
  glBindVertexArray(s.particleVao);
  glGenBuffers(1, &s.particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.particleVbo);
  glGenBuffers(1, &s.streakIbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.streakIbo);  // kept by the vertex array
  const int streakSizes[3] = {3, 2, 4};
  std::size_t offset = 0;
  for (unsigned i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, streakSizes[i], GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                          reinterpret_cast<void*>(offset * sizeof(float)));
    offset += static_cast<std::size_t>(streakSizes[i]);
  }
  const int sizes[3] = {3, 1, 4};
  glGenVertexArrays(1, &s.pointVao);
  glBindVertexArray(s.pointVao);
  glGenBuffers(1, &s.pointVbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.pointVbo);
  offset = 0;
  for (unsigned i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<void*>(offset * sizeof(float)));
    offset += static_cast<std::size_t>(sizes[i]);
  }
  glGenVertexArrays(1, &s.compositeVao);
  glGenVertexArrays(1, &s.uiVao);
  glBindVertexArray(s.uiVao);
  glGenBuffers(1, &s.uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, s.uiVbo);
  const GLsizei uiStride = 10 * sizeof(float);
  const int uiSizes[4] = {2, 2, 2, 4};
  offset = 0;
  for (unsigned i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, uiSizes[i], GL_FLOAT, GL_FALSE, uiStride,
                          reinterpret_cast<void*>(offset * sizeof(float)));
    offset += static_cast<std::size_t>(uiSizes[i]);
  }
  glBindVertexArray(0);
  return r;
}

std::uint64_t SceneRenderer::stillPicture(engine::Scene& scene, int width, int height,
                                          const RenderView& view) {
  auto& s = *impl_;
  s.width = width;
  s.height = height;
  const engine::SceneObject* cover = s.opaqueCover(scene, view.interface);
  return cover ? s.signature(scene, view.interface, cover) : 0;
}

FrameStats SceneRenderer::render(engine::Scene& scene, int width, int height,
                                 const RenderView& view) {
  auto& s = *impl_;
  s.stats = {};
  s.emissiveDrawn = false;
  s.width = width;
  s.height = height;
  s.textures.beginFrame();
  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const CameraPose pose = view.camera ? *view.camera : cameraPoseOf(scene);
  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  const Mat4 viewMatrix = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f)) *
                          glm::inverse(engine::trs(pose.position, pose.rotation, Vec3(1.0f)));
  const Mat4 projection = glm::perspective(glm::radians(pose.fieldOfView), aspect,
                                           std::max(pose.nearClip, 0.001f), pose.farClip);
  s.viewProj = projection * viewMatrix;
  s.skyViewProj =
      glm::perspective(glm::radians(pose.fieldOfView), aspect, std::max(pose.nearClip, 0.001f),
                       std::max(pose.farClip, 2000.0f)) *
      viewMatrix;
  s.pointScale = projection[1][1] * static_cast<float>(height) * 0.5f;
  s.cameraPos = pose.position;
  s.camRight = pose.rotation * engine::VEC_RIGHT;
  s.camUp = pose.rotation * engine::VEC_UP;
  s.camForward = pose.rotation * engine::VEC_FORWARD;
  const float estimate =
      ar::ARDevice::lightEstimateAvailable() ? ar::ARDevice::roomBrightness() : 1.0f;
  const float brightness = std::clamp(view.roomBrightness.value_or(estimate), 0.0f, 4.0f);
  s.ambient = Vec3(0.50f, 0.45f, 0.40f) * brightness;
  s.collectLights(scene);

  GLint target = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  // A full-screen page hides the world: then only the interface from the page on is drawn.
  const engine::SceneObject* cover = s.opaqueCover(scene, view.interface);
  if (!cover) {
    s.beginMeshPass();
    if (view.drawRoom) {
      if (target != 0) {
        s.drawCachedRoom(static_cast<unsigned>(target), pose, brightness);
      } else {
        s.drawRoom(brightness);
      }
      // The room is the camera's picture: virtual content shows over it wherever it stands,
      // as over a real camera feed (an effigy a hundred metres away is not hidden by a wall).
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    s.drawSceneMeshes(scene);
    s.drawParticles(scene, static_cast<unsigned>(target), view.halfSizeDenseParticles);
    if (view.glow) s.drawGlow(static_cast<unsigned>(target));
  }
  s.recordElements = view.recordElements;
  s.drawInterface(scene, view.interface, cover);
  glBindVertexArray(0);
  glUseProgram(0);
  return s.stats;
}

}  // namespace glimora::render
