/*
 * Lists what the interface shows and reports how that list changes between calls.
 * `visibleElements` walks each canvas depth first, passing the parent's layout and a shrinking
 * clip rectangle down, and appends elements as it meets them, parent before children.
 * `RectTracker::update` runs that walk, compares the result with what it last traced by object id,
 * and emits only the differences.
 */
#include "platform/ui/VisibleElements.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace glimora::ui {
namespace {

// The bounding box of a layout's rectangle on screen (the ray cast's local rectangle, mapped).
Rect screenBox(const RectTransform::Layout& l) {
  // Local coordinates have the pivot at the origin: a size of 100 by 40 with its pivot at 0.5, 0.5
  // starts at -50, -20.
  const Vec2 lo{-l.pivot.x * l.size.x, -l.pivot.y * l.size.y};
  const Vec2 corners[4] = {lo, {lo.x, lo.y + l.size.y}, lo + l.size, {lo.x + l.size.x, lo.y}};
  Vec2 mn = l.toScreen.apply(corners[0]), mx = mn;
  for (const Vec2& c : corners) {
    const Vec2 p = l.toScreen.apply(c);
    mn = glm::min(mn, p);
    mx = glm::max(mx, p);
  }
  return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
}

Rect intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that do not meet would give a negative size. Spans 0 to 10 and 20 to 30 give 10 -
  // 20, held at 0, which the caller treats as not visible.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool drawn(const Graphic& g, bool button) {
  if (button && g.raycastTarget()) return true;
  // Written as a negated comparison so that a NaN alpha also counts as not drawn.
  if (!(g.color().a > 0.0f)) return false;
  if (auto* text = dynamic_cast<const Text*>(&g)) {
    const std::string plain = text->plainText();
    // The cast matters: `std::isspace` is undefined for negative values, which UTF-8 bytes can be
    // where `char` is signed.
    return std::any_of(plain.begin(), plain.end(),
                       [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  }
  if (auto* image = dynamic_cast<const Image*>(&g))
    return image->type() != Image::Type::Filled || image->fillAmount() > 0.0f;
  return true;
}

void collect(RectTransform& rt, const RectTransform::Layout& parent, const Rect& clip,
             std::vector<VisibleElement>& out) {
  const RectTransform::Layout l = rt.layoutIn(parent);
  const Rect box = screenBox(l);
  engine::SceneObject& obj = rt.object();
  if (Graphic* g = rt.graphic(); g && g->isActiveAndEnabled()) {
    auto* button = obj.getComponent<Button>();
    const bool isButton = button && button->isActiveAndEnabled();
    const Rect seen = intersect(box, clip);
    if (drawn(*g, isButton) && seen.width > 0.0f && seen.height > 0.0f) {
      VisibleElement e;
      e.object = &obj;
      e.path = obj.path();
      e.rect = box;
      e.visibleRect = seen;
      if (auto* text = dynamic_cast<Text*>(g)) {
        e.kind = ElementKind::Text;
        e.text = text->plainText();
      } else {
        e.kind = isButton ? ElementKind::Button : ElementKind::Image;
      }
      out.push_back(std::move(e));
    }
  }
  // A mask narrows the clip for its children only; its own graphic was tested against the clip
  // from above. Nested masks add up, since each one intersects the clip it was given. Children are
  // visited even when this element draws nothing itself.
  Rect inner = clip;
  if (RectMask2D* m = rt.mask(); m && m->isActiveAndEnabled()) inner = intersect(clip, box);
  for (engine::Transform* c : rt.transform().children()) {
    engine::SceneObject& child = c->object();
    if (!child.activeInHierarchy()) continue;
    // A child without a RectTransform ends its branch, because there is no layout to hand further
    // down.
    if (auto* crt = child.getComponent<RectTransform>()) collect(*crt, l, inner, out);
  }
}

}  // namespace

const char* elementKindName(ElementKind kind) {
  switch (kind) {
    case ElementKind::Text:
      return "text";
    case ElementKind::Button:
      return "button";
    case ElementKind::Image:
      break;
  }
  return "image";
}

std::vector<VisibleElement> visibleElements(engine::Scene& scene) {
  std::vector<VisibleElement> out;
  const Rect screen{0.0f, 0.0f, static_cast<float>(engine::Screen::width()),
                    static_cast<float>(engine::Screen::height())};
  for (Canvas* canvas : Canvas::inDrawOrder(scene)) {
    if (RectTransform* rt = canvas->rectTransform())
      collect(*rt, RectTransform::screenLayout(), screen, out);
  }
  return out;
}

RectTracker::RectTracker(Mapping mapping) : mapping_(std::move(mapping)) {}

void RectTracker::update(engine::Scene& scene) {
  // Ids met in this pass; whatever is in `shown_` but not here has gone out of view.
  std::set<std::uint64_t> seen;
  for (const VisibleElement& e : visibleElements(scene)) {
    const std::uint64_t id = e.object->id();
    seen.insert(id);
    const Rect r = mapping_ ? mapping_(e.visibleRect) : e.visibleRect;
    // The comparison uses whole units: a move from 10.2 to 10.4 rounds to 10 both times and traces
    // nothing.
    const std::int64_t value[4] = {std::llround(r.x), std::llround(r.y), std::llround(r.width),
                                   std::llround(r.height)};
    auto it = shown_.find(id);
    // Path and kind count too, so an element that is renamed, or whose Button is disabled, is
    // traced again at the same rectangle.
    if (it != shown_.end() && std::equal(value, value + 4, it->second.value) &&
        it->second.path == e.path && it->second.kind == e.kind)
      continue;
    Shown& s = shown_[id];
    s.path = e.path;
    s.kind = e.kind;
    std::copy(value, value + 4, s.value);
    engine::Trace::emit("ui", {{"op", "rect"},
                               {"path", e.path},
                               {"kind", elementKindName(e.kind)},
                               {"value", {value[0], value[1], value[2], value[3]}}});
  }
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (seen.count(it->first)) {
      ++it;
      continue;
    }
    // Uses the stored path and kind, since the object may already be destroyed. Erasing the entry
    // makes the element count as new if it returns.
    engine::Trace::emit(
        "ui",
        {{"op", "hidden"}, {"path", it->second.path}, {"kind", elementKindName(it->second.kind)}});
    it = shown_.erase(it);
  }
}

}  // namespace glimora::ui
