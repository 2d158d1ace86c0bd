// The paged horizontal scroller: a scroll view whose content children are pages, one centred
// at a time.
//
// It lives on the scroll view's object (next to its ScrollRect) and lays the pages out itself:
// page i sits `pageWidth` after page i-1, centred vertically, and the content is sized so that
// every page can be centred. A swipe flips to the next or previous page (a fast one even when
// short); a slow drag settles on the nearest page. Each settling raises
// `onSelectionChangeEnd` with the page, also when it is the page it started from.
//
// Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Tween.h"

namespace glimora::ui {

class PagedScroller final : public engine::Component {
 public:
  // 0: the viewport's width.
  float pageWidth = 0.0f;
  float transitionTime = 0.25f;
  Ease ease = Ease::OutCubic;
  // Release speed (content units per second) above which a drag flips a page.
  float swipeSpeed = 500.0f;
  // Drag distance, as a fraction of a page, beyond which a slow drag flips a page.
  float swipeFraction = 0.25f;
  int startingScreen = 0;

  int pageCount() const;
  std::vector<RectTransform*> pages() const;
  // The page being moved to, else the page nearest the centre; -1 without pages.
  int currentPage() const;
  // Clamped into the pages; nothing happens without pages.
  void goToScreen(int index, bool jump = false);
  void nextScreen() { goToScreen(currentPage() + 1); }
  void previousScreen() { goToScreen(currentPage() - 1); }

  // Appends `page` as the last page (reparented under the content).
  void addChild(engine::SceneObject& page);
  // Takes every page out (they become root objects) and returns them, for the caller to
  // destroy or reuse.
  std::vector<engine::SceneObject*> removeAllChildren();

  engine::Event<> onSelectionChangeStart;
  engine::Event<int> onSelectionChangeEnd;

  ScrollRect* scrollRect() const { return scroll_.get(); }
  // Places the pages (done by itself whenever their number changes).
  void distributePages();

  // The interface's systems stage, after the scroll views.
  void lateUpdate(double dt);

 protected:
  void onCreated() override;
  void onFirstRun() override;
  void onDestroyed() override;

 private:
  float effectivePageWidth() const;
  float viewportWidth() const;
  int nearestPage() const;
  void settle(int page, bool jump);
  void finish();

  engine::Handle<ScrollRect> scroll_;
  ScrollRect::DragHooks drag_;
  TweenHandle tween_;
  bool moving_ = false;
  int target_ = -1;
  int laidOutCount_ = -1;
  float laidOutWidth_ = -1.0f;
  int dragStartPage_ = 0;
  float dragStartX_ = 0.0f;
};

}  // namespace glimora::ui
