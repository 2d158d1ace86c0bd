// The ears of the scene: positional sounds are heard from the first enabled listener on an
// active object (usually on the camera), panned by its orientation. Without one they are heard
// from the world origin facing +z. The master volume is class-wide (reset between runs).
// Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/fx/AudioMixer.h"

namespace glimora::fx {

class FxWorld;

class AudioListener : public engine::Component {
 public:
  // Master volume, 0..1 (std::invalid_argument for a value that is not a finite number).
  static float volume();
  static void setVolume(float volume);

  // The listener the current frame hears through, as the mixer wants it (origin when none).
  static ListenerState current(FxWorld& world, double deltaTime);

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  std::weak_ptr<FxWorld> world_;
  engine::Vec3 lastPosition_{0.0f};
  bool hasLast_ = false;
};

}  // namespace glimora::fx
