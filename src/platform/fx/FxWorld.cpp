#include "platform/fx/FxWorld.h"

#include <map>

#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Animator.h"
#include "platform/fx/AudioListener.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/Rigidbody.h"

namespace glimora::fx {
namespace {

// Weak: the scene's hook owns its world, so a destroyed scene's world is gone even if a new
// scene later has the same address.
std::map<const engine::Scene*, std::weak_ptr<FxWorld>>& worlds() {
  static std::map<const engine::Scene*, std::weak_ptr<FxWorld>> w;
  return w;
}

std::uint64_t nextSerial = 1;

}  // namespace

std::shared_ptr<FxWorld> FxWorld::find(const engine::Scene& scene) {
  auto it = worlds().find(&scene);
  return it == worlds().end() ? nullptr : it->second.lock();
}

std::shared_ptr<FxWorld> FxWorld::of(engine::Scene& scene) {
  if (auto existing = find(scene)) return existing;
  std::erase_if(worlds(), [](auto& entry) { return entry.second.expired(); });
  auto world = std::make_shared<FxWorld>(nextSerial++);
  worlds()[&scene] = world;
  // The hook holds the only strong reference: the world lives exactly as long as the hook.
  scene.addFrameHook(engine::FrameStage::Systems, [world](double dt) { world->step(dt); });
  AudioSystem::beginSession(world->serial());
  return world;
}

std::uint32_t FxWorld::nextSystemSeed() {
  return mix32(0x5eed0000u + ++systemsMade_);
}

void FxWorld::step(double deltaTime) {
  const auto dt = static_cast<float>(deltaTime);

  bodies.forEach([dt](Rigidbody& body) {
    if (body.isActiveAndEnabled()) body.step(dt);
  });

  animations.forEach([dt](Animation& a) {
    if (a.isActiveAndEnabled()) a.advance(dt);
  });
  animators.forEach([dt](Animator& a) {
    if (a.isActiveAndEnabled()) a.advance(dt);
  });

  // Which systems are some other system's sub-emitters this frame.
  particleSystems.forEach([](ParticleSystem& ps) { ps.usedAsSubEmitter_ = false; });
  particleSystems.forEach([](ParticleSystem& ps) {
    if (!ps.isActiveAndEnabled() || !ps.subEmitters.enabled) return;
    for (const SubEmitter& se : ps.subEmitters.emitters) {
      if (ParticleSystem* sub = se.system.get(); sub && sub != &ps) sub->usedAsSubEmitter_ = true;
    }
  });
  particleSystems.forEach([dt](ParticleSystem& ps) {
    if (ps.isActiveAndEnabled() && ps.needsUpdate()) ps.advance(dt);
  });
  particleSystems.forEach([](ParticleSystem& ps) {
    if (ps.isActiveAndEnabled()) ps.spawnPending();
  });
  particleSystems.forEach([](ParticleSystem& ps) {
    if (!ps.isActiveAndEnabled()) return;
    ps.checkTriggers();
    ps.raiseTriggerEvent();
  });

  // The audio clock follows this scene (a world made after a statics reset takes it back).
  if (AudioSystem::session() == 0) AudioSystem::beginSession(serial_);
  if (AudioSystem::session() == serial_) {
    AudioSystem::advanceTo(engine::Time::time(), AudioListener::current(*this, deltaTime));
  }
}

}  // namespace glimora::fx
