// One button of a carousel strip: what it places or launches, its price, kind and placement
// (main-strip buttons), its variants, and the tap that snaps the strip to it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "play/ARFireworksType.h"
#include "play/ItemData.h"
#include "play/SnapItemFeatureData.h"

namespace glimora {

class ScrollSnapContent;

class ScrollSnapItem : public engine::Component {
 public:
  engine::Handle<ui::Image> icon;
  std::string itemName;
  engine::ObjectTemplate itemToCreateInAR;
  const engine::ObjectTemplate& ItemToCreateInAR() const { return itemToCreateInAR; }
  std::int32_t itemCostToUse = 0;
  ItemData::Placement placement = ItemData::Placement::Ground;
  ARFireworksType fireworksType = ARFireworksType::Anar;
  std::vector<SnapItemFeatureData> snapItemFeatureDatas;
  std::int32_t childSelectedItem = 0;
  bool isOneTimeCost = false;
  bool isSharedExp = false;
  std::string ONE_TIME_PURCHASE_FLAG;
  bool lastButton = false;
  bool isParentScrollItem = false;
  engine::Handle<ui::Button> button;
  std::int32_t itemNumber = 0;
  std::int32_t ItemNumber() const { return itemNumber; }

  static inline engine::ClassEvent<ScrollSnapItem> OnARWorldMapLoadedEvent;

  // The strip this button lives in (the content row above it), or null.
  ScrollSnapContent* strip() const;
  // The name label on the button's first child, or null.
  ui::Text* nameLabel() const;
  bool hasTemplate() const { return static_cast<bool>(itemToCreateInAR.build); }

  void OnTap();

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onDestroyed() override;

 private:
  void HandleOnFireworkStartedEvent();
  void HandleOnFireworkEndEvent();
  engine::Connection started_, ended_;
};

}  // namespace glimora
