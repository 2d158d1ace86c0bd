// What the interface shows: every element with a visible graphic, where it is on screen, and
// a tracker that traces when one appears, moves or goes away (for outside drivers such as
// accessibility tools and tests that walk the screens).
//
// An element counts when its object is active under an active, enabled root canvas, its
// graphic (text, image, raw image) is enabled and drawn (not fully transparent; a text with
// something to read; an image filled by more than nothing), and some of it lies on the screen
// inside every RectMask2D above it. A button (an element whose object has a Button) counts
// while its graphic takes taps even when it is transparent: it can still be pressed.
//
// Rectangles come from the same layout walk the ray cast does (RectTransform::layoutIn from
// the canvas down), as screen pixels with the origin at the bottom left; a rotated element
// gives its bounding box.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace glimora::engine {
class Scene;
class SceneObject;
}  // namespace glimora::engine

namespace glimora::ui {

enum class ElementKind { Text, Image, Button };
const char* elementKindName(ElementKind kind);  // "text", "image", "button"

struct VisibleElement {
  engine::SceneObject* object = nullptr;  // valid until the scene changes
  std::string path;                       // the object's path from the scene root
  ElementKind kind = ElementKind::Image;
  Rect rect;         // the whole element, screen pixels (may reach off screen)
  Rect visibleRect;  // the part inside its masks and the screen (never empty)
  std::string text;  // texts: what the player reads (rich-text tags removed)
};

// In draw order: a later element is drawn over an earlier one where they overlap.
std::vector<VisibleElement> visibleElements(engine::Scene& scene);

// Traces the visible elements at the end of each frame it is told about:
//   {"k": "ui", "op": "rect", "path", "kind", "value": [x, y, width, height]}
// when an element becomes visible or its rectangle changes, and
//   {"k": "ui", "op": "hidden", "path", "kind"}
// when one that was traced stops being visible (made inactive, destroyed, scrolled out of its
// mask or off screen). The rectangle is the visible part, mapped by the host to its own
// coordinates and rounded to whole units, so movement below one unit is not reported.
class RectTracker {
 public:
  // Screen pixels (origin bottom left) to the host's coordinates (the desktop: window points,
  // origin top left).
  using Mapping = std::function<Rect(const Rect& screenRect)>;
  explicit RectTracker(Mapping mapping = {});

  // Compares what is visible now with what was traced and traces the difference.
  void update(engine::Scene& scene);
  // Forgets what was traced (a new scene starts from nothing without "hidden" events).
  void clear() { shown_.clear(); }

 private:
  struct Shown {
    std::string path;
    ElementKind kind;
    std::int64_t value[4];
  };
  Mapping mapping_;
  std::map<std::uint64_t, Shown> shown_;  // by object id
};

}  // namespace glimora::ui
