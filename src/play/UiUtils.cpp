/*
 * Finds a particle system for an object and, when the object stands roughly side-on, resets the
 * world rotation of the firework images beneath it.
 */
#include "play/UiUtils.h"

#include <functional>

#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

namespace glimora {

fx::ParticleSystem* UiUtils::GetFirstParticleSystemInObject(engine::SceneObject& obj) {
  if (auto* own = obj.getComponent<fx::ParticleSystem>()) return own;
  return obj.getComponentInChildren<fx::ParticleSystem>(false);
}

void UiUtils::ChangeImageRotationForUsFireworks(engine::SceneObject& obj) {
  float yaw = engine::wrapDegrees(obj.transform().eulerAnglesWorld().y);
  bool sideways = (yaw >= 70.0f && yaw <= 110.0f) || (yaw >= 250.0f && yaw <= 290.0f);
  if (!sideways) return;
  std::function<void(engine::Transform&)> visit = [&](engine::Transform& t) {
    for (engine::Transform* c : t.children()) {
      if (!c->object().activeInHierarchy()) continue;
      // Done before visiting deeper: turning a parent also turns what hangs under it, so nested
      // images get their own rotation last.
      if (c->object().tag() == "FireworkImage") c->setRotation(engine::identityQuat());
      visit(*c);
    }
  };
  visit(obj.transform());
}

}  // namespace glimora
