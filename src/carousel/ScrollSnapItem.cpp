/*
 * Handles taps on a strip button and disables the button while a blocking firework runs. A tap
 * looks up the strip on the parent object, does the extra work for its kind of item, then asks the
 * snap control to centre the button. Selection is not made here: it follows from the strip's own
 * scroll handling.
 */
#include "carousel/ScrollSnapItem.h"

#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapManager.h"
#include "carousel/ScrollSnapUtility.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "play/ARFireworksManager.h"

namespace glimora {
namespace {
engine::StaticsReset resetItem{"ScrollSnapItem", [] { ScrollSnapItem::ResetStatics(); }};

// Rockets, decorations and lanterns leave the carousel free while they burn.
bool locksCarousel() {
  auto kind = ARFireworksManager::activeFireworksType;
  return ARFireworksManager::ActiveFireworkPlacementType != ItemData::Placement::GroundToAir &&
         kind != ARFireworksType::Rangoli && kind != ARFireworksType::Lanterns;
}
}  // namespace

void ScrollSnapItem::ResetStatics() {
  OnARWorldMapLoadedEvent.clear();
}

ScrollSnapContent* ScrollSnapItem::strip() const {
  engine::Transform* parent = transform().parent();
  // Only the direct parent is searched, so a button must sit immediately under its strip's content
  // object.
  return parent ? parent->object().getComponent<ScrollSnapContent>() : nullptr;
}

ui::Text* ScrollSnapItem::nameLabel() const {
  // The label is expected on the first child; other children are not searched.
  if (transform().childCount() == 0) return nullptr;
  return transform().child(0)->object().getComponent<ui::Text>();
}

void ScrollSnapItem::onCreated() {
  if (auto* b = object().getComponent<ui::Button>()) {
    button = b->handleAs<ui::Button>();
    b->addListener([this] { OnTap(); });
  }
  // An icon assigned beforehand is kept; the object's own image is just a fallback.
  if (!icon) {
    if (auto* i = object().getComponent<ui::Image>()) icon = i->handleAs<ui::Image>();
  }
  started_ = ARFireworksManager::OnFireworkStartedEvent.connect(
      [this] { HandleOnFireworkStartedEvent(); });
  ended_ = ARFireworksManager::OnFireworkEndEvent.connect([this] { HandleOnFireworkEndEvent(); });
}

void ScrollSnapItem::onDestroyed() {
  started_ = {};
  ended_ = {};
}

void ScrollSnapItem::HandleOnFireworkStartedEvent() {
  if (!locksCarousel()) return;
  if (auto* b = button.get()) b->setInteractable(false);
}

void ScrollSnapItem::HandleOnFireworkEndEvent() {
  if (!locksCarousel()) return;
  if (auto* b = button.get()) b->setInteractable(true);
}

void ScrollSnapItem::OnTap() {
  ScrollSnapContent* content = strip();
  if (!content) return;
  if (!isParentScrollItem) {
    if (ScrollSnapContent* other = content->scrollSnapContentOther.get()) {
      ScrollSnapItem* parentItem = other->ActiveScrollSnapItem.get();
      // A tapped variant lends its sprite to the active parent item, so the parent strip shows the
      // chosen variant.
      if (parentItem && parentItem->icon && icon) parentItem->icon->setSprite(icon->sprite());
    }
  } else if (fireworksType == ARFireworksType::Rangoli) {
    OnARWorldMapLoadedEvent.raise();
  }
  ui::ScrollSnap* control = content->CheckForContentScrollSnapHorizontal();
  if (!control) return;
  // The flags are copied so that the callback does not depend on this item, which a strip rebuild
  // may destroy before it runs.
  const bool parentItem = isParentScrollItem;
  const bool last = lastButton;
  ScrollSnapUtility::SelectItemToSnap(*control, itemNumber, [parentItem, last] {
    if (!parentItem) return;
    if (auto* m = ScrollSnapManager::Instance.get()) m->PlayNextTagAnimation(last);
  });
}

}  // namespace glimora
