// A five-stage display a template carries: each display object is switched on at its own time
// after the component starts (5, 33, 68, 136 and 180 s), independently of the others.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

class RocketHandler : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> displayOne, displayTwo, displayThree, displayFour,
      displayFive;
  float delayOne = 5, delayTwo = 33, delayThree = 68, delayFour = 136, delayFive = 180;

 protected:
  void onCreated() override;
  void onFirstRun() override;

 private:
  void setDelays();
  engine::Routine show(engine::Handle<engine::SceneObject> display, float delay);
};

}  // namespace glimora
