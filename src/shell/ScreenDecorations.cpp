// The small decorative screen components: spinner, delayed hide, bobbing.
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "shell/HideOnDelay.h"
#include "shell/LoadingCircle.h"
#include "shell/UpDownAnimation.h"

namespace glimora {

void LoadingCircle::onFirstRun() {
  if (auto* r = getComponent<ui::RectTransform>()) rectComponent = r->handleAs<ui::RectTransform>();
}

void LoadingCircle::onUpdate() {
  if (ui::RectTransform* r = rectComponent.get()) {
    // Scaled by the frame's duration, so the speed does not depend on the frame rate: at a
    // rotateSpeed of 90, a frame of 0.02 s turns it by 1.8.
    r->rotateZ(rotateSpeed * static_cast<float>(engine::Time::deltaTime()));
  }
}

void HideOnDelay::onEnabled() {
  invoke("hideObject", delayToHide, [this] { hideObject(); });
}

void HideOnDelay::hideObject() {
  object().setActive(false);
}

void UpDownAnimation::onFirstRun() {
  originalY = transform().position().y;
}

void UpDownAnimation::onUpdate() {
  engine::Vec3 p = transform().position();
  // Computed from the starting height rather than added to the current one, so no drift builds up
  // and y stays within floatStrength of originalY.
  p.y = originalY + floatStrength * std::sin(static_cast<float>(engine::Time::time()) * MoveSpeed);
  transform().setPosition(p);
}

}  // namespace glimora
