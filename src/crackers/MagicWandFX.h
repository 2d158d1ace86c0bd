// A stand-alone magic wand for scenes without the firework manager: the fire button ("Fire1")
// fires the same shot as MagicWand (spiral, fire bolt, two fading flashes, the effect gathered
// back after 2.8 s), with no end report. While a bolt particle is inside a trigger volume
// (FireBoltCollision::wandHit), the shot's animations are cut short 0.2 s later.
//
// Unlike MagicWand it plays the animations without rewinding them first and starts the fades
// by name without cancelling earlier ones. The fire button and the hit flag are read in
// onUpdate; the shot, the fades and the hit are timed routines started by name
// ("FireWand", "FireBoltFadeLight", "WandFireFadeLight", "WandHitCollision"). Main thread only.
#pragma once

#include "crackers/CrackerFields.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Light.h"

namespace glimora {

class MagicWandFX : public engine::Component, public crackers::WandFields {
 public:
  static constexpr double HIT_SECONDS = 0.2;

  // Parts and state: crackers::WandFields, wired by the object template.
  engine::Routine FireWand();
  engine::Routine FireBoltFadeLight();
  engine::Routine WandFireFadeLight();
  // Stops both animations 0.2 s after a hit and clears the hit flag.
  engine::Routine WandHitCollision();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
