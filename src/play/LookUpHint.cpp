/*
 * Keeps a list of launched rockets and shows an arrow with a text while any of them has neither
 * expired nor come into the camera's picture. In() finds or builds the scene's instance, Follow()
 * appends a rocket with its end time, and onUpdate() prunes the list and derives the panel's
 * visibility from whether anything is left. Panel, arrow and camera are held as handles and tested
 * before use.
 */
#include "play/LookUpHint.h"

#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/fx/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "play/SkyRocketAim.h"

namespace glimora {
namespace {

ui::Text& hintText(engine::SceneObject& parent, const char* name, const char* text, float size,
                   engine::Vec2 anchor, engine::Vec2 box) {
  auto& obj = parent.scene().createObject(name, &parent.transform());
  auto& rect = obj.addComponent<ui::RectTransform>();
  rect.setAnchors(anchor, anchor);
  rect.setPivot({0.5f, 0.5f});
  rect.setAnchoredPosition({0.0f, 0.0f});
  rect.setSizeDelta(box);
  auto& label = obj.addComponent<ui::Text>();
  label.setText(text);
  label.setFontSize(size);
  label.setFontStyle(ui::FontStyle::Bold);
  label.setAlignment(ui::TextAnchor::MiddleCenter);
  label.setColor({1.0f, 0.85f, 0.35f, 1.0f});
  label.setRaycastTarget(false);
  return label;
}

}  // namespace

LookUpHint& LookUpHint::In(engine::Scene& scene) {
  for (auto* hint : scene.findObjectsOfType<LookUpHint>(true))
    return *hint;
  auto& obj = scene.createObject(OBJECT_NAME);
  auto& canvas = obj.addComponent<ui::Canvas>();
  canvas.setReferenceResolution({1080, 1920}, 0.0f);
  canvas.setSortingOrder(50);
  auto& hint = obj.addComponent<LookUpHint>();
  hint.build();
  return hint;
}

void LookUpHint::build() {
  auto& panel = scene().createObject("Hint", &object().transform());
  auto& rect = panel.addComponent<ui::RectTransform>();
  rect.setAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
  rect.setOffsetMin({0.0f, 0.0f});
  rect.setOffsetMax({0.0f, 0.0f});
  arrow_ =
      hintText(panel, "Arrow", "\u2191", 260.0f, {0.5f, 0.80f}, {400, 320}).handleAs<ui::Text>();
  hintText(panel, "Label", "Look up!", 72.0f, {0.5f, 0.68f}, {900, 120});
  // Only this child is switched off. The component sits on the root object, so its onUpdate() can
  // still run and show the panel again.
  panel.setActive(false);
  panel_ = panel.handle();
}

void LookUpHint::Follow(const engine::Vec3& burstPoint, double showFor, fx::Camera* camera) {
  // The end is stored as an absolute time: a call at 100 s with showFor 12 gives 112, and the
  // first update at or after 112 drops the rocket.
  rockets_.push_back({burstPoint, engine::Time::time() + showFor});
  // One camera serves all rockets, the latest given; null keeps the earlier one.
  if (camera) camera_ = camera->handleAs<fx::Camera>();
}

bool LookUpHint::IsShown() const {
  const auto* panel = panel_.get();
  return panel && panel->activeSelf();
}

void LookUpHint::onUpdate() {
  const double now = engine::Time::time();
  std::erase_if(rockets_, [now](const Rocket& r) { return r.until <= now; });
  // Once the player has found a rocket's burst, the hint has done its work for that rocket.
  if (fx::Camera* camera = camera_.get()) {
    // Margin 0 accepts the whole picture up to its edges. A rocket dropped here does not return
    // when the player turns away again.
    std::erase_if(rockets_,
                  [camera](const Rocket& r) { return cameraSees(*camera, r.burstPoint, 0.0f); });
  }
  const bool show = !rockets_.empty();
  if (auto* panel = panel_.get(); panel && panel->activeSelf() != show) panel->setActive(show);
  if (auto* arrow = arrow_.get(); arrow && show) {
    // A slow bob upwards draws the eye to the way to turn.
    const float bob = static_cast<float>(std::fmod(now, 1.0));
    // The bob restarts every second: at 12.25 s it is 0.25, so the arrow stands 10 units up with
    // alpha 0.85.
    arrow->rectTransform()->setAnchoredPosition({0.0f, 40.0f * bob});
    arrow->setColor({1.0f, 0.85f, 0.35f, 1.0f - 0.6f * bob});
  }
}

}  // namespace glimora
