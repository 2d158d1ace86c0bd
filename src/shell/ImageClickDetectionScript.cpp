#include "shell/ImageClickDetectionScript.h"

namespace glimora {

void ImageClickDetectionScript::onPointerUp(ui::PointerEventData& event) {
  if (event.dragging) dragged_ = true;
  ui::ImageClickDetector::onPointerUp(event);
}

void ImageClickDetectionScript::onPressed() {
  pressed = true;
  dragged_ = false;
  startRoutine("waitForRelease", waitForRelease());
}

void ImageClickDetectionScript::onReleased() {
  pressed = false;
}

engine::Routine ImageClickDetectionScript::waitForRelease() {
  co_await engine::wait(TAP_WINDOW);
  // Still held, or released by a drag: the press began a drag of the pager, not a tap.
  if (!pressed && !dragged_) onClick.raise();
}

}  // namespace glimora
