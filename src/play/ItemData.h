// The carousel's item records: a top-level item (SnapItemData) and its variants
// (SnapItemFeatureData) share this base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Sprite.h"

namespace glimora {

class ItemData {
 public:
  // How an item is put into the AR view.
  enum class Placement : std::int32_t {
    Ground = 0,       // on a detected plane; a tap on the placed item lights it
    Air = 1,          // at a fixed anchor in front of the camera; a tap anywhere lights it
    GroundToAir = 2,  // a tap anywhere launches (sky rockets)
  };

  std::int32_t ItemKey() const { return itemKey; }
  void ItemKey(std::int32_t value) { itemKey = value; }

  std::string name;                       // display name; also names the carousel button
  std::shared_ptr<engine::Sprite> image;  // carousel icon
  bool unlocked = false;                  // set by the carousel when it is built

 private:
  std::int32_t itemKey = 0;
};

std::string toString(ItemData::Placement placement);

}  // namespace glimora
