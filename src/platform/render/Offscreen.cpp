/*
 * Draws a scene into an offscreen framebuffer and returns the pixels as RGB rows from top to
 * bottom. OffscreenRenderer holds the GL context, the scene renderer and a render target that is
 * kept between calls. The free functions at the end go through renderSceneRgb and its one
 * process-wide renderer, so they share that renderer's target, read-back buffer and last frame
 * statistics. A failure comes back as a reason text instead of a picture.
 */
#include "platform/render/Offscreen.h"

#include <algorithm>

#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Gl.h"
#include "platform/render/OffscreenContext.h"

namespace glimora::render {

constexpr int MAX_SIDE = 8192;

struct OffscreenRenderer::Context {
  std::unique_ptr<OffscreenContext> egl;
};

engine::Texture RgbImage::toTexture() const {
  engine::Texture t{"screenshot", width, height, {}};
  t.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Flips the rows: in a picture 3 rows high, texture row 0 is read from picture row 2.
    const std::uint8_t* src = rgb.data() + static_cast<std::size_t>(height - 1 - y) * width * 3;
    std::uint8_t* dst = t.rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      dst[x * 4] = src[x * 3];
      dst[x * 4 + 1] = src[x * 3 + 1];
      dst[x * 4 + 2] = src[x * 3 + 2];
      dst[x * 4 + 3] = 255;
    }
  }
  return t;
}

std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(std::string* whyNot) {
  std::string reason;
  auto egl = OffscreenContext::create(&reason);
  if (!egl) {
    if (whyNot) *whyNot = "no offscreen OpenGL context: " + reason;
    return nullptr;
  }
  std::unique_ptr<OffscreenRenderer> r(new OffscreenRenderer());
  r->context_ = std::make_unique<Context>();
  r->context_->egl = std::move(egl);
  // Builds shaders, textures and buffers through GL calls, so the context has to come first.
  r->renderer_ = SceneRenderer::create(&reason);
  if (!r->renderer_) {
    if (whyNot) *whyNot = reason;
    return nullptr;
  }
  return r;
}

// The renderer and the target delete GL objects, so they go while the context is current; context_
// itself is destroyed after this body.
OffscreenRenderer::~OffscreenRenderer() {
  if (context_ && context_->egl) {
    context_->egl->makeCurrent();
    renderer_.reset();
    target_.reset();
  }
}

// Makes no GL calls, so the context need not be current. The result is 0 when no opaque image
// covers the screen or a raw image shows.
std::uint64_t OffscreenRenderer::stillPicture(engine::Scene& scene, int width, int height,
                                              const RenderView& view) {
  return renderer_->stillPicture(scene, width, height, view);
}

std::string OffscreenRenderer::rendererName() const {
  return context_->egl->rendererName();
}

std::optional<RgbImage> OffscreenRenderer::render(engine::Scene& scene, int width, int height,
                                                  const RenderView& view, std::string* whyNot) {
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE) {
    if (whyNot) {
      *whyNot = "a picture must be 1 to " + std::to_string(MAX_SIDE) + " pixels a side, not " +
                std::to_string(width) + " x " + std::to_string(height);
    }
    return std::nullopt;
  }
  if (!context_->egl->makeCurrent()) {
    if (whyNot) *whyNot = "the offscreen OpenGL context cannot be made current";
    return std::nullopt;
  }
  if (!target_) target_ = std::make_unique<RenderTarget>();
  // Storage is allocated again only when the size differs from the previous call.
  if (!target_->resize(width, height)) {
    if (whyNot)
      *whyNot = "the driver refuses a framebuffer of " + std::to_string(width) + " x " +
                std::to_string(height);
    return std::nullopt;
  }
  // Must precede the draw: the scene renderer takes whatever framebuffer is bound as its target,
  // and uses its cached room and half-size particle layer only when that is not framebuffer 0.
  glBindFramebuffer(GL_FRAMEBUFFER, target_->id());
  stats_ = renderer_->render(scene, width, height, view);
  RgbImage image{width, height, {}};
  image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // Read as RGBA, the framebuffer's own layout, which the driver copies row by row; dropping
  // alpha and flipping the rows here is cheaper than its per-pixel conversion to RGB.
  rows_.resize(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows_.data());
  const std::size_t w = static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    // OpenGL returns the bottom row first, so output row 0 comes from the last row read.
    const std::uint8_t* src = rows_.data() + static_cast<std::size_t>(height - 1 - y) * w * 4;
    std::uint8_t* dst = image.rgb.data() + static_cast<std::size_t>(y) * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      dst[x * 3] = src[x * 4];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  // Checked after the read-back, so an error in either drawing or reading drops the picture;
  // stats_ has already been replaced by then.
  if (glGetError() != GL_NO_ERROR) {
    if (whyNot) *whyNot = "OpenGL reported an error while drawing the picture";
    return std::nullopt;
  }
  return image;
}

namespace {

struct Shared {
  std::unique_ptr<OffscreenRenderer> renderer;
  std::string failure;
  // Set before the first attempt, so a failed creation is not repeated and later calls report the
  // stored reason.
  bool tried = false;
};

Shared& shared() {
  static Shared s;
  return s;
}

}  // namespace

std::optional<RgbImage> renderSceneRgb(engine::Scene& scene, int width, int height,
                                       const RenderView& view, std::string* whyNot) {
  auto& s = shared();
  if (!s.tried) {
    s.tried = true;
    s.renderer = OffscreenRenderer::create(&s.failure);
  }
  if (!s.renderer) {
    if (whyNot) *whyNot = s.failure;
    return std::nullopt;
  }
  return s.renderer->render(scene, width, height, view, whyNot);
}

// On failure `out` is left as it was.
std::string renderCameraRgb(const fx::Camera& camera, int width, int height, media::RgbImage& out) {
  RenderView view;
  view.camera = cameraPoseOf(camera);
  view.interface = RenderView::Interface::CameraPicture;
  std::string why;
  auto image = renderSceneRgb(camera.object().scene(), width, height, view, &why);
  if (!image) return "camera picture: " + why;
  out.width = image->width;
  out.height = image->height;
  out.rgb = std::move(image->rgb);
  return {};
}

std::optional<std::vector<DrawnElement>> drawnElements(engine::Scene& scene, int width, int height,
                                                       std::string* whyNot) {
  RenderView view;
  view.recordElements = true;
  if (!renderSceneRgb(scene, width, height, view, whyNot)) return std::nullopt;
  // The picture is only a by-product here. Moving the elements out empties them from the shared
  // statistics, which the next render replaces anyway.
  return std::move(shared().renderer->lastStats().elements);
}

std::string writeScreenshot(engine::Scene& scene, const std::filesystem::path& file,
                            const RenderView& view) {
  std::string why;
  auto image = renderSceneRgb(scene, engine::Screen::width(), engine::Screen::height(), view, &why);
  if (!image) return why;
  return media::writePngFile(image->toTexture(), file);
}

}  // namespace glimora::render
