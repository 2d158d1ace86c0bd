// The referee of one firework at a time in the Diwali scene.
//
// Almost all of its state is class-wide, so placement, the carousel and the crackers read and
// write it directly. So far this holds the state and the end report that the cracker
// behaviours call; selection routing, hints, the light request and the launch gate come with
// the scene that hosts the manager.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "play/ARFireworksType.h"
#include "play/ItemData.h"

namespace glimora {

class ARFireworksManager : public engine::Component {
 public:
  // Class-wide state.
  static inline ARFireworksType activeFireworksType = ARFireworksType::Anar;
  static ARFireworksType ActiveFireworksType() { return activeFireworksType; }
  static void ActiveFireworksType(ARFireworksType t) { activeFireworksType = t; }
  static inline ItemData::Placement ActiveFireworkPlacementType = ItemData::Placement::Ground;
  // The cracker on the ground, or the sparkler or lantern in the air; empty when none.
  static inline engine::Handle<engine::SceneObject> objectInstancePlaced;
  static engine::Handle<engine::SceneObject> ObjectInstancePlaced() { return objectInstancePlaced; }
  static void ObjectInstancePlaced(engine::Handle<engine::SceneObject> h) {
    objectInstancePlaced = h;
  }
  static inline std::vector<engine::Handle<engine::SceneObject>> placedObjects;
  static inline bool isRocketEnabledToFire = true;
  static inline engine::Handle<engine::SceneObject> tooltip;
  static inline bool isLanternReleasedOnce = false;
  static inline float rocketGravityMultiplier = 1.0f;
  static inline ARFireworksType prev = ARFireworksType::Anar;

  // Class-wide events.
  static inline engine::Event<> OnSingleShotRocketLaunchEvent;
  static inline engine::Event<> OnMultiShotRocketLaunchEvent;
  static inline engine::Event<> OnDiwaliShotRocketLaunchEvent;
  static inline engine::Event<> OnFireworkStartedEvent;
  static inline engine::Event<> OnFireworkEndEvent;
  static inline engine::Event<> OnARWorldMapSavedEvent;

  // The end report of a firework: a ground cracker is destroyed and forgotten, the end event
  // is raised, then `action` runs if given. Cracker behaviours call it with no action.
  static void FireworkEndedCallback(std::function<void()> action = nullptr);

  // Back to the initial class-wide state (registered with the statics reset).
  static void ResetStatics();
};

}  // namespace glimora
