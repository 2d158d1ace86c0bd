/*
 * Builds a strip of buttons, snaps one to the centre and turns a settled button into selection
 * events. The parent strip checks unlocks, builds its row, snaps to a starting button and selects
 * it; that selection rebuilds the other strip with the item's variants. Scrolling feeds
 * onScrolled, which scales buttons and restarts SelectItem for a newly centred one. `items_` and
 * `ActiveScrollSnapItem` tie these steps together and are emptied before each rebuild. Much of the
 * work runs in routines, so handles are read again after waits.
 */
#include "carousel/ScrollSnapContent.h"

#include <algorithm>

#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "carousel/ScrollSnapUtility.h"
#include "economy/PopupManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"
#include "play/ARFireworksManager.h"

namespace glimora {
namespace {
engine::StaticsReset resetContent{"ScrollSnapContent", [] { ScrollSnapContent::ResetStatics(); }};

// Decides whether the running firework blocks scrolling: GroundToAir placement, Rangoli and
// Lanterns leave the strip free. It reads the manager's current values at the moment of the call.
bool locksCarousel() {
  auto kind = ARFireworksManager::activeFireworksType;
  return ARFireworksManager::ActiveFireworkPlacementType != ItemData::Placement::GroundToAir &&
         kind != ARFireworksType::Rangoli && kind != ARFireworksType::Lanterns;
}

void setScale(ScrollSnapItem& item, float s) {
  if (auto* rt = item.object().getComponent<ui::RectTransform>()) rt->setLocalScale({s, s, s});
}
// Without a RectTransform the item counts as unscaled.
float scaleOf(const ScrollSnapItem& item) {
  if (auto* rt = item.object().getComponent<ui::RectTransform>()) return rt->localScale().x;
  return 1.0f;
}
void showLabel(ScrollSnapItem& item, bool on) {
  if (auto* label = item.nameLabel()) label->object().setActive(on);
}
}  // namespace

void ScrollSnapContent::ResetStatics() {
  OnLastItemSelectedEvent.clear();
  OnParentScrollSelectItemEvent.clear();
  OnChildScrollSelectItemEvent.clear();
  OnScrollActiveEvent.clear();
}

// --- Lifecycle --------------------------------------------------------------------------------

void ScrollSnapContent::onCreated() {
  if (engine::Transform* parent = transform().parent()) {
    if (auto* sr = parent->object().getComponent<ui::ScrollRect>()) {
      scrollRect_ = sr->handleAs<ui::ScrollRect>();
    }
  }
  if (auto* rt = object().getComponent<ui::RectTransform>()) {
    rectTransform_ = rt->handleAs<ui::RectTransform>();
  }
  // These callbacks capture `this`, which is why onDestroyed resets the connections.
  started_ = ARFireworksManager::OnFireworkStartedEvent.connect(
      [this] { HandleOnFireworkStartedEvent(); });
  ended_ = ARFireworksManager::OnFireworkEndEvent.connect([this] { HandleOnFireworkEndEvent(); });
}

void ScrollSnapContent::onFirstRun() {
  // The variant strip stays empty until the parent strip calls CreateSnapItemChildScroll on it.
  if (!useAsParentScroll) return;
  ScrollSnapManager* manager = ScrollSnapManager::Instance.get();
  if (!manager || manager->snapItemDatas.empty()) return;
  startRoutine(
      "CheckForUnlockDateAndCreate",
      CheckForUnlockDateAndCreate(manager->snapItemDatas, [this](std::vector<SnapItemData>& items) {
        CreateSnapItemScroll(items);
      }));
}

void ScrollSnapContent::onDestroyed() {
  started_ = {};
  ended_ = {};
  scrolled_ = {};
}

engine::SceneObject* ScrollSnapContent::scrollView() const {
  engine::Transform* parent = transform().parent();
  return parent ? &parent->object() : nullptr;
}

int ScrollSnapContent::indexOf(const ScrollSnapItem* item) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

// --- Building ---------------------------------------------------------------------------------

engine::Routine ScrollSnapContent::CheckForUnlockDateAndCreate(
    std::vector<SnapItemData> items, std::function<void(std::vector<SnapItemData>&)> then) {
  // Holds the highest unlocked index, not a count: flags true, false, true give 2. It stays -1
  // when nothing is unlocked.
  int lastUnlocked = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].unlocked = ScrollSnapManager::UnlockScrollSnapItem(items[i]);
    if (items[i].unlocked) lastUnlocked = static_cast<int>(i);
  }
  // `items` is the routine's own copy, so the flags are written back to the manager by index,
  // within the shorter of the two lists.
  if (auto* m = ScrollSnapManager::Instance.get()) {
    for (std::size_t i = 0; i < items.size() && i < m->snapItemDatas.size(); ++i)
      m->snapItemDatas[i].unlocked = items[i].unlocked;
  }
  co_await engine::nextFrame();
  // With three items and `lastUnlocked` 1, `next` is 2 and that item gets the tag. With
  // `lastUnlocked` 2, `next` equals the size, so the closing tag is set instead, whatever
  // `enableTag` says.
  const int next = lastUnlocked + 1;
  if (auto* m = ScrollSnapManager::Instance.get()) {
    if (m->enableTag && next < static_cast<int>(items.size())) {
      m->SetupNextLaunchTag(items[static_cast<std::size_t>(next)]);
    }
    if (next == static_cast<int>(items.size())) {
      m->SetupNextLaunchTag(ScrollSnapManager::HAPPY_DIWALI, true);
    }
  }
  // The strip is not built until the popup manager exists, because the bonus setting read below
  // decides which button it starts on.
  auto hubReady = engine::waitUntil([] { return static_cast<bool>(PopupManager::Instance); });
  co_await hubReady;
  // The bonus popup is considered only once the third item or a later one is unlocked.
  if (lastUnlocked >= 2) {
    if (auto* hub = PopupManager::Instance.get()) {
      auto data = hub->SetBonusPopupDataToShow(
          items[static_cast<std::size_t>(lastUnlocked)].FireworksType, nullptr);
      if (data) showBonusPopup = engine::Prefs::getInt(data->showPopupString, 0) == 1;
    }
  }
  // With nothing unlocked the callback is skipped and the strip is not built.
  if (lastUnlocked >= 0 && then) then(items);
}

