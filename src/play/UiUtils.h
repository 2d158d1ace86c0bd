// Small helpers of the rocket launchers.
#pragma once

#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class UiUtils {
 public:
  // The object's own particle system, else the first on its active descendants in hierarchy
  // order; null when there is none.
  static fx::ParticleSystem* GetFirstParticleSystemInObject(engine::SceneObject& obj);
  // Turns every active descendant tagged "FireworkImage" to face the viewer (identity world
  // rotation) when the object's yaw lies in [70, 110] or [250, 290] degrees.
  static void ChangeImageRotationForUsFireworks(engine::SceneObject& obj);
};

}  // namespace glimora
