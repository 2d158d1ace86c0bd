// The look-up hint: an arrow and "Look up!" over the screen while a rocket the player launched
// climbs or bursts where the camera does not see it, as when it was launched with the phone
// pointing at the floor. It goes as soon as the camera sees the burst's place, or when the
// show of every rocket it follows is over.
//
// One per scene, on its own canvas (not in the camera's picture, so recordings do not carry
// it); the launchers find or make it. Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

namespace glimora::fx {
class Camera;
}
namespace glimora::ui {
class Text;
}

namespace glimora {

class LookUpHint : public engine::Component {
 public:
  static constexpr const char* OBJECT_NAME = "LookUpHint";

  // The scene's hint, made on first use.
  static LookUpHint& In(engine::Scene& scene);

  // Follows a rocket that goes off at `burstPoint` (world) and whose show ends `showFor`
  // seconds from now, as `camera` sees it.
  void Follow(const engine::Vec3& burstPoint, double showFor, fx::Camera* camera);

  bool IsShown() const;

 protected:
  void onUpdate() override;

 private:
  struct Rocket {
    engine::Vec3 burstPoint;
    double until;
  };
  void build();

  std::vector<Rocket> rockets_;
  engine::Handle<fx::Camera> camera_;
  engine::Handle<engine::SceneObject> panel_;
  engine::Handle<ui::Text> arrow_;
};

}  // namespace glimora
