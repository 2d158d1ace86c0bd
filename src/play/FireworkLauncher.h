// A launch sequence a template carries: its ten rockets are made from their templates, each at
// its own pose, in order, one every 5 s, the first 1 s after start; after the tenth the
// sequence stops. (Scene objects are not copied in this engine: the patterns are templates.)
#pragma once

#include <array>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"

namespace glimora {

class FireworkLauncher : public engine::Component {
 public:
  static constexpr int CLONE_SLOTS = 1000;
  static constexpr double LAUNCH_EVERY = 5.0;
  static constexpr double LAUNCH_DELAY = 1.0;

  struct Pattern {
    engine::ObjectTemplate tpl;
    engine::Vec3 position{0.0f};
    engine::Quat rotation = engine::identityQuat();
  };
  std::array<Pattern, 10> fireworks;  // firework01 .. firework10
  std::vector<engine::Handle<engine::SceneObject>> fireworkClone;
  int fireworkCount = 0;
  bool fireworkLaunching = false;

 protected:
  void onFirstRun() override;

 private:
  engine::Routine starter();
  engine::Routine launchOne();
};

}  // namespace glimora
