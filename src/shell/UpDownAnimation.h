// Bobs its object up and down about the height it started at:
// y = originalY + floatStrength * sin(scene time * MoveSpeed), x and z left as they are.
// Main thread only.
#pragma once

#include "platform/engine/Component.h"

namespace glimora {

class UpDownAnimation : public engine::Component {
 public:
  float originalY = 0.0f;
  float MoveSpeed = 0.5f;
  float floatStrength = 1.0f;

 protected:
  void onFirstRun() override;
  void onUpdate() override;
};

}  // namespace glimora
