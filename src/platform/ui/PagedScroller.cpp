/*
 * Makes a ScrollRect stop on whole pages. Drags and goToScreen() both end in settle(), which picks
 * the content position for a page and either jumps or tweens there; finish() then closes the move
 * and reports the page. While moving_ is set the scroller is driving the ScrollRect, so each path
 * that clears it also calls endDriven(). Page positions come from distributePages(), which is run
 * again when the page count or page width differs from the last layout.
 */
#include "platform/ui/PagedScroller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Scene.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {

void PagedScroller::onCreated() {
  UiSystem::of(scene()).addPager(*this);
  if (ScrollRect* s = getComponent<ScrollRect>()) {
    scroll_ = s->handleAs<ScrollRect>();
    drag_ = s->hookDrags(
        [this] {
          if (moving_) {  // the finger takes over: the move ends without settling
            tween_.cancel();
            tween_ = {};
            moving_ = false;
            scroll_->endDriven();
          }
          // Kept for the end of the drag, where a swipe is judged against the page and position it
          // started from.
          dragStartPage_ = nearestPage();
          RectTransform* c = scroll_->content();
          dragStartX_ = c ? c->anchoredPosition().x : 0.0f;
          onSelectionChangeStart.raise();
        },
        [this] {
          ScrollRect* sr = scroll_.get();
          RectTransform* c = sr ? sr->content() : nullptr;
          if (!c) return;
          const float pw = effectivePageWidth();
          const float moved = c->anchoredPosition().x - dragStartX_;
          const float speed = sr->velocity().x;
          int page = nearestPage();
          // Content moving left (negative) shows the next page.
          if (page == dragStartPage_) {
            // A short or quick swipe still turns the page when the nearest one has not changed.
            // With a page width of 400 and swipeFraction 0.25, a move of -120 passes -100 and goes
            // one page on. The result may lie outside the list; settle() clamps it.
            if (speed < -swipeSpeed || moved < -swipeFraction * pw) page = dragStartPage_ + 1;
            if (speed > swipeSpeed || moved > swipeFraction * pw) page = dragStartPage_ - 1;
          }
          settle(page, false);
        });
  }
}

void PagedScroller::onFirstRun() {
  distributePages();
  // Jumps, so the starting page is in place at once; onSelectionChangeEnd is raised for it, but
  // not onSelectionChangeStart.
  if (pageCount() > 0) settle(startingScreen, true);
}

void PagedScroller::onDestroyed() {
  tween_.cancel();
  if (moving_) {
    moving_ = false;
    if (ScrollRect* s = scroll_.get()) s->endDriven();
  }
  drag_ = {};
  if (auto* ui = UiSystem::find(scene())) ui->removePager(*this);
}

std::vector<RectTransform*> PagedScroller::pages() const {
  ScrollRect* s = scroll_.get();
  return s ? s->activeContentItems() : std::vector<RectTransform*>{};
}

int PagedScroller::pageCount() const {
  return static_cast<int>(pages().size());
}

float PagedScroller::viewportWidth() const {
  ScrollRect* s = scroll_.get();
  RectTransform* v = s ? s->viewport() : nullptr;
  return v ? v->size().x : 0.0f;
}

float PagedScroller::effectivePageWidth() const {
  return pageWidth > 0.0f ? pageWidth : viewportWidth();
}

void PagedScroller::distributePages() {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content() : nullptr;
  if (!content) return;
  const float pw = effectivePageWidth();
  const float vw = viewportWidth();
  auto list = pages();
  const int n = static_cast<int>(list.size());
  // Page 0 is centred with the content's left edge on the viewport's; page i with the content
  // moved left by i page widths. The lead-in makes room to centre the first and last pages.
  const float lead = (vw - pw) * 0.5f;
  // For a viewport of 500 and three pages of 400, lead is 50 and the content is 1300 wide. Page
  // centres fall at 250, 650 and 1050, so moving the content to -400 brings page 1 to 250, the
  // middle of the viewport.
  content->setAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
  content->setPivot({0.0f, 0.5f});
  content->setSizeDelta({std::max(0, n) * pw + 2.0f * lead, 0.0f});
  for (int i = 0; i < n; ++i) {
    RectTransform* page = list[static_cast<std::size_t>(i)];
    // Read before the anchors change, since the size delta that restores it depends on them.
    Vec2 size = page->size();
    page->setAnchors({0.0f, 0.5f}, {0.0f, 0.5f});
    page->setPivot({0.5f, 0.5f});
    page->setSizeDelta(size);
    page->setAnchoredPosition({lead + (static_cast<float>(i) + 0.5f) * pw, 0.0f});
  }
  // What settle() and lateUpdate() compare with to notice that the layout is out of date.
  laidOutCount_ = n;
  laidOutWidth_ = pw;
}

