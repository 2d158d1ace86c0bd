// The Diwali carousel's items: names, kinds, prices, unlock dates and placements. A new
// firework unlocks every third day up to Diwali (14 November 2020). The templates of the
// items are attached by the scene assembly.
#pragma once

#include <vector>

#include "play/SnapItemData.h"

namespace glimora::content {

std::vector<SnapItemData> diwaliCatalogue();

}  // namespace glimora::content
