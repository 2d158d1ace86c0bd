/*
 * Builds a strip's buttons from item records and moves a strip to a chosen position. Both typed
 * builders reduce their lists to ItemData pointers and share one building loop, whose callback
 * runs before the function returns.
 */
#include "carousel/ScrollSnapUtility.h"

#include "carousel/ScrollSnapItem.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"

namespace glimora {

// The pointers in `records` must not be null. An empty template or one without the button
// component returns early and skips `then`, whereas an empty record list still calls it with an
// empty vector. `then` gets the vector by reference, so its changes reach the caller.
std::vector<ScrollSnapItem*> ScrollSnapUtility::CreateSnapItem(
    const engine::ObjectTemplate& tpl, const std::vector<const ItemData*>& records,
    ui::RectTransform& content, Built then) {
  std::vector<ScrollSnapItem*> made;
  if (!tpl) return made;
  engine::Scene& scene = content.scene();
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& obj = scene.instantiate(tpl, &content.object().transform());
    auto* item = obj.getComponent<ScrollSnapItem>();
    if (!item) {
      // A template without the button behaviour builds nothing.
      scene.destroyImmediate(obj);
      return {};
    }
    obj.setName(std::to_string(i) + "_" + records[i]->name);
    item->itemNumber = static_cast<std::int32_t>(i);
    if (auto* icon = item->icon.get()) icon->setSprite(records[i]->image);
    made.push_back(item);
  }
  // Three records mark the button numbered 2; a lone button stays unmarked.
  if (made.size() > 1) made.back()->lastButton = true;
  if (then) then(made);
  return made;
}

std::vector<ScrollSnapItem*> ScrollSnapUtility::CreateSnapItemScroll(
    const engine::ObjectTemplate& tpl, const std::vector<SnapItemData>& items,
    ui::RectTransform& content, Built then) {
  // Pointers avoid copying or slicing the records; they point into `items`, which outlives this
  // call.
  std::vector<const ItemData*> records;
  for (const auto& i : items)
    records.push_back(&i);
  return CreateSnapItem(tpl, records, content, std::move(then));
}

std::vector<ScrollSnapItem*> ScrollSnapUtility::CreateSnapItemFeatureScroll(
    const engine::ObjectTemplate& tpl, const std::vector<SnapItemFeatureData>& items,
    ui::RectTransform& content, Built then) {
  std::vector<const ItemData*> records;
  for (const auto& i : items)
    records.push_back(&i);
  return CreateSnapItem(tpl, records, content, std::move(then));
}

void ScrollSnapUtility::SelectItemToSnap(ui::ScrollSnap& control, int itemNumber,
                                         std::function<void()> then) {
  auto status =
      control.moveTo({ui::ScrollSnap::IndexType::PositionIndex, itemNumber, false, animationTime});
  if (!status) {
    engine::Log::line("ScrollSnapUtility.SelectItemToSnap - Error: " + status.message());
    return;
  }
  // Runs within this call, once moveTo has reported success.
  if (then) then();
}

}  // namespace glimora