void ScrollSnapContent::ClearChildren() {
  items_.clear();
  ActiveScrollSnapItem = {};
  std::vector<engine::SceneObject*> children;
  // Children are gathered first because destroying them at once would change the list being
  // walked.
  for (engine::Transform* c : transform().children())
    children.push_back(&c->object());
  for (engine::SceneObject* c : children)
    scene().destroyImmediate(*c);
}

void ScrollSnapContent::CreateSnapItemScroll(const std::vector<SnapItemData>& records) {
  ClearChildren();
  ui::RectTransform* content = rectTransform_.get();
  if (!content) return;
  ++generation_;
  auto made = ScrollSnapUtility::CreateSnapItemScroll(
      scrollItemPrefab, records, *content, [this](std::vector<ScrollSnapItem*>& buttons) {
        if (buttons.empty()) return;
        // With the bonus popup set, the strip starts on its last button, so five buttons give
        // index 4; otherwise it starts on the first.
        lastSnapItemNumber = showBonusPopup ? static_cast<int>(buttons.size()) - 1 : 0;
        // SelectItemAndSnap waits before it snaps, so the loop below has filled `items_` by the
        // time this callback uses it. The scroll listener is attached only in that callback, after
        // the start of the snap has been arranged.
        startRoutine("SelectItemAndSnap", SelectItemAndSnap(lastSnapItemNumber, [this] {
                       AddScrollEventOnScroll();
                       if (lastSnapItemNumber < static_cast<int>(items_.size())) {
                         startSelect(items_[static_cast<std::size_t>(lastSnapItemNumber)]);
                       }
                     }));
        // The starting button is scaled by hand, since the scroll listener that normally does it
        // may not be attached yet.
        setScale(*buttons[static_cast<std::size_t>(lastSnapItemNumber)], ACTIVE_SCALE);
      });
  // Buttons and records are matched by index, so the utility must return them in record order and
  // no more of them than there are records.
  for (std::size_t i = 0; i < made.size(); ++i) {
    ScrollSnapItem& b = *made[i];
    const SnapItemData& r = records[i];
    b.snapItemFeatureDatas = r.snapItemFeatureDatas;
    b.itemToCreateInAR = r.itemPrefab;
    b.placement = r.placement;
    b.itemCostToUse = r.itemCost;
    b.itemName = r.name;
    b.fireworksType = r.FireworksType;
    b.isParentScrollItem = true;
    b.isOneTimeCost = r.isOneTimeCost;
    b.isSharedExp = r.isSharedExp;
    b.ONE_TIME_PURCHASE_FLAG = r.oneTimeCostKey();
    if (auto* label = b.nameLabel()) label->setText(r.name);
    items_.push_back(b.handleAs<ScrollSnapItem>());
  }
}

