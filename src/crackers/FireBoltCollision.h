// Notices when the fire bolt hits something: on the bolt's particle system, it listens for
// particles entering the system's trigger volumes and then raises the class-wide `wandHit`,
// which the stand-alone wand reads and clears. Listening lasts while the component is enabled.
// `wandHit` is reset between runs (Statics). Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/fx/Particle.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class FireBoltCollision : public engine::Component {
 public:
  engine::Handle<fx::ParticleSystem> ps;  // on the same object, taken when enabled
  std::vector<fx::Particle> enter;        // the particles that entered in the last frame
  static inline bool wandHit = false;

 protected:
  void onEnabled() override;
  void onDisabled() override;

 private:
  void onParticleTrigger(fx::ParticleSystem& system);
  engine::Connection triggerConnection_;
};

}  // namespace glimora
