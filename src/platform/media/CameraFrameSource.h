// Recording what the main camera sees: the real-time clock of a recording, the host's
// picture of a camera, the still picture, and the camera frame source that feeds every
// rendered frame to an MP4 writer.
//
// The picture of a camera comes from the host: a function that renders the camera offscreen
// at a given size and reads it back as RGB (the desktop renderer with pixel-buffer objects,
// the headless host from its offscreen target). Until a host gives one, pictures are black
// and a line says so once.
//
// Main thread only, except RealtimeClock::timestamp, which any thread may read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Sprite.h"
#include "platform/fx/Camera.h"

namespace glimora::engine {
class Scene;
}

namespace glimora::media {

class Mp4Writer;

// Seconds since the clock was made, read from the host's real time: the wall clock on
// desktop, the simulated time in the headless host (so a run that goes faster than real time
// still records in step with its frames and sound).
class RealtimeClock {
 public:
  using Source = std::function<double()>;
  RealtimeClock();
  double timestamp() const;

  // The process-wide time source (seconds, any origin, never decreasing).
  static void setSource(Source source);
  static double now();
  // Whether the source is the host's simulated time rather than the wall clock.
  static bool simulated();
  // Back to the wall clock (engine::Statics runs it).
  static void resetSource();

 private:
  double origin_;
};

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3, rows top to bottom
};

class FrameCapture {
 public:
  // Renders `camera` offscreen at width x height into `out` (resized by the provider). Returns
  // empty, or why there is no picture.
  using Provider =
      std::function<std::string(const fx::Camera& camera, int width, int height, RgbImage& out)>;
  static void setProvider(Provider provider);
  static bool hasProvider();
  // The picture of `camera`; black (with a note in the log, once) when no host gave a
  // provider. Empty or the reason it failed.
  static std::string capture(const fx::Camera& camera, int width, int height, RgbImage& out);
  // The still picture: the camera rendered once at the given size as a texture (rows bottom to
  // top, opaque). Null, with the reason, when it cannot be taken.
  static std::shared_ptr<engine::Texture> stillPicture(const fx::Camera& camera, int width,
                                                       int height, std::string* whyNot = nullptr);
  static void reset();
};

// Commits every frame rendered while it lives: after each frame of the scene (its render
// stage) it takes the picture of each of its cameras still present (the first present one
// is the recording's picture) at the writer's size and commits it with the clock's timestamp.
// Disposing it (or destroying it) stops the commits at once.
class CameraFrameSource {
 public:
  CameraFrameSource(engine::Scene& scene, std::shared_ptr<Mp4Writer> writer,
                    std::shared_ptr<const RealtimeClock> clock,
                    std::vector<engine::Handle<fx::Camera>> cameras);
  ~CameraFrameSource();
  CameraFrameSource(const CameraFrameSource&) = delete;
  CameraFrameSource& operator=(const CameraFrameSource&) = delete;

  void Dispose();
  bool disposed() const { return hook_ == 0; }
  std::int64_t framesCommitted() const { return committed_; }
  // The last refusal or capture failure, for diagnostics.
  const std::string& lastError() const { return lastError_; }

 private:
  void commit();

  engine::Scene* scene_;
  std::shared_ptr<Mp4Writer> writer_;
  std::shared_ptr<const RealtimeClock> clock_;
  std::vector<engine::Handle<fx::Camera>> cameras_;
  int hook_ = 0;
  std::int64_t committed_ = 0;
  std::string lastError_;
  RgbImage image_;
};

}  // namespace glimora::media
