#include "play/ARFireworksManager.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {
engine::StaticsReset resetFireworksManager{"ARFireworksManager",
                                           [] { ARFireworksManager::ResetStatics(); }};
}

void ARFireworksManager::FireworkEndedCallback(std::function<void()> action) {
  if (ActiveFireworkPlacementType == ItemData::Placement::Ground && objectInstancePlaced) {
    if (auto* scene = engine::Scene::current()) scene->destroy(*objectInstancePlaced);
    objectInstancePlaced = {};
  }
  OnFireworkEndEvent.raise();
  if (action) action();
}

void ARFireworksManager::ResetStatics() {
  activeFireworksType = ARFireworksType::Anar;
  ActiveFireworkPlacementType = ItemData::Placement::Ground;
  objectInstancePlaced = {};
  placedObjects.clear();
  isRocketEnabledToFire = true;
  tooltip = {};
  isLanternReleasedOnce = false;
  rocketGravityMultiplier = 1.0f;
  prev = ARFireworksType::Anar;
  OnSingleShotRocketLaunchEvent.clear();
  OnMultiShotRocketLaunchEvent.clear();
  OnDiwaliShotRocketLaunchEvent.clear();
  OnFireworkStartedEvent.clear();
  OnFireworkEndEvent.clear();
  OnARWorldMapSavedEvent.clear();
}

}  // namespace glimora
