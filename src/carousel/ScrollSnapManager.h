// The carousel manager of the Diwali scene: holds the catalogue, reacts to settled selections
// (switches placement to the item, shows its name and price, shows the shared-experience button
// for items that have it), prepares the next-launch note, and re-applies the current item when
// the low-light warning comes or goes.
//
// Preferences: each one-time-cost item's "<name>_has_purchased_once" (read). Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"
#include "play/SnapItemData.h"

namespace glimora {

class ScrollSnapContent;
class ScrollSnapItem;

class ScrollSnapManager : public engine::Component {
 public:
  static constexpr const char* HAPPY_DIWALI = "We wish you a Happy Diwali!";
  static constexpr const char* NEXT_TAG_IN = "next_tag_slide_animation_in";
  static constexpr const char* NEXT_TAG_OUT = "next_tag_slide_animation_out";

  static inline engine::Handle<ScrollSnapManager> Instance;
  static inline std::optional<SnapItemData> NextSnapItemData;
  static inline std::string nextLaunchTextString;
  static inline engine::Handle<ScrollSnapItem> ActiveScrollSnapItemParent;
  static inline bool isNextTagVisible = false;
  static inline std::string selectedFireworksName;
  static inline bool enableRemoteConfig = false;

  // Scene references.
  bool enableTag = true;
  engine::Handle<ui::Text> itemName;
  engine::Handle<engine::SceneObject> itemCoinImage;
  engine::Handle<ui::Text> itemCost;
  engine::Handle<engine::SceneObject> itemUnlockedLabel;
  engine::Handle<ScrollSnapContent> mainScrollSnapContent;
  engine::Handle<engine::SceneObject> nextLaunchNote;
  engine::Handle<ui::Text> nextLaunchText;
  engine::Handle<engine::SceneObject> sharedExpButton;
  std::vector<SnapItemData> snapItemDatas;

  void HandleOnParentScrollSelectItemEvent(ScrollSnapContent& content, int snapPosition,
                                           bool enableTracking);
  void HandleOnChildScrollSelectItemEvent(ScrollSnapContent& content, ScrollSnapContent& parent,
                                          int snapPosition, bool enableTracking);
  void HandleLightIntensityChangeEvent(bool enoughLightAvailable);
  void UpdateFireworkData(const std::string& name, int cost);
  void PlayNextTagAnimation(bool isLastElementInScroll);

  static bool UnlockScrollSnapItem(const SnapItemData& item);
  static std::optional<engine::LocalDateTime> GetDateFromSnapItem(const SnapItemData& item);
  // "Next launch on 21st Oct!" for an item unlocking on 21 October.
  void SetupNextLaunchTag(const SnapItemData& item);
  void SetupNextLaunchTag(const std::string& nextTagString, bool isDiwali);
  // The day with its English suffix and the month's abbreviation: "21st Oct".
  static std::string launchDateText(int day, int month);

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  engine::Handle<ScrollSnapContent> lastSelectedScrollSnapContent;
  int lastSnapPosition = 0;
  engine::Connection parent_, child_, light_;
};

}  // namespace glimora
