#include "platform/render/LayoutCheck.h"

#include <algorithm>
#include <cstdio>

#include "platform/engine/Transform.h"
#include "platform/ui/Selectable.h"

namespace glimora::render {
namespace {

constexpr float VEIL_ALPHA = 0.5f;

bool isAncestor(const engine::SceneObject* maybeAncestor, const engine::SceneObject* of) {
  if (!maybeAncestor || !of) return false;
  for (const engine::Transform* t = of->transform().parent(); t; t = t->parent()) {
    if (&t->object() == maybeAncestor) return true;
  }
  return false;
}

// The control a drawn element belongs to: its own object when it is one, else the nearest
// selectable above it.
const engine::SceneObject* controlOf(const DrawnElement& e) {
  const engine::SceneObject* obj = e.object.get();
  if (!obj) return nullptr;
  if (e.control) return obj;
  for (const engine::Transform* t = obj->transform().parent(); t; t = t->parent()) {
    if (t->object().getComponent<ui::Selectable>()) return &t->object();
  }
  return nullptr;
}

std::string describe(const DrawnElement& e, int height) {
  char box[96];
  // Reported with the origin at the top left, as a person reading a screenshot measures.
  std::snprintf(box, sizeof box, "[%.0f, %.0f, %.0f x %.0f]", e.min.x,
                static_cast<float>(height) - e.max.y, e.max.x - e.min.x, e.max.y - e.min.y);
  std::string what = e.kind == DrawnElement::Kind::Text ? "text \"" + e.text + "\"" : "control";
  return e.path + " (" + what + " at " + box + ")";
}

bool ignored(const DrawnElement& e, const LayoutCheckOptions& options) {
  return std::any_of(options.ignore.begin(), options.ignore.end(),
                     [&](const std::string& p) { return e.path.compare(0, p.size(), p) == 0; });
}

bool hasText(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\n'; });
}

}  // namespace

std::vector<std::string> layoutFaults(const std::vector<DrawnElement>& drawn, int width, int height,
                                      const LayoutCheckOptions& options) {
  // A tap-catching image at least half opaque hides whatever it covers whole that was drawn
  // before it: a veil the whole screen, a popup's card the buttons under it.
  auto covers = [](const DrawnElement& top, const DrawnElement& e) {
    return top.kind == DrawnElement::Kind::Image && top.raycastTarget && top.alpha >= VEIL_ALPHA &&
           top.min.x <= e.min.x + 1.0f && top.min.y <= e.min.y + 1.0f &&
           top.max.x >= e.max.x - 1.0f && top.max.y >= e.max.y - 1.0f;
  };
  struct Item {
    const DrawnElement* element;
    const engine::SceneObject* control;
  };
  std::vector<Item> items;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const DrawnElement& e = drawn[i];
    if (ignored(e, options)) continue;
    const bool isText = e.kind == DrawnElement::Kind::Text && hasText(e.text);
    // A control the size of the screen is a backdrop (a tap beside a panel closes it), not a
    // control that other things lie on.
    const bool backdrop = e.min.x <= 1.0f && e.min.y <= 1.0f &&
                          e.max.x >= static_cast<float>(width) - 1.0f &&
                          e.max.y >= static_cast<float>(height) - 1.0f;
    if (!isText && (!e.control || backdrop)) continue;
    // Wholly off the screen (a popup before it slides in) is not seen at all.
    if (e.max.x <= 0.0f || e.max.y <= 0.0f || e.min.x >= static_cast<float>(width) ||
        e.min.y >= static_cast<float>(height)) {
      continue;
    }
    bool hidden = false;
    for (std::size_t j = i + 1; j < drawn.size() && !hidden; ++j) {
      // An element's own parts (a button's caption drawn over its face) do not hide it.
      hidden = covers(drawn[j], e) && !isAncestor(e.object.get(), drawn[j].object.get());
    }
    if (!hidden) items.push_back({&e, controlOf(e)});
  }

  std::vector<std::string> faults;
  const float tol = options.tolerance;
  for (const Item& item : items) {
    const DrawnElement& e = *item.element;
    if (e.min.x < -tol || e.min.y < -tol || e.max.x > static_cast<float>(width) + tol ||
        e.max.y > static_cast<float>(height) + tol) {
      faults.push_back(describe(e, height) + " runs off the screen");
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      const DrawnElement& a = *items[i].element;
      const DrawnElement& b = *items[j].element;
      // Two controls, or a text and a control, that are one control (a caption in its button);
      // a text inside a control still must not overlap another text of that control.
      const bool aText = a.kind == DrawnElement::Kind::Text;
      const bool bText = b.kind == DrawnElement::Kind::Text;
      if (!(aText && bText) && items[i].control && items[i].control == items[j].control) continue;
      if (isAncestor(a.object.get(), b.object.get()) || isAncestor(b.object.get(), a.object.get()))
        continue;
      const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
      const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
      if (w > tol && h > tol)
        faults.push_back(describe(a, height) + " overlaps " + describe(b, height));
    }
  }
  return faults;
}

}  // namespace glimora::render
