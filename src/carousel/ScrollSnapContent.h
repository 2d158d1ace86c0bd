// One carousel strip: the content row of a horizontal scroll view holding the buttons. It
// builds its buttons, scales the centred one up, and raises the selection event once a button
// has settled in the centre. The main strip builds itself from the catalogue when it first runs;
// the variant strip is rebuilt for each selected item with variants.
//
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/ScrollSnap.h"
#include "play/SnapItemData.h"

namespace glimora {

class ScrollSnapItem;

class ScrollSnapContent : public engine::Component {
 public:
  static constexpr float ACTIVE_SCALE = 1.344444f;

  bool useAsParentScroll = false;
  engine::Handle<ScrollSnapContent> scrollSnapContentOther;
  engine::ObjectTemplate scrollItemPrefab;
  bool scaleIconOnActive = true;
  float offset = 10.0f;

  engine::Handle<ui::ScrollSnap> contentScrollSnapHorizontal;
  engine::Handle<ScrollSnapItem> ActiveScrollSnapItem;

  const std::vector<engine::Handle<ScrollSnapItem>>& scrollSnapItems() const { return items_; }

  static inline engine::ClassEvent<ScrollSnapContent> OnLastItemSelectedEvent;
  static inline engine::ClassEvent<ScrollSnapContent, ScrollSnapContent&, int, bool>
      OnParentScrollSelectItemEvent;
  static inline engine::ClassEvent<ScrollSnapContent, ScrollSnapContent&, ScrollSnapContent&, int,
                                   bool>
      OnChildScrollSelectItemEvent;
  static inline engine::ClassEvent<ScrollSnapContent, bool> OnScrollActiveEvent;

  engine::Routine CheckForUnlockDateAndCreate(std::vector<SnapItemData> items,
                                              std::function<void(std::vector<SnapItemData>&)> then);
  void CreateSnapItemScroll(const std::vector<SnapItemData>& items);
  void CreateSnapItemChildScroll(const std::vector<SnapItemFeatureData>& features,
                                 int activeSnapItemNumber, const std::string& parentName);
  engine::Routine SelectItem(engine::Handle<ScrollSnapItem> item, std::function<void()> then);
  engine::Routine SelectItemAndSnap(int itemNumber, std::function<void()> then);
  // The scroll-snap control on the strip's scroll view, found or added there.
  ui::ScrollSnap* CheckForContentScrollSnapHorizontal();
  void ClearChildren();
  void AddScrollEventOnScroll();

  // The index of a settled selection among the buttons; -1 when it is none of them.
  int indexOf(const ScrollSnapItem* item) const;
  ui::ScrollRect* scrollRect() const { return scrollRect_.get(); }
  engine::SceneObject* scrollView() const;

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onFirstRun() override;
  void onDestroyed() override;

 private:
  void HandleOnFireworkStartedEvent();
  void HandleOnFireworkEndEvent();
  void onScrolled();
  void startSelect(engine::Handle<ScrollSnapItem> item);

  engine::Handle<ui::ScrollRect> scrollRect_;
  engine::Handle<ui::RectTransform> rectTransform_;
  int lastSnapItemNumber = 0;
  bool showBonusPopup = false;
  engine::RoutineHandle itemSelectCoroutine;
  std::vector<engine::Handle<ScrollSnapItem>> items_;
  engine::Connection started_, ended_, scrolled_;
  int generation_ = 0;
};

}  // namespace glimora
