/*
 * Produces camera pictures and timestamps and passes them to a recording. On each render stage the
 * source's hook picks a camera, has the installed provider fill an image, and moves the pixels
 * into the writer with the clock's time. Provider and time source are process-wide and
 * replaceable; without them pictures are black and time comes from the steady clock. Capture
 * failures come back as texts, and an empty text means success.
 */
#include "platform/media/CameraFrameSource.h"

#include <chrono>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/media/Mp4Writer.h"

namespace glimora::media {
namespace {

double wallSeconds() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed; its origin is arbitrary, so only
  // differences mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct State {
  // Guards the time source alone; the provider and the warning flag are used without the lock.
  std::mutex mutex;  // the source may be read from the microphone's thread
  RealtimeClock::Source source;
  FrameCapture::Provider provider;
  bool warnedNoProvider = false;
};
State& state() {
  static State s;
  return s;
}

engine::StaticsReset reset_{"FrameCapture", [] { FrameCapture::reset(); }};

}  // namespace

RealtimeClock::RealtimeClock() : origin_(now()) {}

double RealtimeClock::timestamp() const {
  // The source can be replaced after the clock was made: an origin of 5000 and a new source at 2
  // would give -4998, which is reported as 0.
  return std::max(0.0, now() - origin_);
}

void RealtimeClock::setSource(Source source) {
  std::lock_guard lock(state().mutex);
  state().source = std::move(source);
}

double RealtimeClock::now() {
  std::lock_guard lock(state().mutex);
  // The source runs while the mutex is held, so it must not call back into now(), simulated() or
  // setSource(), which lock the same mutex.
  return state().source ? state().source() : wallSeconds();
}

bool RealtimeClock::simulated() {
  std::lock_guard lock(state().mutex);
  return static_cast<bool>(state().source);
}

void RealtimeClock::resetSource() {
  setSource({});
}

void FrameCapture::setProvider(Provider provider) {
  state().provider = std::move(provider);
}

bool FrameCapture::hasProvider() {
  return static_cast<bool>(state().provider);
}

std::string FrameCapture::capture(const fx::Camera& camera, int width, int height, RgbImage& out) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    return "camera picture: size " + std::to_string(width) + " x " + std::to_string(height) +
           " is out of range";
  if (state().provider) {
    std::string err = state().provider(camera, width, height, out);
    if (!err.empty()) return err;
    // Callers index the pixels by the requested size, so a smaller buffer would be read past its
    // end.
    if (out.width != width || out.height != height ||
        out.rgb.size() != static_cast<std::size_t>(width) * height * 3)
      return "camera picture: the host gave a picture of the wrong size";
    return {};
  }
  if (!state().warnedNoProvider) {
    // The flag stays set until reset(), so recording without a provider does not log a line per
    // frame.
    state().warnedNoProvider = true;
    engine::Log::line("camera picture: no renderer attached; pictures are black");
  }
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  return {};
}

std::shared_ptr<engine::Texture> FrameCapture::stillPicture(const fx::Camera& camera, int width,
                                                            int height, std::string* whyNot) {
  RgbImage image;
  if (std::string err = capture(camera, width, height, image); !err.empty()) {
    if (whyNot) *whyNot = err;
    return nullptr;
  }
  auto tex = std::make_shared<engine::Texture>();
  tex->name = "still picture";
  tex->width = width;
  tex->height = height;
  tex->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Flips the rows, as the captured image starts at the top and the texture at the bottom: at
  // height 480, texture row 0 comes from image row 479.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* src =
        image.rgb.data() + static_cast<std::size_t>(height - 1 - y) * width * 3;
    std::uint8_t* dst = tex->rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      dst[x * 4 + 0] = src[x * 3 + 0];
      dst[x * 4 + 1] = src[x * 3 + 1];
      dst[x * 4 + 2] = src[x * 3 + 2];
      dst[x * 4 + 3] = 255;
    }
  }
  return tex;
}

void FrameCapture::reset() {
  state().provider = {};
  state().warnedNoProvider = false;
  RealtimeClock::resetSource();
}

CameraFrameSource::CameraFrameSource(engine::Scene& scene, std::shared_ptr<Mp4Writer> writer,
                                     std::shared_ptr<const RealtimeClock> clock,
                                     std::vector<engine::Handle<fx::Camera>> cameras)
    : scene_(&scene),
      writer_(std::move(writer)),
      clock_(std::move(clock)),
      cameras_(std::move(cameras)) {
  // The hook holds this object's address, so the object must stay where it is until the hook is
  // removed.
  hook_ = scene.addFrameHook(engine::FrameStage::Render, [this](double) { commit(); });
}

CameraFrameSource::~CameraFrameSource() {
  Dispose();
}

void CameraFrameSource::Dispose() {
  // A hook_ of 0 marks the source as disposed, which makes a second call, such as the
  // destructor's, do nothing.
  if (!hook_) return;
  // The host's scene outlives scene loads; a source made on a scene no longer current has
  // lost its hook with it.
  if (engine::Scene::current() == scene_) scene_->removeFrameHook(hook_);
  hook_ = 0;
  writer_.reset();
}

void CameraFrameSource::commit() {
  if (!writer_) return;
  const fx::Camera* camera = nullptr;
  // Handles of cameras that are gone give null, so the next one in the list takes over. With none
  // left the frame is skipped, and the next commit carries a later timestamp.
  for (auto& h : cameras_) {
    if ((camera = h.get())) break;
  }
  if (!camera) return;
  const auto& s = writer_->settings();
  // The previous frame's pixels were moved into the writer, so the image needs a buffer again
  // before each capture.
  image_.rgb = writer_->frameBuffer();
  std::string err = FrameCapture::capture(*camera, s.width, s.height, image_);
  if (err.empty()) err = writer_->commitFrame(std::move(image_.rgb), clock_->timestamp());
  if (err.empty()) {
    ++committed_;
  } else if (err != lastError_) {
    lastError_ = err;
    engine::Log::line("camera frame source: " + err);
  }
}

}  // namespace glimora::media
