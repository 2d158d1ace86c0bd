// A stand-alone sparkler for scenes without the firework manager: the fire button ("Fire1")
// lights it, and it burns down slowly (about 23.5 s) once. It reports no end and does not
// reset: `MatchLit` stays 1 after the burn, so it cannot be lit again.
//
// The fire button is read in onUpdate; the burn is a timed routine started by the name "Fuse".
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Sparkler : public engine::Component {
 public:
  static constexpr float BURN_RATE = 0.017f;  // offset per second

  // Parts, wired by the object template (as on Phooljhadi).
  engine::Handle<engine::SceneObject> sparklerFX;
  engine::Handle<engine::SceneObject> sparklerAnim;
  engine::Handle<engine::SceneObject> mainFX;
  engine::Handle<engine::SceneObject> sparklerMesh;
  engine::Handle<fx::ParticleSystem> smokeParticles;
  engine::Handle<engine::SceneObject> burnGlowTop;
  engine::Handle<engine::SceneObject> burnGlowBottom;
  // State.
  float offset = 0.0f;
  std::int32_t MatchLit = 0;
  float burnGlowScale = 0.5f;

  engine::Routine Fuse();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
