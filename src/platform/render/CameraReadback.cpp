/*
 * Draws a camera's picture into an offscreen framebuffer and returns it as RGB rows, using two
 * pixel buffers in turn. Each capture that gets as far as drawing starts a copy into one buffer;
 * if the other holds a copy of the same size from the frame just before, that one is handed out,
 * otherwise the new picture is read directly. The `pending` fields describe the last copy started
 * and decide between the two paths.
 */
#include "platform/render/CameraReadback.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/render/Gl.h"
#include "platform/render/SceneRenderer.h"

namespace glimora::render {

std::unique_ptr<CameraReadback> CameraReadback::create(std::string* whyNot) {
  std::unique_ptr<CameraReadback> r(new CameraReadback());
  // A renderer of its own: its caches (the room's picture) stay at the recording's size while
  // the window's renderer draws at the window's.
  r->renderer_ = SceneRenderer::create(whyNot);
  if (!r->renderer_) return nullptr;
  r->target_ = std::make_unique<RenderTarget>();
  glGenBuffers(2, r->pbo_);
  return r;
}

CameraReadback::~CameraReadback() {
  // The buffer names are still 0 when `create` gave up before making them, and then there is
  // nothing to delete.
  if (pbo_[0]) glDeleteBuffers(2, pbo_);
}

// Drops alpha and flips the picture, because OpenGL returns the bottom row first: with height 4,
// output row 0 comes from source row 3.
void CameraReadback::toRgb(const std::uint8_t* rgba, int width, int height, media::RgbImage& out) {
  out.width = width;
  out.height = height;
  const std::size_t w = static_cast<std::size_t>(width);
  out.rgb.resize(w * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src = rgba + static_cast<std::size_t>(height - 1 - y) * w * 4;
    std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
}

std::string CameraReadback::capture(const fx::Camera& camera, int width, int height,
                                    media::RgbImage& out) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192)
    return "camera picture: size " + std::to_string(width) + " x " + std::to_string(height) +
           " is out of range";
  GLint drawFb = 0, readFb = 0, packBuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The previous bindings and viewport are put back on the failure path after `resize` as well as
  // at the end.
  auto restore = [&] {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<unsigned>(packBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(drawFb));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(readFb));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  };
  if (!target_->resize(width, height)) {
    restore();
    return "camera picture: the driver refuses a framebuffer of " + std::to_string(width) + " x " +
           std::to_string(height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, target_->id());
  RenderView view;
  view.camera = cameraPoseOf(camera);
  view.interface = RenderView::Interface::CameraPicture;
  renderer_->render(camera.object().scene(), width, height, view);

  const long long frame = engine::Time::frameCount();
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  // A copy started in frame 10 is usable only in frame 11 at the same size. A second capture
  // within frame 10, or one after a skipped frame, reads directly, so a stale picture is never
  // handed out.
  const bool fromLastFrame =
      pending_ && pendingWidth_ == width && pendingHeight_ == height && pendingFrame_ == frame - 1;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->id());
  if (!fromLastFrame) {
    rows_.resize(bytes);
    // With no pack buffer bound, `glReadPixels` takes its last argument as a memory address and
    // returns only once the pixels are there.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
    toRgb(rows_.data(), width, height, out);
  }
  // This frame's copy starts now; the next frame hands it out.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_[next_]);
  // Gives the buffer fresh storage of this picture's size, so it follows size changes and need not
  // wait for earlier use of the old storage.
  glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
  // With a pack buffer bound, the null is an offset of 0 into it, and the call can return before
  // the copy is done.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  std::string error;
  if (fromLastFrame) {
    // The buffer filled by the previous capture: if frame 10 wrote buffer 0, frame 11 writes
    // buffer 1 and maps buffer 0 here.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pbo_[1 - next_]);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(bytes), GL_MAP_READ_BIT);
    if (mapped) {
      toRgb(static_cast<const std::uint8_t*>(mapped), width, height, out);
      glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
      ++pipelined_;
    } else {
      error = "camera picture: the driver cannot map the read-back buffer";
    }
  }
  pending_ = true;
  pendingWidth_ = width;
  pendingHeight_ = height;
  pendingFrame_ = frame;
  next_ = 1 - next_;
  if (error.empty() && glGetError() != GL_NO_ERROR)
    error = "camera picture: OpenGL reported an error while drawing it";
  restore();
  return error;
}

}  // namespace glimora::render
