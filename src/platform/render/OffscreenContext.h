// An OpenGL 3.3 core context without a window: EGL on Mesa's surfaceless platform (software
// rendering, no display needed). Pictures are drawn into framebuffer objects.
//
// One context per thread at a time; `makeCurrent` binds it to the calling thread.
#pragma once

#include <memory>
#include <string>

namespace glimora::render {

class OffscreenContext {
 public:
  // A new context, or null with the reason in `whyNot` (no EGL, no surfaceless platform, no
  // OpenGL 3.3 core).
  static std::unique_ptr<OffscreenContext> create(std::string* whyNot = nullptr);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  bool makeCurrent();
  // The GL_RENDERER string (e.g. "llvmpipe (LLVM 15.0.6, 256 bits)").
  std::string rendererName() const;

 private:
  OffscreenContext() = default;
  void* display_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace glimora::render
