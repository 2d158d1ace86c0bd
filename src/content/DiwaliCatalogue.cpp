#include "content/DiwaliCatalogue.h"

namespace glimora::content {
namespace {

SnapItemData item(const char* name, ARFireworksType kind, int cost, ItemDate date,
                  ItemData::Placement placement, bool oneTime = false, bool sharedExp = false) {
  SnapItemData d;
  d.name = name;
  d.FireworksType = kind;
  d.itemCost = cost;
  d.date = date;
  d.placement = placement;
  d.isOneTimeCost = oneTime;
  d.isSharedExp = sharedExp;
  return d;
}

}  // namespace

std::vector<SnapItemData> diwaliCatalogue() {
  using K = ARFireworksType;
  using P = ItemData::Placement;
  return {
      item("Bomb", K::Bomb, 20, {25, 10, 2020}, P::Ground),
      item("Phooljhadi", K::Phooljhadi, 10, {25, 10, 2020}, P::Air),
      item("Chakri", K::Chakri, 30, {28, 10, 2020}, P::Ground),
      item("Anar", K::Anar, 40, {31, 10, 2020}, P::Ground),
      item("Single Shot", K::RocketSingle, 50, {3, 11, 2020}, P::GroundToAir, false, true),
      item("Multi Shot", K::RocketMultiple, 80, {6, 11, 2020}, P::GroundToAir),
      item("Diwali Special", K::RocketDiwaliSpecial, 120, {9, 11, 2020}, P::GroundToAir),
      item("Rangoli", K::Rangoli, 100, {12, 11, 2020}, P::Ground, true),
      item("Sky Lantern", K::Lanterns, 60, {14, 11, 2020}, P::Air),
  };
}

}  // namespace glimora::content
