// The carousel's stateless building and snapping functions.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/ObjectTemplate.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollSnap.h"
#include "play/SnapItemData.h"

namespace glimora {

class ScrollSnapItem;

class ScrollSnapUtility {
 public:
  static inline float animationTime = 0.3f;  // snap time and settle delay of a selection

  using Built = std::function<void(std::vector<ScrollSnapItem*>&)>;

  // One button per record under `content`, named "<index>_<name>", numbered and with the
  // record's picture; the last of several is marked `lastButton`. Nothing is built when the
  // template carries no ScrollSnapItem.
  static std::vector<ScrollSnapItem*> CreateSnapItem(const engine::ObjectTemplate& tpl,
                                                     const std::vector<const ItemData*>& records,
                                                     ui::RectTransform& content, Built then);
  static std::vector<ScrollSnapItem*> CreateSnapItemScroll(const engine::ObjectTemplate& tpl,
                                                           const std::vector<SnapItemData>& items,
                                                           ui::RectTransform& content, Built then);
  static std::vector<ScrollSnapItem*> CreateSnapItemFeatureScroll(
      const engine::ObjectTemplate& tpl, const std::vector<SnapItemFeatureData>& items,
      ui::RectTransform& content, Built then);
  // Moves the control to position `itemNumber`; a failure is logged and skips `then`.
  static void SelectItemToSnap(ui::ScrollSnap& control, int itemNumber, std::function<void()> then);
};

}  // namespace glimora