int PagedScroller::nearestPage() const {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content() : nullptr;
  const int n = pageCount();
  // With no content or no pages the answer is -1, which is not a valid index.
  if (!content || n == 0) return -1;
  const float pw = effectivePageWidth();
  if (pw <= 0.0f) return 0;
  // The content moves left as pages advance, hence the sign: x = -620 with pages of 400 gives
  // 1.55, which rounds to page 2.
  int page = static_cast<int>(std::lround(-content->anchoredPosition().x / pw));
  return std::clamp(page, 0, n - 1);
}

int PagedScroller::currentPage() const {
  // During a move this is the destination, not the page passing by.
  return moving_ ? target_ : nearestPage();
}

void PagedScroller::goToScreen(int index, bool jump) {
  if (pageCount() == 0) return;
  onSelectionChangeStart.raise();
  settle(index, jump);
}

void PagedScroller::settle(int page, bool jump) {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content() : nullptr;
  const int n = pageCount();
  if (!content || n == 0) return;
  if (laidOutCount_ != n || laidOutWidth_ != effectivePageWidth()) distributePages();
  page = std::clamp(page, 0, n - 1);
  tween_.cancel();
  // A new target in mid-move keeps the existing driven state, so one beginDriven() is matched by
  // one endDriven().
  if (!moving_) s->beginDriven();
  // Must be set before the jump below, because finish() does nothing unless a move is under way.
  moving_ = true;
  target_ = page;
  s->stopMovement();
  Vec2 to{-static_cast<float>(page) * effectivePageWidth(), content->anchoredPosition().y};
  if (jump || transitionTime <= 0.0f) {
    content->setAnchoredPosition(to);
    // A jump raises onSelectionChangeEnd before settle() returns; an animated move raises it when
    // the tween completes.
    finish();
    return;
  }
  tween_ = Tween::move(*content, to, transitionTime);
  tween_.setEase(ease).setOnComplete([this] { finish(); });
}

void PagedScroller::finish() {
  if (!moving_) return;
  moving_ = false;
  tween_ = {};
  if (ScrollRect* s = scroll_.get()) s->endDriven();
  // Raised last, with the move already closed, so a listener can start another one.
  onSelectionChangeEnd.raise(target_);
}

void PagedScroller::addChild(engine::SceneObject& page) {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content() : nullptr;
  if (!content) return;
  page.transform().setParent(&content->transform(), false);
  page.transform().setAsLastSibling();
  distributePages();
}

std::vector<engine::SceneObject*> PagedScroller::removeAllChildren() {
  std::vector<engine::SceneObject*> out;
  ScrollRect* s = scroll_.get();
  RectTransform* content = s ? s->content() : nullptr;
  if (!content) return out;
  // A copy, because unparenting inside the loop changes the content's own list.
  auto children = content->transform().children();
  for (engine::Transform* t : children) {
    out.push_back(&t->object());
    t->setParent(nullptr, false);
  }
  // The move is dropped without onSelectionChangeEnd, as its target page has been taken away.
  if (moving_) {
    tween_.cancel();
    moving_ = false;
    s->endDriven();
  }
  distributePages();
  content->setAnchoredPosition({0.0f, content->anchoredPosition().y});
  return out;
}

void PagedScroller::lateUpdate(double) {
  // A tween that completes clears moving_ through finish(), so an inactive one here stopped some
  // other way. The ScrollRect is handed back and no end event is raised.
  if (moving_ && !tween_.active()) {
    // The content went away under the move.
    moving_ = false;
    if (ScrollRect* s = scroll_.get()) s->endDriven();
  }
  // Catches pages added, removed or switched on or off elsewhere, and a viewport that changed
  // width. A negative count skips the check.
  if (laidOutCount_ >= 0 &&
      (pageCount() != laidOutCount_ || laidOutWidth_ != effectivePageWidth())) {
    distributePages();
  }
}

}  // namespace glimora::ui
