// The referee of one firework at a time in the Diwali scene.
//
// It learns the chosen item from the carousel, tells placement what to place, shows the hint of
// what to do next, takes the price when the player lights (a light request whose payment is
// still in flight is refused), starts the cracker or the rocket launch, and announces every
// start and end through two class-wide events. Almost all of its state is class-wide, so
// placement, the carousel and the crackers read and write it directly.
//
// Preferences: "<item>_has_purchased_once" of one-time-cost items. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "play/ARFireworksType.h"
#include "play/ItemData.h"
#include "shell/PopupOneLine.h"

namespace glimora {

class PlacementIndicator;
class ScrollSnapContent;
class ScrollSnapItem;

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
  static inline engine::Handle<PopupOneLine> popupOneLine;
  static inline engine::Handle<ARFireworksManager> Instance;

  static constexpr const char* TOOLTIP_PATH = "_prefabs/UI/tooltip";
  static constexpr const char* NOT_ENOUGH_COINS = "Not enough coins for this firework";

  float timer = 0.0f;
  float resetTimer = 3.0f;

  // Class-wide events.
  static inline engine::ClassEvent<ARFireworksManager> OnSingleShotRocketLaunchEvent;
  static inline engine::ClassEvent<ARFireworksManager> OnMultiShotRocketLaunchEvent;
  static inline engine::ClassEvent<ARFireworksManager> OnDiwaliShotRocketLaunchEvent;
  static inline engine::ClassEvent<ARFireworksManager> OnFireworkStartedEvent;
  static inline engine::ClassEvent<ARFireworksManager> OnFireworkEndEvent;
  static inline engine::ClassEvent<ARFireworksManager> OnARWorldMapSavedEvent;

  using Action = std::function<void()>;

  // --- Selection (carousel event handlers) ---
  void SelectParentPrefabToInstance(ScrollSnapContent& scrollSnapContent, int snapPosition,
                                    bool enableTracking);
  void SelectChildPrefabToInstance(ScrollSnapContent& scrollSnapContent,
                                   ScrollSnapContent& parentScrollSnapContent, int snapPosition,
                                   bool enableTracking);
  void SelectPrefabToInstance(ScrollSnapItem& activeScrollSnapItem, ARFireworksType fireworksType,
                              const engine::ObjectTemplate& prefab, int snapPosition,
                              bool enableTracking, Action callback);
  void ShowSingleShotRocket();
  void ShowMultiShotRocket();
  void ShowDiwaliShotRocket();
  // The launch gate's beat, each frame.
  void IsRocketEnabledToFire();

  // --- Lighting ---
  // The player's request to light the current firework.
  static void ShowFireworks();
  static void StartFireworks();
  static void DeductUserCoinThenShowFireworks(Action fireworksCallbackAfterSuccess);
  static void PlaceDecorationsOnGround(PlacementIndicator& decorationPlacement);
  static void ShowPlaceObjectPopup(ScrollSnapContent& scrollSnapContent, int snapPosition,
                                   bool enableTracking);
  static PopupOneLine* ShowOneLineARHelpPopup(const std::string& helpText, bool showArrow,
                                              std::shared_ptr<engine::Sprite> icon,
                                              Action actionAfterTapOnScreen);
  static void ShowLightPopup(bool showPopupInAR);
  static void FireRocket();
  static void ClearPlacedObjects();
  static void Clear_GetCoinsPopup();

  // The end report of a firework: a ground cracker is destroyed and forgotten, the end event
  // is raised, then `action` runs if given. Cracker behaviours call it with no action.
  static void FireworkEndedCallback(std::function<void()> action = nullptr);
  // The end report of a sky rocket (its launcher's, some seconds after the launch). It ends
  // the rocket only: a ground cracker placed since then is never removed by it, and while one
  // burns the report is dropped (the cracker's own end report unlocks the carousel and the
  // planes when it is over). Otherwise the end event is raised.
  static void RocketEndedCallback();

  // Back to the initial class-wide state (registered with the statics reset).
  static void ResetStatics();

 protected:
  void onCreated() override;
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  static engine::Scene* scene_();
  static void placeDecoration();
  engine::Connection single_, multi_, diwali_, parentSel_, childSel_;
};

}  // namespace glimora
