// The Diwali carousel's catalogue, in display order: names, kinds, prices, unlock dates,
// placements, every item's and variant's template and picture (sky-shot varieties show the
// catalogue's icons, registered by `registerCatalogAssets`). A new firework unlocks every few days
// up to Diwali (14 November 2020).
#pragma once

#include <vector>

#include "play/SnapItemData.h"

namespace glimora::content {

std::vector<SnapItemData> diwaliCatalogue();

// The rocket templates of the launcher, by catalogue position: the ten single shots and the ten
// multi shots (their variants in the catalogue are these same templates).
std::vector<engine::ObjectTemplate> singleShotRockets();
std::vector<engine::ObjectTemplate> multiShotRockets();

}  // namespace glimora::content
