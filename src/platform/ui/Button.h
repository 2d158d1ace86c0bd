// A button: an interactable control that reports clicks (a touch that begins and ends on it
// without dragging).
//
// Listeners run in the order they were added; a listener may destroy the button (or its
// popup) and the remaining listeners of that click still run. Main thread only.
#pragma once

#include <functional>

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace glimora::ui {

class Button final : public Selectable, public PointerClickHandler {
 public:
  engine::Event<> onClick;

  // Shorthands: add a listener, or drop them all.
  void addListener(std::function<void()> fn) { onClick.subscribe(std::move(fn)); }
  void removeAllListeners() { onClick.clear(); }

  // Clicks the button as a touch would (nothing when it is not interactable).
  void click();

  void onPointerClick(PointerEventData& event) override;
};

}  // namespace glimora::ui
