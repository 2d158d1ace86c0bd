// A stand-alone bomb for scenes without the firework manager: the primary fire button
// ("Fire1") lights it, the secondary ("Fire2") resets it. Fuse and flash as Bomb; the flash
// reports to nobody, and a reset leaves the explosion effect on. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Light.h"

namespace glimora {

class Bomb_Firework : public engine::Component, public crackers::BombFields {
 public:
  Bomb_Firework() = default;

  engine::Handle<engine::SceneObject> Bomb;  // the body

  void LightsFuse();
  engine::Routine Fuse();
  void Explosion();
  // `callback` is run after the fade if given; the bomb itself passes none.
  engine::Routine FadeLight(std::function<void()> callback = nullptr);
  void ResetBomb();

 protected:
  // For the classes that are this bomb under another name (their log lines say which).
  explicit Bomb_Firework(const char* className) : className_(className) {}

  void onFirstRun() override;
  void onUpdate() override;

 private:
  const char* className_ = "Bomb_Firework";
};

}  // namespace glimora
