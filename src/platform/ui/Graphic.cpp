/*
 * Binds a graphic to its object's RectTransform, which refers to one graphic at a time; the first
 * keeps the place until it is destroyed.
 */
#include "platform/ui/Graphic.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui {

void Graphic::onCreated() {
  rect_ = getComponent<RectTransform>();
  if (!rect_) rect_ = &object().addComponent<RectTransform>();
  if (!rect_->graphic_) rect_->graphic_ = this;
}

void Graphic::onDestroyed() {
  if (rect_ && rect_->graphic_ == this) {
    rect_->graphic_ = nullptr;
    // Another graphic on the object takes over.
    for (Graphic* g : object().getComponents<Graphic>()) {
      // This graphic may still be listed among the components, so it is skipped.
      if (g != this && g->rect_ == rect_) {
        rect_->graphic_ = g;
        break;
      }
    }
  }
}

}  // namespace glimora::ui
