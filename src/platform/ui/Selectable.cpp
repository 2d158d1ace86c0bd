/*
 * Implements selection on press for interactable controls, the button's click, and a press
 * detector that records its state before telling listeners.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ImageClickDetector.h"

namespace glimora::ui {

Graphic* Selectable::targetGraphic() const {
  // Falls back to the object's own graphic when none was set or the one set no longer exists.
  if (Graphic* g = targetGraphic_.get()) return g;
  return getComponent<Graphic>();
}

void Selectable::setTargetGraphic(Graphic* g) {
  targetGraphic_ = g ? g->handleAs<Graphic>() : engine::Handle<Graphic>();
}

void Selectable::onPointerDown(PointerEventData&) {
  if (!isInteractable()) return;
  // A scene may have no event system; the press then selects nothing.
  if (auto* es = EventSystem::of(scene())) es->setSelectedObject(&object());
}

void Button::click() {
  if (!isInteractable()) return;
  // Keep the component's memory for the whole raise, even if a listener destroys it at once.
  auto self = shared_from_this();
  onClick.raise();
}

void Button::onPointerClick(PointerEventData&) {
  click();
}

void ImageClickDetector::onPointerDown(PointerEventData&) {
  // Set before the event, so listeners already see the new state.
  pressed_ = true;
  onPress.raise();
  onPressed();
}

void ImageClickDetector::onPointerUp(PointerEventData&) {
  pressed_ = false;
  onRelease.raise();
  onReleased();
}

}  // namespace glimora::ui
