// A spinner: turns its own rectangle about the screen normal by `rotateSpeed` degrees per
// second (negative: clockwise). Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/RectTransform.h"

namespace glimora {

class LoadingCircle : public engine::Component {
 public:
  // Found on the object when the component first runs.
  engine::Handle<ui::RectTransform> rectComponent;
  float rotateSpeed = -200.0f;

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