void ScrollSnapContent::CreateSnapItemChildScroll(const std::vector<SnapItemFeatureData>& features,
                                                  int activeSnapItemNumber,
                                                  const std::string& parentName) {
  ClearChildren();
  ui::RectTransform* content = rectTransform_.get();
  if (!content) return;
  if (!useAsParentScroll) {
    // The old control belongs to the row just cleared. Dropping the handle makes
    // CheckForContentScrollSnapHorizontal find or add a control for the new row.
    if (auto* control = contentScrollSnapHorizontal.get()) control->destroy();
    contentScrollSnapHorizontal = {};
  }
  std::vector<SnapItemFeatureData> records = features;
  // Variants go through no unlock check of their own; they are all marked open on this local copy.
  for (auto& r : records)
    r.unlocked = true;
  // A snap still pending for the previous row would otherwise act on the new one with an outdated
  // index.
  stopRoutine("SelectItemAndSnap");
  auto made = ScrollSnapUtility::CreateSnapItemFeatureScroll(
      scrollItemPrefab, records, *content,
      [this, activeSnapItemNumber](std::vector<ScrollSnapItem*>&) {
        startRoutine("SelectItemAndSnap", SelectItemAndSnap(activeSnapItemNumber, [this] {
                       AddScrollEventOnScroll();
                       // Already centred: the move does not scroll, so settle on it directly.
                       onScrolled();
                     }));
      });
  for (std::size_t i = 0; i < made.size(); ++i) {
    ScrollSnapItem& b = *made[i];
    b.object().setName(std::to_string(i) + "_" + parentName);
    b.itemName = records[i].name;
    b.itemToCreateInAR = records[i].itemPrefab;
    if (auto* label = b.nameLabel()) label->setText(records[i].name);
    items_.push_back(b.handleAs<ScrollSnapItem>());
  }
}

// --- Snapping and selecting -------------------------------------------------------------------

ui::ScrollSnap* ScrollSnapContent::CheckForContentScrollSnapHorizontal() {
  // A handle can still resolve to a control that is already marked for destruction, so that case
  // is excluded before reuse.
  if (auto* c = contentScrollSnapHorizontal.get(); c && !c->destroyRequested()) return c;
  engine::SceneObject* view = scrollView();
  if (!view) {
    engine::Log::line("CheckForContentScrollSnapHorizontal - Error: the strip has no scroll view");
    return nullptr;
  }
  ui::ScrollSnap& control = ui::ScrollSnap::getOrAdd(*view);
  contentScrollSnapHorizontal = control.handleAs<ui::ScrollSnap>();
  return &control;
}

engine::Routine ScrollSnapContent::SelectItemAndSnap(int itemNumber, std::function<void()> then) {
  co_await engine::wait(ScrollSnapUtility::animationTime);
  // This first lookup adds the control if needed, which gives it a frame before use. The second
  // lookup covers a control replaced or destroyed in that frame.
  ui::ScrollSnap* control = CheckForContentScrollSnapHorizontal();
  co_await engine::nextFrame();
  control = CheckForContentScrollSnapHorizontal();
  if (!control) co_return;
  ScrollSnapUtility::SelectItemToSnap(*control, itemNumber, std::move(then));
}

void ScrollSnapContent::startSelect(engine::Handle<ScrollSnapItem> item) {
  // Only the latest centred item may settle; a selection still waiting for an earlier one is
  // cancelled.
  if (itemSelectCoroutine.id != 0) stopRoutine(itemSelectCoroutine);
  itemSelectCoroutine = startRoutine(SelectItem(std::move(item), nullptr));
}

