/*
 * Registers the mask on its object's RectTransform, adding one when missing, and on destruction
 * clears just its own entry.
 */
#include "platform/ui/RectMask2D.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui {

void RectMask2D::onCreated() {
  rect_ = getComponent<RectTransform>();
  if (!rect_) rect_ = &object().addComponent<RectTransform>();
  rect_->mask_ = this;
}

void RectMask2D::onDestroyed() {
  if (rect_ && rect_->mask_ == this) rect_->mask_ = nullptr;
}

}  // namespace glimora::ui
