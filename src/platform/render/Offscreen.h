// Pictures without a window: the renderer drawing into a framebuffer of any size through an
// EGL surfaceless context (software rendering), read back as RGB.
//
// This is what the headless host takes screenshots with and what the screen recorder encodes.
// Main thread only (the context is current on the thread that first renders).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Sprite.h"
#include "platform/render/SceneRenderer.h"

namespace glimora::fx {
class Camera;
}
namespace glimora::media {
struct RgbImage;
}

namespace glimora::render {

// Rows top to bottom, three bytes a pixel (what video encoders and image files expect).
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // As an engine texture (RGBA, rows bottom to top), for writing PNG files.
  engine::Texture toTexture() const;
};

class OffscreenRenderer {
 public:
  // Null with the reason when no offscreen OpenGL context can be made.
  static std::unique_ptr<OffscreenRenderer> create(std::string* whyNot = nullptr);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // Draws the scene's main camera at width x height (1..8192 each) and reads it back.
  // Empty with the reason for a size out of range or a framebuffer the driver refuses.
  std::optional<RgbImage> render(engine::Scene& scene, int width, int height,
                                 const RenderView& view = {}, std::string* whyNot = nullptr);
  // SceneRenderer::stillPicture of what `render` would draw.
  std::uint64_t stillPicture(engine::Scene& scene, int width, int height,
                             const RenderView& view = {});
  const FrameStats& lastStats() const { return stats_; }
  FrameStats& lastStats() { return stats_; }
  std::string rendererName() const;

 private:
  OffscreenRenderer() = default;
  struct Context;
  std::unique_ptr<Context> context_;
  std::unique_ptr<SceneRenderer> renderer_;
  std::unique_ptr<RenderTarget> target_;
  FrameStats stats_;
  std::vector<std::uint8_t> rows_;  // the read-back pixels, reused frame to frame
};

// The process-wide offscreen renderer, made on first use: renders the main camera of
// `scene` at width x height and returns RGB rows top to bottom. Empty with the reason (in
// `whyNot`) when no offscreen context can be made on this machine.
std::optional<RgbImage> renderSceneRgb(engine::Scene& scene, int width, int height,
                                       const RenderView& view = {}, std::string* whyNot = nullptr);

// What `camera` sees, at width x height, into `out` (the screen recorder's picture of a camera;
// the hosts give it to media::FrameCapture). Empty, or why there is no picture.
std::string renderCameraRgb(const fx::Camera& camera, int width, int height, media::RgbImage& out);

// The interface elements a frame of `scene` draws at width x height (FrameStats::elements), or
// empty with the reason.
std::optional<std::vector<DrawnElement>> drawnElements(engine::Scene& scene, int width, int height,
                                                       std::string* whyNot = nullptr);

// The same at the device's screen size, written as a PNG file. Returns the reason it failed,
// or empty.
std::string writeScreenshot(engine::Scene& scene, const std::filesystem::path& file,
                            const RenderView& view = {});

}  // namespace glimora::render
