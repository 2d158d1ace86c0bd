/*
 * Moves a content rectangle under a viewport, by dragging and by its own motion afterwards. A drag
 * places the content at its start position plus the finger's travel; lateUpdate measures the speed
 * meanwhile, and after release carries the content on by inertia or springs it back to the edge.
 * Both rely on calculateOffset, which says how far the content must shift to cover the view again.
 * Bounds and pointer positions are expressed in the space of the content's parent, so differences
 * between them can be added straight to the anchored position.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/SceneObject.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {
namespace {

// How far an elastic view gives when dragged `over` past its edge (a rubber band).
float rubberDelta(float over, float viewSize) {
  if (viewSize <= 0.0f) return 0.0f;
  // Grows ever more slowly and stays below the view size: 100 past the edge of a 100 long view
  // gives about 35.5. The sign follows `over`.
  return (1.0f - 1.0f / (std::abs(over) * 0.55f / viewSize + 1.0f)) * viewSize *
         (over < 0.0f ? -1.0f : 1.0f);
}

// A critically damped spring towards `target` (the usual smooth-damp).
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  // Approximates exp(-x), so a long frame still moves towards the target instead of blowing up.
  const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  if ((target - current > 0.0f) == (out > target)) {
    out = target;
    velocity = dt > 0.0f ? (out - target) / dt : 0.0f;
  }
  return out;
}

}  // namespace

std::vector<RectTransform*> ScrollRect::activeContentItems() const {
  std::vector<RectTransform*> out;
  RectTransform* c = content();
  if (!c) return out;
  for (engine::Transform* t : c->transform().children()) {
    if (!t->object().activeSelf()) continue;
    if (auto* r = t->object().getComponent<RectTransform>()) out.push_back(r);
  }
  return out;
}

void ScrollRect::onCreated() {
  UiSystem::of(scene()).addScrollRect(*this);
}

void ScrollRect::onDisabled() {
  // A drag cut short still raises its end, and the flag is cleared first so that a later onEndDrag
  // does not raise it again.
  if (dragging_) {
    dragging_ = false;
    onDragEnded.raise();
  }
}

void ScrollRect::onDestroyed() {
  if (auto* ui = UiSystem::find(scene())) ui->removeScrollRect(*this);
}

void ScrollRect::setContent(RectTransform* content) {
  content_ = content ? content->handleAs<RectTransform>() : engine::Handle<RectTransform>();
  // Forgets the last frame, so the jump to other content neither counts as drag speed nor raises
  // onValueChanged.
  havePrev_ = false;
}

RectTransform* ScrollRect::viewport() const {
  if (RectTransform* v = viewport_.get()) return v;
  return getComponent<RectTransform>();
}

void ScrollRect::setViewport(RectTransform* viewport) {
  viewport_ = viewport ? viewport->handleAs<RectTransform>() : engine::Handle<RectTransform>();
  havePrev_ = false;
}

// --- Bounds -----------------------------------------------------------------------------------

namespace {
std::optional<Affine2> screenToParentOf(const RectTransform& content) {
  RectTransform* parent = content.parentRect();
  RectTransform::Layout l = parent ? parent->computeLayout() : RectTransform::screenLayout();
  return l.toScreen.inverse();
}
}  // namespace

ScrollRect::Bounds ScrollRect::viewBounds() const {
  Bounds b;
  RectTransform* content = content_.get();
  RectTransform* view = viewport();
  if (!content || !view) return b;
  auto toParent = screenToParentOf(*content);
  if (!toParent) return b;
  auto corners = view->worldCorners();
  // Starts from a real corner, so the default bounds do not widen the result.
  b.min = b.max = toParent->apply(corners[0]);
  for (const Vec2& c : corners) {
    Vec2 p = toParent->apply(c);
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

ScrollRect::Bounds ScrollRect::contentBounds() const {
  Bounds b;
  RectTransform* content = content_.get();
  if (!content) return b;
  auto toParent = screenToParentOf(*content);
  if (!toParent) return b;
  auto corners = content->worldCorners();
  b.min = b.max = toParent->apply(corners[0]);
  for (const Vec2& c : corners) {
    Vec2 p = toParent->apply(c);
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  // Content smaller than the view is treated as view-sized around its pivot, so it rests
  // where its pivot puts it instead of bouncing between the edges.
  Bounds view = viewBounds();
  Vec2 excess = view.size() - b.size();
  Vec2 pivot = content->pivot();
  for (int i = 0; i < 2; ++i) {
    if (excess[i] > 0.0f) {
      // In a view 100 high, content 60 high with pivot 1 has 40 to spare: the lower bound drops by
      // 40 and the upper one stays.
      b.min[i] -= excess[i] * pivot[i];
      b.max[i] += excess[i] * (1.0f - pivot[i]);
    }
  }
  return b;
}

// The shift that brings the content back over the view after a move by `delta`. With the view at 0
// to 100 and content at 0 to 300, a delta of 20 leaves a gap at the low edge and gives -20;
// disabled axes give 0.
Vec2 ScrollRect::calculateOffset(Vec2 delta) const {
  Vec2 offset(0.0f);
  if (movementType_ == MovementType::Unrestricted) return offset;
  Bounds view = viewBounds();
  Bounds content = contentBounds();
  Vec2 min = content.min + delta;
  Vec2 max = content.max + delta;
  const bool axes[2] = {horizontal_, vertical_};
  for (int i = 0; i < 2; ++i) {
    if (!axes[i]) continue;
    if (min[i] > view.min[i] + 0.001f) {
      offset[i] = view.min[i] - min[i];
    } else if (max[i] < view.max[i] - 0.001f) {
      offset[i] = view.max[i] - max[i];
    }
  }
  return offset;
}

Vec2 ScrollRect::normalizedPosition() const {
  Bounds view = viewBounds();
  Bounds content = contentBounds();
  Vec2 out(0.0f);
  for (int i = 0; i < 2; ++i) {
    float hidden = content.size()[i] - view.size()[i];
    if (hidden <= 0.0f) {
      out[i] = view.min[i] > content.min[i] ? 1.0f : 0.0f;
    } else {
      // View 100 long, content 300 long and starting 50 before the view: 50 / 200 = 0.25.
      out[i] = (view.min[i] - content.min[i]) / hidden;
    }
  }
  return out;
}

void ScrollRect::setNormalizedPosition(Vec2 p) {
  RectTransform* content = content_.get();
  if (!content) return;
  Bounds view = viewBounds();
  Bounds bounds = contentBounds();
  Vec2 pos = content->anchoredPosition();
  for (int i = 0; i < 2; ++i) {
    float hidden = bounds.size()[i] - view.size()[i];
    // Inverse of normalizedPosition(): 0.25 with 200 hidden puts the content's low edge 50 before
    // the view's. Values outside 0 to 1 are not clamped.
    float wantedMin = view.min[i] - p[i] * hidden;
    pos[i] += wantedMin - bounds.min[i];
  }
  content->setAnchoredPosition(pos);
}

void ScrollRect::setHorizontalNormalizedPosition(float x) {
  setNormalizedPosition({x, normalizedPosition().y});
}

// --- Dragging ---------------------------------------------------------------------------------

std::optional<Vec2> ScrollRect::pointerInContentParent(Vec2 screen) const {
  RectTransform* content = content_.get();
  if (!content) return std::nullopt;
  auto toParent = screenToParentOf(*content);
  if (!toParent) return std::nullopt;
  return toParent->apply(screen);
}

// A press stops gliding content at once, even if no drag follows.
void ScrollRect::onInitializePotentialDrag(PointerEventData&) {
  velocity_ = Vec2(0.0f);
}

void ScrollRect::onBeginDrag(PointerEventData& event) {
  // A second finger cannot take over a running drag.
  if (dragging_ || !content_) return;
  // From where the finger went down, so the content follows it exactly (the drag threshold
  // is not lost).
  auto p = pointerInContentParent(event.pressPosition);
  if (!p) return;
  dragging_ = true;
  dragFinger_ = event.fingerId;
  pointerStart_ = *p;
  contentStart_ = content_->anchoredPosition();
  onDragStarted.raise();
}

void ScrollRect::onDrag(PointerEventData& event) {
  RectTransform* content = content_.get();
  if (!dragging_ || event.fingerId != dragFinger_ || !content) return;
  auto p = pointerInContentParent(event.position);
  if (!p) return;
  Vec2 delta = *p - pointerStart_;
  Vec2 position = contentStart_ + delta;
  Vec2 current = content->anchoredPosition();
  if (!horizontal_) position.x = current.x;
  if (!vertical_) position.y = current.y;
  Vec2 offset = calculateOffset(position - current);
  if (movementType_ == MovementType::Elastic) {
    Bounds view = viewBounds();
    for (int i = 0; i < 2; ++i) {
      if (offset[i] != 0.0f) {
        // The offset takes the content back to the edge and the rubber band lets part of it out
        // again: 100 past in a 100 long view shows as about 35.5 past.
        position[i] = position[i] + offset[i] - rubberDelta(offset[i], view.size()[i]);
      }
    }
  } else if (movementType_ == MovementType::Clamped) {
    position += offset;
  }
  content->setAnchoredPosition(position);
}

void ScrollRect::onEndDrag(PointerEventData& event) {
  if (!dragging_ || event.fingerId != dragFinger_) return;
  // The velocity is kept, for lateUpdate to carry on from.
  dragging_ = false;
  onDragEnded.raise();
}

// --- Per frame --------------------------------------------------------------------------------

void ScrollRect::lateUpdate(double dtIn) {
  RectTransform* content = content_.get();
  if (!content) return;
  const float dt = static_cast<float>(dtIn);
  if (dt > 0.0f && !dragging_ && !driven()) {
    Vec2 offset = calculateOffset(Vec2(0.0f));
    if (offset != Vec2(0.0f) || velocity_ != Vec2(0.0f)) {
      Vec2 position = content->anchoredPosition();
      for (int i = 0; i < 2; ++i) {
        if (movementType_ == MovementType::Elastic && offset[i] != 0.0f) {
          float speed = velocity_[i];
          // The spring starts with the release speed, so the content may run on a little before it
          // returns.
          position[i] = smoothDamp(position[i], position[i] + offset[i], speed, elasticity_, dt);
          if (std::abs(speed) < 1.0f) speed = 0.0f;
          velocity_[i] = speed;
        } else if (inertia_) {
          // The rate is the share of speed left after one second, so the power makes the slowdown
          // independent of the frame rate.
          velocity_[i] *= std::pow(decelerationRate_, dt);
          if (std::abs(velocity_[i]) < 1.0f) velocity_[i] = 0.0f;
          position[i] += velocity_[i] * dt;
        } else {
          velocity_[i] = 0.0f;
        }
      }
      if (movementType_ == MovementType::Clamped) {
        // Takes back what went past an edge in this step.
        Vec2 o = calculateOffset(position - content->anchoredPosition());
        position += o;
      }
      content->setAnchoredPosition(position);
    }
  }
  if (dragging_ && inertia_ && dt > 0.0f && havePrev_) {
    Vec2 fresh = (content->anchoredPosition() - prevPosition_) / dt;
    // Blends towards the newest speed, by 0.2 for a frame of 0.02 s and fully from 0.1 s on, so
    // one jerky frame does not decide the glide.
    velocity_ = velocity_ + (fresh - velocity_) * std::min(1.0f, dt * 10.0f);
  }

  Vec2 position = content->anchoredPosition();
  Bounds contentNow = contentBounds();
  Bounds viewNow = viewBounds();
  bool changed = !havePrev_ || position != prevPosition_ || contentNow.min != prevContent_.min ||
                 contentNow.max != prevContent_.max || viewNow.min != prevView_.min ||
                 viewNow.max != prevView_.max;
  const bool first = !havePrev_;
  // Stored before the event, so a move made by a listener is noticed in the next frame.
  prevPosition_ = position;
  prevContent_ = contentNow;
  prevView_ = viewNow;
  havePrev_ = true;
  if (changed && !first) onValueChanged.raise(normalizedPosition());
}

}  // namespace glimora::ui
