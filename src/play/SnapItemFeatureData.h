// One variant of a top-level carousel item. It inherits kind, cost, placement and the
// one-time-cost rule from its parent item; only its name, icon and template differ.
#pragma once

#include "platform/engine/ObjectTemplate.h"
#include "play/ItemData.h"

namespace glimora {

class SnapItemFeatureData : public ItemData {
 public:
  engine::ObjectTemplate itemPrefab;
};

}  // namespace glimora
