/*
 * Centres one item of a row by working out the content position that puts it mid-viewport, then
 * setting that position at once or tweening to it. Requests enter through moveTo, which checks
 * them, and the snap after a drag enters through lateUpdate; both end in moveToItem. While a move
 * runs, moving_ is true and the scroll view is held driven. Either stopMove, silently, or
 * finishMove, which raises onMoveEnded, must release it.
 */
#include "platform/ui/ScrollSnap.h"

#include <cmath>
#include <limits>

#include "platform/engine/Scene.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {

ScrollSnap* ScrollSnap::get(engine::SceneObject& scrollView) {
  return scrollView.getComponent<ScrollSnap>();
}

ScrollSnap& ScrollSnap::getOrAdd(engine::SceneObject& scrollView) {
  // A control already marked for destruction is not reused, because its moveTo refuses every
  // request.
  if (ScrollSnap* s = get(scrollView); s && !s->destroyRequested()) return *s;
  return scrollView.addComponent<ScrollSnap>();
}

void ScrollSnap::destroy() {
  stopMove();
  scene().destroy(*this);
}

void ScrollSnap::onCreated() {
  UiSystem::of(scene()).addScrollSnap(*this);
  if (ScrollRect* s = getComponent<ScrollRect>()) {
    follow(*s);
  }
}

void ScrollSnap::follow(ScrollRect& s) {
  // The drag hooks capture this, so onDestroyed has to drop them; assigning drag_ replaces any
  // earlier pair.
  scroll_ = s.handleAs<ScrollRect>();
  // A finger on the row stops a move; the snap waits until it lifts.
  drag_ = s.hookDrags(
      [this] {
        stopMove();
        released_ = false;
      },
      [this] { released_ = true; });
}

void ScrollSnap::onDestroyed() {
  // Cancels the tween, whose completion callback also captures this.
  stopMove();
  drag_ = {};
  if (auto* ui = UiSystem::find(scene())) ui->removeScrollSnap(*this);
}

std::vector<RectTransform*> ScrollSnap::items() const {
  ScrollRect* s = scroll_.get();
  return s ? s->activeContentItems() : std::vector<RectTransform*>{};
}

Vec2 ScrollSnap::centringPosition(RectTransform& content, RectTransform& item) const {
  RectTransform* view = scroll_->viewport();
  Vec2 current = content.anchoredPosition();
  if (!view) return current;
  // The gap is measured on screen but anchored positions are in the parent's space, so it is
  // converted as a vector. With the view centre at 540, the item at 840 and a parent scale of 2,
  // the gap of -300 becomes -150, and a content x of 100 becomes -50. The y stays as it is.
  Vec2 deltaScreen = view->worldCenter() - item.worldCenter();
  RectTransform* parent = content.parentRect();
  RectTransform::Layout pl = parent ? parent->computeLayout() : RectTransform::screenLayout();
  auto inv = pl.toScreen.inverse();
  if (!inv) return current;
  Vec2 delta = inv->applyVector(deltaScreen);
  return {current.x + delta.x, current.y};
}

