// One top-level carousel item: its kind, price, unlock date, placement, template and variants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/DeviceClock.h"
#include "platform/engine/ObjectTemplate.h"
#include "play/ARFireworksType.h"
#include "play/ItemData.h"
#include "play/SnapItemFeatureData.h"

namespace glimora {

// Three integers as authored: x = day of month, y = month (1 to 12), z = year.
struct ItemDate {
  std::int32_t x = 1, y = 1, z = 2000;
};

class SnapItemData : public ItemData {
 public:
  ARFireworksType FireworksType = ARFireworksType::Anar;
  std::int32_t itemCost = 0;
  bool isOneTimeCost = false;
  bool isSharedExp = false;
  ItemDate date;
  Placement placement = Placement::Ground;
  engine::ObjectTemplate itemPrefab;
  std::vector<SnapItemFeatureData> snapItemFeatureDatas;  // empty when created

  // Unlocked once local midnight at the start of `date` is at or before `now`. A date that
  // names no real day (31 February) never unlocks.
  bool isUnlockedAt(const engine::LocalDateTime& now) const;

  // The preference set to 1 after the first paid light of a one-time-cost item.
  std::string oneTimeCostKey() const;

  // A second carousel strip is shown only for items with variants.
  bool hasVariants() const { return !snapItemFeatureDatas.empty(); }
};

// The one-time-cost preference key of a display name: trimmed, lower-cased, then
// "_has_purchased_once".
std::string oneTimeCostKey(const std::string& itemName);

}  // namespace glimora
