// Pictures of a camera in the caller's own OpenGL context (the desktop window's), for the
// screen recorder: the camera's picture is drawn into a framebuffer of the asked size and read
// back through pixel-buffer objects, so a recording costs the frame no wait for the GPU.
//
// Reading back is pipelined: a call draws this frame's picture and starts copying it, and
// hands out the one the previous frame started (a recording lags the screen by one frame).
// A call that has nothing of its size from the frame before (the first picture of a recording,
// a still picture of another size) waits for its own picture instead.
//
// The context that was current when it was made must be current for every call and when it
// is destroyed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimora::fx {
class Camera;
}
namespace glimora::media {
struct RgbImage;
}

namespace glimora::render {

class RenderTarget;
class SceneRenderer;

class CameraReadback {
 public:
  // Null with the reason when the renderer cannot be made in the current context.
  static std::unique_ptr<CameraReadback> create(std::string* whyNot = nullptr);
  ~CameraReadback();
  CameraReadback(const CameraReadback&) = delete;
  CameraReadback& operator=(const CameraReadback&) = delete;

  // What `camera` shows (the scene and the canvases in the camera's picture), width x height,
  // rows top to bottom, into `out`. Empty, or why there is no picture. Leaves the
  // framebuffer bindings as it found them.
  std::string capture(const fx::Camera& camera, int width, int height, media::RgbImage& out);

  // Pictures handed out without waiting for the GPU (for tests and diagnostics).
  std::int64_t pipelined() const { return pipelined_; }

 private:
  CameraReadback() = default;
  void toRgb(const std::uint8_t* rgba, int width, int height, media::RgbImage& out);

  std::unique_ptr<SceneRenderer> renderer_;
  std::unique_ptr<RenderTarget> target_;
  unsigned pbo_[2] = {0, 0};
  int next_ = 0;  // the buffer the next copy goes into
  // The copy waiting in the other buffer: its size and the frame that started it.
  bool pending_ = false;
  int pendingWidth_ = 0, pendingHeight_ = 0;
  long long pendingFrame_ = -1;
  std::vector<std::uint8_t> rows_;
  std::int64_t pipelined_ = 0;
};

}  // namespace glimora::render