int ScrollSnap::centeredIndex() const {
  ScrollRect* s = scroll_.get();
  RectTransform* view = s ? s->viewport() : nullptr;
  if (!view) return -1;
  const float centre = view->worldCenter().x;
  int best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  auto list = items();
  for (std::size_t i = 0; i < list.size(); ++i) {
    float d = std::abs(list[i]->worldCenter().x - centre);
    // The strict comparison lets the earlier item win a tie: distances 120, 30, 30 give index 1.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

Status ScrollSnap::moveTo(const MoveRequest& request) {
  if (destroyRequested())
    return Error{"the scroll-snap control on '" + name() + "' is being destroyed"};
  // Written as a negated comparison so that NaN is refused too.
  if (!(request.duration >= 0.0f) || !std::isfinite(request.duration)) {
    return Error{"the move duration must be zero or more seconds, not " +
                 std::to_string(request.duration)};
  }
  ScrollRect* s = scroll_.get();
  if (!s) {
    // A scroll view added after the control is picked up here.
    if ((s = getComponent<ScrollRect>())) {
      follow(*s);
    }
  }
  if (!s) return Error{"'" + name() + "' has no scroll view to snap"};
  RectTransform* content = s->content();
  if (!content) return Error{"the scroll view on '" + name() + "' has no content row"};
  // Items added this frame get their places before we measure them.
  if (LayoutGroup* g = content->layoutGroup()) g->apply();

  int position = request.index;
  if (request.indexType == IndexType::SiblingIndex) {
    const auto& children = content->transform().children();
    if (request.index < 0 || request.index >= static_cast<int>(children.size())) {
      return Error{"child " + std::to_string(request.index) +
                   " does not exist: the content row has " + std::to_string(children.size()) +
                   " children"};
    }
    if (!children[static_cast<std::size_t>(request.index)]->object().activeSelf()) {
      return Error{"child " + std::to_string(request.index) + " of the content row is inactive"};
    }
    // Inactive children hold no position: with children on, off, on, sibling index 2 becomes
    // position 1.
    position = 0;
    for (int i = 0; i < request.index; ++i) {
      if (children[static_cast<std::size_t>(i)]->object().activeSelf()) ++position;
    }
  }
  const int count = static_cast<int>(items().size());
  if (position < 0 || position >= count) {
    return Error{"item " + std::to_string(position) + " does not exist: the strip has " +
                 std::to_string(count) + (count == 1 ? " item" : " items")};
  }
  return moveToItem(position, request.jump, request.duration);
}

// Checks nothing itself: the scroll view and content must exist and the index must be within
// items(), as both callers ensure.
Status ScrollSnap::moveToItem(int index, bool jump, float duration) {
  ScrollRect* s = scroll_.get();
  RectTransform* content = s->content();
  RectTransform* item = items()[static_cast<std::size_t>(index)];
  // Ends an earlier move first, so that two tweens never write the same position and each
  // beginDriven keeps its one endDriven. The interrupted move raises no event.
  stopMove();
  s->stopMovement();
  released_ = false;
  Vec2 target = centringPosition(*content, *item);
  target_ = index;
  moving_ = true;
  s->beginDriven();
  if (jump || duration <= 0.0f) {
    content->setAnchoredPosition(target);
    // On this path onMoveEnded is raised before moveTo returns.
    finishMove();
    return Status::ok();
  }
  tween_ = Tween::move(*content, target, duration);
  tween_.setEase(ease).setOnComplete([this] { finishMove(); });
  return Status::ok();
}

void ScrollSnap::stopMove() {
  tween_.cancel();
  tween_ = {};
  if (moving_) {
    moving_ = false;
    if (ScrollRect* s = scroll_.get()) s->endDriven();
  }
}

void ScrollSnap::finishMove() {
  // Everything is cleared before the event, so a listener can start the next move; the index is
  // copied because that move overwrites target_.
  if (!moving_) return;
  moving_ = false;
  tween_ = {};
  if (ScrollRect* s = scroll_.get()) s->endDriven();
  int index = target_;
  onMoveEnded.raise(index);
}

void ScrollSnap::lateUpdate(double) {
  ScrollRect* s = scroll_.get();
  if (!s) return;
  // A move whose content went away has ended.
  if (moving_ && !tween_.active()) stopMove();
  if (moving_ || s->dragging() || !released_) return;
  // Only horizontal speed counts. At the default limit of 100, a glide at 250 is left to run on
  // and one at 80 snaps.
  if (std::abs(s->velocity().x) > settleSpeed) return;
  int nearest = centeredIndex();
  if (nearest < 0) {
    // With nothing to centre on, the release is forgotten instead of being retried each frame.
    released_ = false;
    return;
  }
  moveToItem(nearest, false, snapDuration);
}

}  // namespace glimora::ui