engine::Routine ScrollSnapContent::SelectItem(engine::Handle<ScrollSnapItem> item,
                                              std::function<void()> then) {
  const bool main = useAsParentScroll;
  // On the parent strip the selection waits until the item has its template. A destroyed item also
  // ends the wait and is caught by the check after it.
  auto ready = engine::waitUntil([item, main] {
    ScrollSnapItem* i = item.get();
    return !i || i->hasTemplate() || !main;
  });
  co_await ready;
  if (!item) co_return;
  // Set before the delay so that further scroll events over the same button do not restart this
  // routine in onScrolled.
  ActiveScrollSnapItem = item;
  CheckForContentScrollSnapHorizontal();
  // During this pause a different centred button can cancel the selection through startSelect, so
  // quick passes raise no selection event.
  co_await engine::wait(ScrollSnapUtility::animationTime);
  OnScrollActiveEvent.raise(false);
  ScrollSnapItem* active = ActiveScrollSnapItem.get();
  if (!active) co_return;
  if (active->isParentScrollItem && active->lastButton) OnLastItemSelectedEvent.raise();
  const int snapPosition = indexOf(active);
  engine::Handle<ScrollSnapContent> self = handleAs<ScrollSnapContent>();
  if (main) {
    OnParentScrollSelectItemEvent.raise(*this, snapPosition, true);
    // A listener may have destroyed this strip, so members are touched again only if the handle
    // still resolves.
    if (!self) co_return;
    if ((active = ActiveScrollSnapItem.get())) {
      showLabel(*active, false);
      // An item without variants leaves the other strip's current row as it is.
      if (!active->snapItemFeatureDatas.empty()) {
        if (ScrollSnapContent* other = scrollSnapContentOther.get()) {
          other->CreateSnapItemChildScroll(active->snapItemFeatureDatas, active->childSelectedItem,
                                           active->itemName);
        }
      }
    }
  } else {
    ScrollSnapContent* other = scrollSnapContentOther.get();
    if (other) {
      if (ScrollSnapItem* parentItem = other->ActiveScrollSnapItem.get()) {
        // Remembers the chosen variant on the parent item; when that item is selected again, the
        // variant strip is built with this number as its starting button.
        parentItem->childSelectedItem = active->itemNumber;
      }
      OnChildScrollSelectItemEvent.raise(*this, *other, snapPosition, true);
    }
  }
  if (then) then();
}

void ScrollSnapContent::AddScrollEventOnScroll() {
  // With scaling off no listener is attached, so scrolling neither resizes buttons nor selects the
  // centred one.
  if (!scaleIconOnActive) return;
  ui::ScrollRect* sr = scrollRect_.get();
  if (!sr) return;
  scrolled_ = sr->onValueChanged.connect([this](engine::Vec2) { onScrolled(); });
}

void ScrollSnapContent::onScrolled() {
  // Reports scrolling first; a centred button found below reports false again, so between buttons
  // the last value stays true.
  OnScrollActiveEvent.raise(true);
  ui::RectTransform* content = rectTransform_.get();
  if (!content) return;
  const float c = content->offsetMin().x;
  // Iterates over a copy because listeners and selections started in the loop may change `items_`.
  std::vector<engine::Handle<ScrollSnapItem>> buttons = items_;
  for (auto& h : buttons) {
    ScrollSnapItem* b = h.get();
    if (!b || b->destroyRequested()) continue;
    auto* rt = b->object().getComponent<ui::RectTransform>();
    if (!rt) continue;
    const float p = rt->anchoredPosition().x;
    // A button is centred when its x lies strictly within `offset` of -c. With c = -200 and
    // `offset` 10, x must be above 190 and below 210, so 200 counts and 190 does not.
    const bool centred = -c - offset < p && p < offset - c;
    setScale(*b, centred ? ACTIVE_SCALE : 1.0f);
    if (centred && b != ActiveScrollSnapItem.get()) {
      startSelect(h);
      if (b->isParentScrollItem) {
        if (auto* m = ScrollSnapManager::Instance.get()) m->PlayNextTagAnimation(b->lastButton);
      }
    }
    if (centred) OnScrollActiveEvent.raise(false);
    // The exact comparison works because setScale wrote either 1.0f or ACTIVE_SCALE just above;
    // the label is hidden on the enlarged button.
    if (b->isParentScrollItem) showLabel(*b, scaleOf(*b) == 1.0f);
  }
}

// --- Locking while a firework burns -----------------------------------------------------------

void ScrollSnapContent::HandleOnFireworkStartedEvent() {
  // The start and end handlers each evaluate this anew, so the manager's placement and kind must
  // still be the same at the end for scrolling to be released.
  if (!locksCarousel()) return;
  if (auto* sr = scrollRect_.get()) sr->setHorizontal(false);
}

void ScrollSnapContent::HandleOnFireworkEndEvent() {
  if (!locksCarousel()) return;
  if (auto* sr = scrollRect_.get()) sr->setHorizontal(true);
}

}  // namespace glimora
