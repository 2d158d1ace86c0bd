// A stand-alone bomb for scenes without the firework manager: the primary fire button
// ("Fire1") lights it, the secondary ("Fire2") resets it. Fuse and flash as Bomb; the flash
// reports to nobody, and a reset leaves the explosion effect on. Main thread only.
#pragma once

#include <functional>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Light.h"

namespace glimora {

class Bomb_Firework : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> FuseCentre;
  engine::Handle<fx::Light> FuseLight;
  engine::Handle<engine::SceneObject> Bomb;  // the body
  engine::Handle<engine::SceneObject> FuseObject;
  engine::Handle<fx::Light> ExplodeLight;
  engine::Handle<engine::SceneObject> explosionFX;
  float offset = 0.0f;
  float fuselightintensity = 0.4f;
  float explodeset = 0.0f;
  float explodehalt = 0.0f;
  float nobomb = 0.0f;
  float fadeStart = 3.5f;
  float fadeEnd = 0.0f;
  float fadeTime = 1.0f;
  float t = 0.0f;
  float fuseLit = 0.0f;

  void LightsFuse();
  engine::Routine Fuse();
  void Explosion();
  // `callback` is run after the fade if given; the bomb itself passes none.
  engine::Routine FadeLight(std::function<void()> callback = nullptr);
  void ResetBomb();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
