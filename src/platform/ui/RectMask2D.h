// Clips an element's children to its rectangle: what lies outside is neither drawn nor hit
// by the ray cast (a scroll view's viewport). Main thread only.
#pragma once

#include "platform/engine/Component.h"

namespace glimora::ui {

class RectTransform;

class RectMask2D final : public engine::Component {
 public:
  RectTransform* rectTransform() const { return rect_; }

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  RectTransform* rect_ = nullptr;
};

}  // namespace glimora::ui
