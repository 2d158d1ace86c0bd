/*
 * Connects to the particle system's trigger event while enabled and turns entering particles into
 * a shared flag.
 */
#include "crackers/FireBoltCollision.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {
engine::StaticsReset resetFireBoltCollision{"FireBoltCollision",
                                            [] { FireBoltCollision::wandHit = false; }};
}

void FireBoltCollision::onEnabled() {
  auto* system = getComponent<fx::ParticleSystem>();
  ps = system ? system->handleAs<fx::ParticleSystem>() : engine::Handle<fx::ParticleSystem>{};
  if (!system) return;
  // The callback holds a handle rather than this, so a call after the component is gone finds null
  // and does nothing.
  auto self = handleAs<FireBoltCollision>();
  triggerConnection_ = system->particleTrigger.connect([self](fx::ParticleSystem& s) {
    if (auto* c = self.get()) c->onParticleTrigger(s);
  });
}

void FireBoltCollision::onDisabled() {
  triggerConnection_.disconnect();
}

void FireBoltCollision::onParticleTrigger(fx::ParticleSystem& system) {
  system.getTriggerParticles(fx::TriggerEventType::Enter, enter);
  // Raised but not lowered here; a frame without entries leaves an earlier hit standing for its
  // reader.
  if (!enter.empty()) wandHit = true;
}

}  // namespace glimora
