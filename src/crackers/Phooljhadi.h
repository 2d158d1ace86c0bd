// The hand-held sparkler: lit, it sparkles and smokes while its stick burns down (the detail
// texture's offset shows how far) and its tip glow grows; after about 5.1 s the sparkle goes
// out, the end is reported to the firework manager and the sparkler resets itself, ready to be
// lit again. Lighting a burning sparkler is ignored.
//
// The object template wires the parts below. The burn is a timed routine owned by this
// component, so it dies with it; nothing runs per frame outside it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Phooljhadi : public engine::Component, public ICrackers {
 public:
  static constexpr float BURN_RATE = 0.085f;  // offset per second: about 4.7 s of burning

  // Parts, wired by the object template.
  engine::Handle<engine::SceneObject> sparklerFX;    // the burning sparkle; hidden when idle
  engine::Handle<engine::SceneObject> sparklerAnim;  // with the stick's burn-down Animation
  engine::Handle<engine::SceneObject> mainFX;        // hidden once burnt down
  engine::Handle<engine::SceneObject> sparklerMesh;  // the stick; its renderer's detail texture
  engine::Handle<fx::ParticleSystem> smokeParticles;
  std::vector<engine::Handle<fx::ParticleSystem>> spartParticles;  // stopped by a reset
  engine::Handle<engine::SceneObject> burnGlowTop;                 // its scale is driven
  engine::Handle<engine::SceneObject> burnGlowBottom;              // not driven
  // State.
  float offset = 0.0f;         // burn progress, also both detail-texture offset coordinates
  std::int32_t MatchLit = 0;   // 1 while burning
  float burnGlowScale = 0.5f;  // the tip glow's height while burning; never lowered
  engine::RoutineHandle phooljhadiCoroutine;

  void StartFireworks() override;
  // Starts a burn unless one is under way.
  void RestartPhooljhadi();
  // Back to unlit: main sparkle shown, animation stopped, burning sparkle hidden, glow halved,
  // playing spark systems stopped (the smoke finishes by itself).
  void ResetPhooljhadi();
  // The burn; `action` runs when it is over.
  engine::Routine Fuse(std::function<void()> action);

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
