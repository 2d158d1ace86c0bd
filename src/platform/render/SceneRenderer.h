// The renderer: draws one frame of a scene into the current framebuffer, in one pass after
// the engine's frame: clear, the camera view background (a night-time room standing in for
// the phone camera), opaque meshes, transparent meshes, particles, then the interface
// canvases on top in screen space.
//
// What it reads:
//   - the camera: the scene's main camera (fx::Camera::mainOf) unless the view gives a pose;
//     a scene with neither is seen from a phone held at 1.2 m looking ahead and down;
//   - meshes: `MeshRenderer::mesh` names a primitive or a shape of fx::MeshLibrary; other
//     names draw nothing (logged once per name);
//   - materials: "_Color" times "_TexTintColor", "_MainTex" with its offset and scale,
//     "_EmissionColor" (added unlit), transparency when the colour's alpha is below 1 or
//     "_Mode" is 2 or more, additive blending when "_Additive" is above 0;
//   - lights: point and spot lights, up to 8 per draw (nearest first), plus an ambient term
//     from the room's brightness;
//   - particles: every live particle of every system as a camera-facing billboard (stretched
//     along its motion when fast): one draw of round points and one of streak quads per
//     system, additive unless the system's object has a Renderer whose material sets
//     "_Additive" to 0; dense sprites go through a half-size layer (see RenderView);
//   - the interface: images (sprite, colour, fill), raw images, text with rich-text sizes and
//     colours, masks as scissor rectangles; inactive objects and disabled graphics are skipped;
//     the view says which canvases (a picture of the camera has only the camera's own).
//
// Needs a current OpenGL 3.3 core context for its whole life (create, draw and destroy on the
// thread that owns it). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

namespace glimora::engine {
class Scene;
}
namespace glimora::fx {
class Camera;
}

namespace glimora::render {

struct CameraPose {
  engine::Vec3 position{0.0f, 1.2f, 0.0f};
  engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClip = 0.05f;
  float farClip = 200.0f;
};

// The pose a scene without a camera is seen from: 1.2 m up, pitched 20 degrees down.
CameraPose defaultCameraPose();
// The pose of a camera component.
CameraPose cameraPoseOf(const fx::Camera& camera);
// The scene's main camera, or the default pose.
CameraPose cameraPoseOf(const engine::Scene& scene);

struct RenderView {
  // The room's light; unset, the simulated AR device's light estimate (1 without one).
  std::optional<float> roomBrightness;
  // Overrides the scene's camera (the desktop host's free look on a scene without one).
  std::optional<CameraPose> camera;
  // The night-time room behind everything; off gives a black background.
  bool drawRoom = true;
  // Where the sprites of a frame would cover its framebuffer object twice over or more, they
  // are drawn at half the width and height and laid over the frame (on a software rasteriser
  // they are blended into that layer on the CPU, which costs a fraction of drawing them one by
  // one); off draws them at full size however many there are (slower on a software
  // rasteriser).
  bool halfSizeDenseParticles = true;
  // Light bleeding around bright sparks and emissive meshes (see Glow.h).
  bool glow = true;
  // Which canvases are drawn: all of them (the screen), only those that belong to the camera's
  // picture (ui::Canvas::inCameraPicture: what a recording of the camera shows, such as its
  // watermark), or none.
  enum class Interface { All, CameraPicture, None };
  Interface interface = Interface::All;
  // Keep a record of every interface element drawn (FrameStats::elements), for layout checks
  // and tools that need to know what a player sees where.
  bool recordElements = false;
};

// One interface element as a frame drew it: its box in target pixels (origin bottom left),
// after the clipping of the scroll views and masks around it; for a text, the box its glyphs
// cover. Elements come in draw order (later ones over earlier ones).
struct DrawnElement {
  enum class Kind { Text, Image };
  engine::Handle<engine::SceneObject> object;
  std::string path;
  Kind kind = Kind::Image;
  std::string text;            // what a text says (without tags)
  bool control = false;        // the element is a button or another selectable
  bool raycastTarget = false;  // taps on it stop there
  float alpha = 1.0f;
  engine::Vec2 min{0.0f}, max{0.0f};
};

struct FrameStats {
  int drawCalls = 0;
  int meshes = 0;
  int particles = 0;
  int particleSystems = 0;
  int uiElements = 0;
  bool halfSizeParticles = false;      // the sprites went through the half-size layer
  bool spritesOnCpu = false;           // ... blended into it on the CPU
  std::vector<DrawnElement> elements;  // with RenderView::recordElements
};

// A framebuffer of colour (RGBA8) and depth (24 bits) the renderer can draw into. Needs the
// GL context it was made in, current.
class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;
  // Makes (or remakes) it width x height; false when the driver refuses the size.
  bool resize(int width, int height);
  unsigned id() const { return fbo_; }

 private:
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

class SceneRenderer {
 public:
  // Null with the reason when the shaders do not build or the font cannot be read.
  static std::unique_ptr<SceneRenderer> create(std::string* whyNot = nullptr);
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Draws into the bound framebuffer, whose size is width x height pixels. Interface
  // coordinates (screen pixels of engine::Screen) are scaled to the target. Into a framebuffer
  // object (a RenderTarget) the room is drawn once per camera pose and blitted after that; it
  // needs a 24-bit depth buffer like a RenderTarget's.
  FrameStats render(engine::Scene& scene, int width, int height, const RenderView& view = {});

  // For a frame whose interface hides the whole world (a full-screen page): a number that
  // changes whenever what the frame would show changes (elements, their places, colours, texts
  // and pictures); 0 when the world shows, or a video plays, so the frame must be drawn. A
  // window shows the last picture again, without drawing, while the number stays the same.
  std::uint64_t stillPicture(engine::Scene& scene, int width, int height,
                             const RenderView& view = {});

 private:
  SceneRenderer();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimora::render
