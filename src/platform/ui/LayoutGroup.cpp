/*
 * Places an element's active children one after another along an axis and aligns them across it.
 * apply() collects the children, adds up their sizes, optionally resizes the element to that
 * total, then sets each child's anchors and position from a running cursor. Child sizes are read
 * and kept, so applying it again gives the same arrangement.
 */
#include "platform/ui/LayoutGroup.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui {

void LayoutGroup::onCreated() {
  rect_ = getComponent<RectTransform>();
  if (!rect_) rect_ = &object().addComponent<RectTransform>();
  rect_->layoutGroup_ = this;
}

void LayoutGroup::onDestroyed() {
  if (rect_ && rect_->layoutGroup_ == this) rect_->layoutGroup_ = nullptr;
}

void LayoutGroup::apply() {
  if (!rect_ || !isActiveAndEnabled()) return;
  const int along = static_cast<int>(axis);
  const int across = 1 - along;
  std::vector<RectTransform*> children;
  for (engine::Transform* t : transform().children()) {
    if (!t->object().activeSelf()) continue;
    if (auto* r = t->object().getComponent<RectTransform>()) children.push_back(r);
  }
  const float padStart = axis == Axis::Horizontal ? paddingLeft : paddingBottom;
  const float padEnd = axis == Axis::Horizontal ? paddingRight : paddingTop;
  const float crossStart = axis == Axis::Horizontal ? paddingBottom : paddingLeft;
  const float crossEnd = axis == Axis::Horizontal ? paddingTop : paddingRight;

  // A horizontal row runs left to right; a column runs top to bottom, as text does.
  float total = padStart + padEnd;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Spacing goes between children, not before the first: three of 100 with spacing 10 and
    // padding 5 at each end need 330.
    total += children[i]->size()[along] + (i ? spacing : 0.0f);
  }
  if (fitContent) rect_->setSizeWithCurrentAnchors(axis, total);
  const Vec2 own = rect_->size();

  float cursor = padStart;
  const float crossAnchor = childAlignment == Align::Start    ? 0.0f
                            : childAlignment == Align::Center ? 0.5f
                                                              : 1.0f;
  for (RectTransform* child : children) {
    Vec2 size = child->size();
    Vec2 anchor;
    anchor[along] = axis == Axis::Horizontal ? 0.0f : 1.0f;
    anchor[across] = crossAnchor;
    // Keep the size while collapsing the anchors to a point.
    child->setAnchors(anchor, anchor);
    // The anchors now coincide, so the size delta has to carry the whole size measured before they
    // moved.
    child->setSizeDelta(size);
    Vec2 p;
    const Vec2 pivot = child->pivot();
    if (axis == Axis::Horizontal) {
      p[along] = cursor + pivot[along] * size[along];
    } else {
      // A column is anchored at the top with y up, so positions go negative: at cursor 0, a child
      // 40 high with pivot 0.5 sits at -20.
      p[along] = -(cursor + (1.0f - pivot[along]) * size[along]);
    }
    // The free space left across the axis, shared out by the alignment. With 100 across, paddings
    // 10 and 20 and a centred child of 40, room is 30 and the pivot (0.5) lands at 10 - 50 + 15 +
    // 20 = -5 from the middle.
    const float room = own[across] - crossStart - crossEnd - size[across];
    // Offset of the child's pivot from its anchor across the axis.
    p[across] =
        crossStart - crossAnchor * own[across] + crossAnchor * room + pivot[across] * size[across];
    child->setAnchoredPosition(p);
    cursor += size[along] + spacing;
  }
}

}  // namespace glimora::ui
