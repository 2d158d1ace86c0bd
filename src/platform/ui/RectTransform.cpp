/*
 * Turns anchors, pivot, anchored position and size delta into screen geometry and keeps the engine
 * Transform in step with it. Layout setters store a value and call sync(), which writes the
 * resulting local position to the Transform and remembers it in mirror_; a later difference
 * between the two counts as a move and is added by anchoredPosition(). Queries recompute the
 * layout up through the parents on every call, while applyLayout is handed the parent's layout and
 * also writes the Transform. A parentless element with a driving canvas takes the canvas's layout
 * instead.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Device.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {

void RectTransform::onCreated() {
  // Set before sync(), which returns at once while this is false.
  live_ = true;
  UiSystem::of(scene());
  sync();
}

// --- Values -----------------------------------------------------------------------------------

Vec2 RectTransform::anchoredPosition() const {
  if (!mirrored_) return anchoredPosition_;
  Vec2 local(transform().localPosition());
  // With 3 stored, 10 mirrored and the Transform now at 15, the result is 8.
  return anchoredPosition_ + (local - mirror_);
}

void RectTransform::setAnchorMin(Vec2 v) {
  anchorMin_ = v;
  sync();
}

void RectTransform::setAnchorMax(Vec2 v) {
  anchorMax_ = v;
  sync();
}

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
  anchorMin_ = min;
  anchorMax_ = max;
  sync();
}

void RectTransform::setPivot(Vec2 v) {
  pivot_ = v;
  sync();
}

void RectTransform::setAnchoredPosition(Vec2 v) {
  anchoredPosition_ = v;
  // The new value replaces any move made through the Transform.
  if (mirrored_) mirror_ = Vec2(transform().localPosition());
  sync();
}

void RectTransform::setSizeDelta(Vec2 v) {
  sizeDelta_ = v;
  sync();
}

Vec2 RectTransform::offsetMin() const {
  return anchoredPosition() - sizeDelta_ * pivot_;
}

Vec2 RectTransform::offsetMax() const {
  return anchoredPosition() + sizeDelta_ * (Vec2(1.0f) - pivot_);
}

// Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, size delta
// 100 and anchored position 0, going from -50 to -30 gives size delta 80 and anchored position 10,
// so offsetMax stays 50.
void RectTransform::setOffsetMin(Vec2 v) {
  Vec2 offset = v - offsetMin();
  Vec2 ap = anchoredPosition();
  sizeDelta_ -= offset;
  anchoredPosition_ = ap + offset * (Vec2(1.0f) - pivot_);
  // The pending Transform move is already inside ap; without this new baseline sync() would add it
  // a second time.
  if (mirrored_) mirror_ = Vec2(transform().localPosition());
  sync();
}

void RectTransform::setOffsetMax(Vec2 v) {
  Vec2 offset = v - offsetMax();
  Vec2 ap = anchoredPosition();
  sizeDelta_ += offset;
  anchoredPosition_ = ap + offset * pivot_;
  if (mirrored_) mirror_ = Vec2(transform().localPosition());
  sync();
}

void RectTransform::setSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  Vec2 parentSize = parentLayout().size;
  // In a 400 wide parent with anchors 0 and 1, a size of 300 gives a delta of -100.
  sizeDelta_[i] = size - parentSize[i] * (anchorMax_[i] - anchorMin_[i]);
  sync();
}

void RectTransform::stretchToParent() {
  anchorMin_ = Vec2(0.0f);
  anchorMax_ = Vec2(1.0f);
  sizeDelta_ = Vec2(0.0f);
  anchoredPosition_ = Vec2(0.0f);
  // Drops a move made through the Transform, which would otherwise come back as a non-zero
  // anchored position.
  if (mirrored_) mirror_ = Vec2(transform().localPosition());
  sync();
}

Rect RectTransform::rect() const {
  Vec2 s = computeLayout().size;
  return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vec3 RectTransform::localScale() const {
  return transform().localScale();
}

void RectTransform::setLocalScale(Vec3 s) {
  transform().setLocalScale(s);
}

float RectTransform::localRotationZ() const {
  return transform().localEulerAngles().z;
}

void RectTransform::setLocalRotationZ(float degrees) {
  Vec3 e = transform().localEulerAngles();
  transform().setLocalEulerAngles({e.x, e.y, degrees});
}

void RectTransform::rotateZ(float degrees) {
  transform().rotate({0.0f, 0.0f, degrees});
}

int RectTransform::siblingIndex() const {
  return transform().siblingIndex();
}
void RectTransform::setSiblingIndex(int index) {
  transform().setSiblingIndex(index);
}
void RectTransform::setAsFirstSibling() {
  transform().setAsFirstSibling();
}
void RectTransform::setAsLastSibling() {
  transform().setAsLastSibling();
}

RectTransform* RectTransform::parentRect() const {
  engine::Transform* p = transform().parent();
  return p ? p->object().getComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const {
  for (const engine::Transform* t = &transform(); t; t = t->parent()) {
    if (auto* c = t->object().getComponent<Canvas>()) return c;
  }
  return nullptr;
}

// --- Layout -----------------------------------------------------------------------------------

RectTransform::Layout RectTransform::screenLayout() {
  return {Affine2{},
          Vec2(static_cast<float>(engine::Screen::width()),
               static_cast<float>(engine::Screen::height())),
          Vec2(0.0f)};
}

RectTransform::Layout RectTransform::parentLayout() const {
  if (RectTransform* p = parentRect()) return p->computeLayout();
  return screenLayout();
}

RectTransform::Layout RectTransform::computeLayout() const {
  // A canvas on an object with a parent does not drive it; such an element is laid out by its
  // anchors.
  if (drivingCanvas_ && !transform().parent()) return drivingCanvas_->rootLayout();
  return layoutIn(parentLayout());
}

Vec2 RectTransform::anchorReference(const Layout& parent) const {
  const Vec2& P = parent.size;
  // For a parent 400 wide with pivot 0.5, both anchors at 0 give -200, the parent's left edge
  // measured from its pivot.
  return (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_ - parent.pivot) * P;
}

RectTransform::Layout RectTransform::layoutIn(const Layout& parent) const {
  if (drivingCanvas_ && !transform().parent()) return drivingCanvas_->rootLayout();
  Layout out;
  out.size = (anchorMax_ - anchorMin_) * parent.size + sizeDelta_;
  out.pivot = pivot_;
  Vec2 local = anchorReference(parent) + anchoredPosition();
  const engine::Transform& t = transform();
  // Read right to left: rotation and scale act about the pivot, then comes the shift to the local
  // position, then the parent's map.
  out.toScreen = parent.toScreen * Affine2::translation(local) *
                 Affine2::fromRotationScale(t.localRotation(), t.localScale());
  return out;
}

void RectTransform::writeMirror(const Layout& parent) {
  // Must be read before mirror_ changes, since it folds in a pending Transform move that would
  // otherwise be lost.
  Vec2 ap = anchoredPosition();
  anchoredPosition_ = ap;
  Vec2 local = anchorReference(parent) + ap;
  Vec3 lp = transform().localPosition();
  if (lp.x != local.x || lp.y != local.y) transform().setLocalPosition({local.x, local.y, lp.z});
  mirror_ = local;
  mirrored_ = true;
}

RectTransform::Layout RectTransform::applyLayout(const Layout& parent) {
  if (drivingCanvas_ && !transform().parent()) {
    Layout l = drivingCanvas_->rootLayout();
    float s = drivingCanvas_->scaleFactor();
    Vec3 lp = transform().localPosition();
    // The root's position and scale come from the canvas, overwriting whatever was set on the
    // Transform; depth is kept.
    transform().setLocalPosition({l.toScreen.tx, l.toScreen.ty, lp.z});
    transform().setLocalScale({s, s, 1.0f});
    transform().setLocalRotation(engine::identityQuat());
    return l;
  }
  // Before creation the Transform is left alone, but the layout is still returned.
  if (live_) writeMirror(parent);
  return layoutIn(parent);
}

void RectTransform::sync() {
  if (!live_) return;
  if (drivingCanvas_ && !transform().parent()) {
    applyLayout(screenLayout());
    return;
  }
  writeMirror(parentLayout());
}

// --- Screen-space queries ---------------------------------------------------------------------

std::array<Vec2, 4> RectTransform::worldCorners() const {
  Layout l = computeLayout();
  Vec2 lo = -pivot_ * l.size;
  Vec2 hi = lo + l.size;
  return {l.toScreen.apply({lo.x, lo.y}), l.toScreen.apply({lo.x, hi.y}),
          l.toScreen.apply({hi.x, hi.y}), l.toScreen.apply({hi.x, lo.y})};
}

Rect RectTransform::worldRect() const {
  auto c = worldCorners();
  Vec2 lo = c[0], hi = c[0];
  for (const Vec2& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

Vec2 RectTransform::worldCenter() const {
  Layout l = computeLayout();
  Vec2 lo = -pivot_ * l.size;
  // The centre need not be the pivot: with pivot 0 and size 100 by 40 it is local (50, 20).
  return l.toScreen.apply(lo + l.size * 0.5f);
}

// Tests in local space, so a rotated or scaled element is hit by its true shape rather than by
// worldRect().
bool RectTransform::containsScreenPoint(Vec2 screenPoint) const {
  auto local = screenPointToLocalPoint(screenPoint);
  if (!local) return false;
  Layout l = computeLayout();
  Rect r{-pivot_.x * l.size.x, -pivot_.y * l.size.y, l.size.x, l.size.y};
  return r.contains(*local);
}

std::optional<Vec2> RectTransform::screenPointToLocalPoint(Vec2 screenPoint) const {
  auto inv = computeLayout().toScreen.inverse();
  if (!inv) return std::nullopt;
  return inv->apply(screenPoint);
}

std::optional<Vec2> RectTransform::screenPointToAnchoredPosition(Vec2 screenPoint) const {
  Layout parent = parentLayout();
  auto inv = parent.toScreen.inverse();
  if (!inv) return std::nullopt;
  // The element's own scale and rotation play no part, since they act about the pivot being
  // placed.
  return inv->apply(screenPoint) - anchorReference(parent);
}

Vec2 RectTransform::anchoredPositionToScreenPoint(Vec2 anchored) const {
  Layout parent = parentLayout();
  return parent.toScreen.apply(anchorReference(parent) + anchored);
}

}  // namespace glimora::ui
