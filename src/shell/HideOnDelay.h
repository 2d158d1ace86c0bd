// Switches its own object off `delayToHide` seconds after each time it is enabled (a notice
// that shows for a moment). Main thread only.
#pragma once

#include "platform/engine/Component.h"

namespace glimora {

class HideOnDelay : public engine::Component {
 public:
  float delayToHide = 0.0f;  // seconds, a scene setting

  void hideObject();

 protected:
  void onEnabled() override;
};

}  // namespace glimora
